/*
 * Exercises alert controllers presented from a host controller on a test window stage, driven
 * through the stage's driver by choosing actions, tapping buttons and typing text. AlertStage puts
 * a logging Host on screen and hands out action handlers that log the chosen title and whether the
 * host still presents anything. Each test can therefore check both the order of events and that
 * the alert was dismissed before its handler ran. Both the alert style and the action-sheet style
 * are covered, the latter under a phone and a pad device profile.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/PopoverPresentationController.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

using Log = std::vector<std::string>;

// Logs its appearance callbacks, so a test can see whether presenting an alert made its presenter
// disappear or reappear.
class Host : public ui::ViewController {
 public:
  explicit Host(Log& log) : log_(log) {}
  void viewWillDisappear(bool) override { log_.push_back("host willDisappear"); }
  void viewWillAppear(bool) override { log_.push_back("host willAppear"); }

 private:
  Log& log_;
};

struct AlertStage : omvi::testing::WindowStage {
  Log log;
  std::shared_ptr<Host> host = std::make_shared<Host>(log);

  // The stage is built with a null argument and then puts the logging host on screen as the root
  // controller.
  AlertStage() : WindowStage(nullptr) {
    showRoot(host);
    // Drops whatever putting the host on screen logged, so each test's log starts empty.
    log.clear();
  }
  // Each handler pushes two entries: the action title (empty when the action has none) and, read
  // at the moment it runs, whether the host still has a presented controller. The tests expect
  // "gone", which pins dismissal before the handler.
  ui::AlertAction::Handler record(const std::string& what) {
    return [this, what](ui::AlertAction& action) {
      log.push_back(what + " " + action.title().value_or(""));
      log.push_back(host->presentedViewController() ? "still presented" : "gone");
    };
  }
};

TEST(AlertControllerTest, ChoosingAnActionDismissesThenRunsItsHandler) {
  AlertStage s;
  auto alert = ui::AlertController::alertControllerWithTitle("Delete?", "It cannot be undone.",
                                                             ui::AlertControllerStyle::Alert);
  alert->addAction(ui::AlertAction::actionWithTitle("Cancel", ui::AlertActionStyle::Cancel,
                                                    s.record("handler")));
  alert->addAction(ui::AlertAction::actionWithTitle("Delete", ui::AlertActionStyle::Destructive,
                                                    s.record("handler")));
  s.host->presentViewController(alert, true);
  // A presenter's willDisappear would be logged here; an empty log shows that presenting an alert
  // does not send it.
  EXPECT_TRUE(s.log.empty()) << "an alert leaves its presenter on screen";
  EXPECT_EQ(s.driver.topAlert(), alert);
  ASSERT_NE(s.driver.findByText("Delete?"), nullptr);
  ASSERT_NE(s.driver.findByText("It cannot be undone."), nullptr);
  ASSERT_TRUE(s.driver.chooseAlertAction("Delete"));
  EXPECT_EQ(s.log, (Log{"handler Delete", "gone"}));
  EXPECT_EQ(s.driver.topAlert(), nullptr);
  EXPECT_EQ(s.driver.findByText("Delete?"), nullptr);
  // Once dismissed, the alert's title text is gone and choosing the same action again fails.
  EXPECT_FALSE(s.driver.chooseAlertAction("Delete")) << "nothing on screen any more";
}

TEST(AlertControllerTest, TappingTheButtonWorksLikeChoosingAndOnlyOnce) {
  AlertStage s;
  auto alert = ui::AlertController::alertControllerWithTitle("Hello", std::nullopt,
                                                             ui::AlertControllerStyle::Alert);
  alert->addAction(
      ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Default, s.record("handler")));
  s.host->presentViewController(alert, false);
  ASSERT_TRUE(s.driver.tap("OK"));
  // The second tap still finds the button on the leaving alert, yet after a second the log holds
  // one handler entry, so an action fires once.
  ASSERT_TRUE(s.driver.tap("OK")) << "still on screen while it leaves";
  s.driver.advance(1);
  EXPECT_EQ(s.log, (Log{"handler OK", "gone"}));
  // The dimmed background swallows taps but does nothing.
  auto again = ui::AlertController::alertControllerWithTitle("Again", std::nullopt,
                                                             ui::AlertControllerStyle::Alert);
  again->addAction(
      ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Default, s.record("handler")));
  s.host->presentViewController(again, false);
  // Point (5, 5) lies on the dimmed background away from the buttons; a second later the new alert
  // is still the top alert.
  s.driver.tapAt({5, 5});
  s.driver.advance(1);
  EXPECT_EQ(s.driver.topAlert(), again);
}

TEST(AlertControllerTest, ActionSheetButtonsAnswerOnPhoneAndPad) {
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "phone");
    // The pad profile is set before the stage is built; with it the sheet offers a popover
    // controller, and on the phone pass it offers none.
    if (pad) {
      ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(
          Json{{"idiom", "pad"}, {"screen", {{"width", 768}, {"height", 1024}, {"scale", 2}}}}));
    }
    AlertStage s;
    auto sheet = ui::AlertController::alertControllerWithTitle(
        "Share", std::nullopt, ui::AlertControllerStyle::ActionSheet);
    for (const char* title : {"A", "D", "B"}) {
      auto style = std::string(title) == "D" ? ui::AlertActionStyle::Destructive
                                             : ui::AlertActionStyle::Default;
      sheet->addAction(ui::AlertAction::actionWithTitle(title, style, s.record("chose")));
    }
    EXPECT_TRUE(sheet->addAction(ui::AlertAction::actionWithTitle(
        "Cancel", ui::AlertActionStyle::Cancel, s.record("chose"))));
    // A second Cancel-style action is refused and not added, so the count at the end is 4: A, D, B
    // and Cancel.
    EXPECT_FALSE(sheet->addAction(
        ui::AlertAction::actionWithTitle("Close", ui::AlertActionStyle::Cancel, s.record("chose"))))
        << "one cancel action only";
    // Action sheets refuse text fields, even with a null configuration handler.
    EXPECT_FALSE(sheet->addTextFieldWithConfigurationHandler(nullptr));
    auto popover = sheet->popoverPresentationController();
    EXPECT_EQ(popover != nullptr, pad);
    if (popover) {
      // On pad the popover is anchored to the host's view at a 1-by-1 rect at (100, 100) before
      // presenting.
      popover->setSourceView(s.host->view());
      popover->setSourceRect({{100, 100}, {1, 1}});
    }
    s.host->presentViewController(sheet, true);
    ASSERT_TRUE(s.driver.chooseAlertAction("D"));
    EXPECT_EQ(s.log, (Log{"chose D", "gone"}));
    EXPECT_EQ(sheet->actions().size(), 4u);
  }
}

TEST(AlertControllerTest, TextFieldsTakeTypedTextBeforeTheHandlerRuns) {
  AlertStage s;
  auto alert = ui::AlertController::alertControllerWithTitle("Name", std::nullopt,
                                                             ui::AlertControllerStyle::Alert);
  alert->addTextFieldWithConfigurationHandler(
      [](ui::TextField& field) { field.setPlaceholder("Your name"); });
  std::string seen;
  // The handler reads the first text field at the moment it runs, so `seen` shows what the field
  // held when OK was chosen.
  alert->addAction(ui::AlertAction::actionWithTitle(
      "OK", ui::AlertActionStyle::Default,
      [&](ui::AlertAction&) { seen = alert->textFields().front()->text(); }));
  s.host->presentViewController(alert, false);
  // The field is found by its placeholder text and tapped to focus it; only then does typing reach
  // it.
  ASSERT_TRUE(s.driver.tap("Your name"));
  ASSERT_TRUE(s.driver.typeText("Ada"));
  ASSERT_TRUE(s.driver.chooseAlertAction("OK"));
  EXPECT_EQ(seen, "Ada");
}

}  // namespace
