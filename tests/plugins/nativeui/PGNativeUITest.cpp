// The native UI plug-in in process: what its release does to the pop-ups it still has open.
#include "plugins/nativeui/PGNativeUI.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/Json.h"
#include "platform/uikit/AlertAction.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PickerView.h"
#include "platform/uikit/SystemColors.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "plugins/nativeui/QNPGPickerView.h"
#include "plugins/nativeui/Registration.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "testing/PluginHarness.h"

namespace {

using omvi::testing::PluginHarness;

// Opens an action sheet and a waiting view on one page, then closes the page. The plug-in must be
// released, both views must leave the screen and neither callback id may get a reply. While both
// are up, the plug-in counts one open pop-up, and the waiting view is counted separately as a
// window subview.
TEST(PGNativeUITest, ReleasingThePluginTakesItsSheetsAndWaitingViewAwayWithoutAnswering) {
  PluginHarness harness;
  plugins::nativeui::registerClasses();
  auto page = harness.openPage("second");
  // The sheet's args are null, then the options, the callback id s1 and a further id.
  const Json sheet = {{"title", "Pick"}, {"cancel", "Cancel"}, {"buttons", {{{"title", "A"}}}}};
  ASSERT_TRUE(
      harness.exec("NativeUI", "actionSheet", Json::array({nullptr, {sheet, "s1", "id1"}}), page)
          .ok());
  ASSERT_TRUE(
      harness
          .exec("NativeUI", "WaitingView", Json::array({"w", {"Wait", Json::object(), "w1"}}), page)
          .ok());
  // Draining runs the queued work so both views are on screen before the checks.
  harness.drain();
  // A weak_ptr keeps the test from holding the plug-in, so expired() later shows whether it was
  // really released.
  std::weak_ptr<PGNativeUI> plugin = harness.plugin<PGNativeUI>("NativeUI", page);
  ASSERT_FALSE(plugin.expired());
  EXPECT_EQ(plugin.lock()->openPopUpCount(), 1u);
  ASSERT_NE(harness.hostController()->presentedViewController(), nullptr);
  // Counts waiting views only among the window's direct subviews.
  auto waitingViews = [&harness] {
    std::size_t count = 0;
    for (const auto& view : harness.window()->subviews()) {
      if (std::dynamic_pointer_cast<SLXUIWaitingView>(view)) ++count;
    }
    return count;
  };
  EXPECT_EQ(waitingViews(), 1u);

  // The page is closed and the test's handle dropped before draining, so the release can happen
  // inside the drained work.
  page->close();
  page.reset();
  harness.drain();
  EXPECT_TRUE(plugin.expired());
  EXPECT_EQ(harness.hostController()->presentedViewController(), nullptr);
  EXPECT_EQ(waitingViews(), 0u);
  EXPECT_TRUE(harness.answers("s1").empty());
  EXPECT_TRUE(harness.answers("w1").empty());
  // A later closeWaiting reaches no released plug-in.
  ASSERT_TRUE(harness.exec("NativeUI", "closeWaiting", Json::array()).ok());
  harness.drain();
  EXPECT_TRUE(harness.answers("w1").empty());
}

// No block of a pop-up keeps the plug-in: closing its page releases it, whatever it left open.
TEST(PGNativeUITest, ClosingAPageReleasesItsPluginWhateverItLeftOpen) {
  PluginHarness harness;
  plugins::nativeui::registerClasses();
  auto page = harness.openPage("second");
  // Each entry is an action name and its args, leaving a prompt, an action sheet, a menu, a picker
  // and a date picker all open on one page.
  const Json calls = Json::array(
      {{"prompt", {nullptr, {"Name?", "p1", "Ask", nullptr, {"Go"}}}},
       {"actionSheet", {nullptr, {{{"title", "Share"}, {"buttons", {{{"title", "A"}}}}}, "s1"}}},
       {"showMenu", {nullptr, {{{"title", "Menu"}}, {{{"title", "One"}}}, "m1"}}},
       {"showPicker", {{{"range", {{"a"}}}}, "c1", "o1", "ch1"}},
       {"pickDate", {"r1", {"d1", Json::object()}}}});
  // The trace names the action that fails, and draining after each call lets every pop-up present
  // before the next one is asked for.
  for (const Json& call : calls) {
    SCOPED_TRACE(call[0].get<std::string>());
    ASSERT_TRUE(harness.exec("NativeUI", call[0], call[1], page).ok());
    harness.drain();
  }
  std::weak_ptr<PGNativeUI> plugin = harness.plugin<PGNativeUI>("NativeUI", page);
  ASSERT_FALSE(plugin.expired());
  page->close();
  page.reset();
  harness.drain();
  EXPECT_TRUE(plugin.expired());
  // answers() with no id covers every callback id, so no pop-up answered on its way out.
  EXPECT_TRUE(harness.answers().empty());
}

// However late its last holder lets go (here a button of its prompt, while the host is torn down
// with the prompt still presenting a sheet), the plug-in's release reaches no half-gone dialog.
TEST(PGNativeUITest, APluginLetGoWhileItsDialogsAreTornDownLeavesCleanly) {
  // The weak_ptr is declared outside the block so it can still be checked after the harness's
  // destructor has run.
  std::weak_ptr<PGNativeUI> plugin;
  {
    PluginHarness harness;
    plugins::nativeui::registerClasses();
    auto page = harness.openPage("second");
    ASSERT_TRUE(harness
                    .exec("NativeUI", "prompt",
                          Json::array({nullptr, {"Name?", "p1", "Ask", nullptr, {"Go"}}}), page)
                    .ok());
    harness.drain();
    auto prompt = std::dynamic_pointer_cast<ui::AlertController>(
        harness.hostController()->presentedViewController());
    ASSERT_NE(prompt, nullptr);
    const Json sheet = {{"title", "Share"}, {"buttons", {{{"title", "A"}}}}};
    ASSERT_TRUE(
        harness.exec("NativeUI", "actionSheet", Json::array({nullptr, {sheet, "s1"}}), page).ok());
    harness.drain();
    // The sheet is presented from the prompt rather than the host controller, so the prompt is
    // still presenting it during teardown.
    ASSERT_NE(prompt->presentedViewController(), nullptr);
    auto held = harness.plugin<PGNativeUI>("NativeUI", page);
    plugin = held;
    // The action's block captures the shared_ptr by value, so once the test drops its own copy,
    // the prompt's button is the last holder of the plug-in.
    prompt->addAction(ui::AlertAction::actionWithTitle("Held", ui::AlertActionStyle::Default,
                                                       [held](ui::AlertAction&) {}));
    // These resets drop the test's strong references, leaving only the copy captured by the
    // action.
    held.reset();
    prompt.reset();
    page->close();
    page.reset();
    harness.drain();
    // The plug-in outlives the closed page because the prompt's action still holds it; it can only
    // go when the harness is destroyed at the end of the block.
    ASSERT_FALSE(plugin.expired());
    EXPECT_TRUE(harness.answers().empty());
  }
  // The harness's destruction let go of the prompt and, with it, the plug-in.
  EXPECT_TRUE(plugin.expired());
}

// The sheet's confirm and cancel callbacks close each other, and its change callback closes
// with the sheet: whatever the user does, no reply is left behind unanswered.
TEST(PGNativeUITest, ThePickerSheetAnswersOneOfCancelAndConfirmAndLeavesNoReplyOpen) {
  // Each case records whether a wheel is turned first and whether OK or Cancel ends the sheet. It
  // also gives how many answers the cancel, confirm and change ids each expect.
  const struct {
    const char* name;
    bool moveWheel;
    bool confirm;
    std::size_t cancels, confirms, changes;
  } cases[] = {{"OK", false, true, 0, 1, 0},
               {"Cancel", false, false, 1, 0, 0},
               {"a wheel, then OK", true, true, 0, 1, 1},
               {"a wheel, then Cancel", true, false, 1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh harness per case keeps one case's answers out of another's counts.
    PluginHarness harness;
    plugins::nativeui::registerClasses();
    const Json data = {{"range", Json::array({Json::array({"a", "b"})})}};
    ASSERT_TRUE(harness.exec("NativeUI", "showPicker", Json::array({data, "c", "o", "ch"})).ok());
    harness.drain();
    std::shared_ptr<QNPGPickerView> sheet;
    for (const auto& view : harness.window()->subviews()) {
      if (auto found = std::dynamic_pointer_cast<QNPGPickerView>(view)) sheet = found;
    }
    ASSERT_NE(sheet, nullptr);
    // Selecting row 1 of component 0 ("b") stands for a wheel turn and fires the change callback
    // once.
    if (c.moveWheel) sheet->pickerView_didSelectRow_inComponent(*sheet->picker(), 1, 0);
    if (c.confirm) {
      sheet->_done();
    } else {
      sheet->_cancel();
    }
    // Dropping the test's reference before pumping lets the sheet be released together with its
    // callbacks.
    sheet.reset();
    // The predicate never holds, so this pumps for as long as pumpUntil allows, giving delayed
    // hides and replies time to run.
    harness.pumpUntil([] { return false; });
    EXPECT_EQ(harness.answers("c").size(), c.cancels);
    EXPECT_EQ(harness.answers("o").size(), c.confirms);
    EXPECT_EQ(harness.answers("ch").size(), c.changes);
    // droppedCallbacks holds replies released without an answer; it must stay empty in all four
    // cases.
    EXPECT_TRUE(harness.droppedCallbacks().empty());
  }
}

// The menu's item and title callbacks are listeners: a menu replaced or hidden without a tap
// leaves them unanswered on purpose, and that is no dropped reply.
TEST(PGNativeUITest, AMenuReplacedOrHiddenWithoutATapLeavesNoReplyOpen) {
  PluginHarness harness;
  plugins::nativeui::registerClasses();
  const Json items = Json::array({Json{{"title", "One"}}});
  // Two menus are shown in turn, the second replacing the first. Each has its own title callback
  // id, "ki1" for i1 and "ki2" for i2.
  for (const char* id : {"i1", "i2"}) {
    const Json style = {{"title", "Menu"}, {"__omvi__onclickCallbackId", std::string("k") + id}};
    ASSERT_TRUE(
        harness.exec("NativeUI", "showMenu", Json::array({nullptr, {style, items, id}})).ok());
    harness.drain();
  }
  // The second menu is hidden without any tap on it or its title.
  ASSERT_TRUE(harness.exec("NativeUI", "hideMenu", Json::array()).ok());
  harness.pumpUntil([] { return false; });
  EXPECT_TRUE(harness.answers().empty());
  EXPECT_TRUE(harness.droppedCallbacks().empty());
}

// Switches the interface style four times on one picker sheet and, after each switch, checks the
// wheels' background and a row's text colour.
TEST(PGNativeUITest, TheInterfaceStyleTurnsThePickerSheetsWheelsDarkAndLight) {
  PluginHarness harness;
  plugins::nativeui::registerClasses();
  ASSERT_TRUE(harness
                  .exec("NativeUI", "showPicker",
                        Json::array({Json{{"range", Json::array({Json::array({"a", "b"})})}}, "c",
                                     "o", "ch"}))
                  .ok());
  harness.drain();
  std::shared_ptr<QNPGPickerView> sheet;
  for (const auto& view : harness.window()->subviews()) {
    if (auto found = std::dynamic_pointer_cast<QNPGPickerView>(view)) sheet = found;
  }
  ASSERT_NE(sheet, nullptr);
  // "DARK" and "dark" expect the same colours, and "system" expects the light ones.
  const struct {
    const char* style;
    ui::Color wheels;
    ui::Color rows;
  } cases[] = {{"DARK", ui::Color::colorWithWhite(0, 0.9), ui::Color::whiteColor()},
               {"light", ui::Color::colorWithWhite(1, 0.95), ui::Color::blackColor()},
               {"dark", ui::Color::colorWithWhite(0, 0.9), ui::Color::whiteColor()},
               {"system", ui::Color::colorWithWhite(1, 0.95), ui::Color::blackColor()}};
  for (const auto& c : cases) {
    ASSERT_TRUE(harness.exec("NativeUI", "setUiStyle", Json::array({c.style})).ok());
    harness.drain();
    // The colours are resolved by the sheet's traits, so the rows shown follow the style.
    const ui::TraitCollection traits = sheet->traitCollection();
    ASSERT_TRUE(sheet->picker()->backgroundColor()) << c.style;
    EXPECT_EQ(ui::resolvedColorWithTraitCollection(*sheet->picker()->backgroundColor(), traits),
              c.wheels)
        << c.style;
    // Laying out first makes viewForRow return a built row label to check.
    sheet->picker()->layoutIfNeeded();
    // This is row 1 of component 0, the "b" row.
    auto row = std::dynamic_pointer_cast<ui::Label>(sheet->picker()->viewForRow(1, 0));
    ASSERT_NE(row, nullptr) << c.style;
    EXPECT_EQ(ui::resolvedColorWithTraitCollection(row->textColor(), traits), c.rows) << c.style;
  }
}

}  // namespace
