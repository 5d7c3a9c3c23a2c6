/*
 * Checks view controller appearance callbacks, containment, modal presentation and navigation by
 * comparing ordered logs. Recording appends a line to a shared log for each lifecycle callback,
 * and RecordingNavigationDelegate writes to the same log, so the order between controllers and the
 * delegate is checked too. ControllerStage shows a navigation controller rooted at A and clears
 * the log, so each test starts from A on screen with nothing recorded. Tests step time with
 * driver.advance to separate what happens at once from what happens when a transition ends, and
 * they reset the shared device profile and orientation rule they change.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/DropShadowView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/Toolbar.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

using Log = std::vector<std::string>;

class Recording : public ui::ViewController {
 public:
  // The title comes from the name. It is what the delegate log and the navigation bar show, such
  // as the back button reading "A".
  Recording(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(log) {
    setTitle(name_);
  }
  void viewDidLoad() override { add("viewDidLoad"); }
  void viewWillAppear(bool animated) override { add("willAppear", animated); }
  void viewDidAppear(bool animated) override { add("didAppear", animated); }
  void viewWillDisappear(bool animated) override { add("willDisappear", animated); }
  void viewDidDisappear(bool animated) override { add("didDisappear", animated); }
  void willMoveToParentViewController(ui::ViewController* parent) override {
    add(parent ? "willMove(parent)" : "willMove(nil)");
  }
  void didMoveToParentViewController(ui::ViewController* parent) override {
    add(parent ? "didMove(parent)" : "didMove(nil)");
  }

 private:
  // " animated" is added only when a flag was passed and is true. That word is the only difference
  // between the two, so tests append it to their own expectations.
  void add(const std::string& what, std::optional<bool> animated = std::nullopt) {
    std::string entry = name_ + " " + what;
    if (animated) entry += *animated ? " animated" : "";
    log_->push_back(entry);
  }
  std::string name_;
  std::shared_ptr<Log> log_;
};

class RecordingNavigationDelegate : public ui::NavigationControllerDelegate {
 public:
  explicit RecordingNavigationDelegate(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void navigationController_willShowViewController_animated(ui::NavigationController&,
                                                            ui::ViewController& c, bool) override {
    // A controller without a title logs an empty name.
    log_->push_back("delegate willShow " + c.title().value_or(""));
  }
  void navigationController_didShowViewController_animated(ui::NavigationController&,
                                                           ui::ViewController& c, bool) override {
    log_->push_back("delegate didShow " + c.title().value_or(""));
  }

 private:
  std::shared_ptr<Log> log_;
};

// The pump lets A's first appearance finish before the log is cleared.
struct ControllerStage : omvi::testing::WindowStage {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::shared_ptr<Recording> a = std::make_shared<Recording>("A", log);
  std::shared_ptr<Recording> b = std::make_shared<Recording>("B", log);
  std::shared_ptr<Recording> c = std::make_shared<Recording>("C", log);
  std::shared_ptr<ui::NavigationController> nav = std::make_shared<ui::NavigationController>(a);
  std::shared_ptr<RecordingNavigationDelegate> delegate =
      std::make_shared<RecordingNavigationDelegate>(log);

  ControllerStage() : WindowStage(nullptr) {
    nav->setDelegate(delegate);
    showRoot(nav);
    driver.pump();
    log->clear();
  }
};

// Takes the first list by value, so the expected lists passed in stay untouched.
Log concat(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ViewControllerAppearanceTest, CallbacksComeInTheDeviceOrder) {
  struct Case {
    std::string name;
    // Brings the stage to where the step starts; the log is cleared afterwards.
    std::function<void(ControllerStage&)> before;
    std::function<void(ControllerStage&, bool animated)> step;
    // What happens at once, and what happens when the transition's time has passed.
    Log atOnce;
    Log afterTransition;
  };
  const std::vector<Case> cases = {
      {"push",
       [](ControllerStage&) {},
       [](ControllerStage& s, bool animated) { s.nav->pushViewController(s.b, animated); },
       {"B willMove(parent)", "B viewDidLoad", "A willDisappear", "B willAppear",
        "delegate willShow B"},
       {"A didDisappear", "B didAppear", "B didMove(parent)", "delegate didShow B"}},
      {"pop",
       [](ControllerStage& s) { s.nav->pushViewController(s.b, false); },
       [](ControllerStage& s, bool animated) { s.nav->popViewControllerAnimated(animated); },
       {"B willMove(nil)", "B willDisappear", "A willAppear", "delegate willShow A"},
       {"B didDisappear", "A didAppear", "B didMove(nil)", "delegate didShow A"}},
      {"pop to root skips the controllers in between",
       [](ControllerStage& s) {
         s.nav->pushViewController(s.b, false);
         s.nav->pushViewController(s.c, false);
       },
       [](ControllerStage& s, bool animated) { s.nav->popToRootViewControllerAnimated(animated); },
       {"B willMove(nil)", "C willMove(nil)", "C willDisappear", "A willAppear",
        "delegate willShow A"},
       {"C didDisappear", "A didAppear", "B didMove(nil)", "C didMove(nil)", "delegate didShow A"}},
      {"present full screen",
       [](ControllerStage& s) {
         // Full-screen presentation takes the presenter off screen, so A gets disappearance
         // callbacks; the sheet case below does not.
         s.c->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
       },
       [](ControllerStage& s, bool animated) {
         s.nav->presentViewController(s.c, animated, [&s] { s.log->push_back("completion"); });
       },
       {"C viewDidLoad", "A willDisappear", "C willAppear"},
       {"C didAppear", "A didDisappear", "completion"}},
      {"present as a sheet leaves the presenter on screen",
       [](ControllerStage&) {},
       [](ControllerStage& s, bool animated) {
         s.a->presentViewController(s.c, animated, [&s] { s.log->push_back("completion"); });
       },
       {"C viewDidLoad", "C willAppear"},
       {"C didAppear", "completion"}},
      {"dismiss full screen",
       [](ControllerStage& s) {
         s.c->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
         s.nav->presentViewController(s.c, false);
       },
       [](ControllerStage& s, bool animated) {
         // Here the dismissal is asked of the presented controller itself.
         s.c->dismissViewControllerAnimated(animated, [&s] { s.log->push_back("completion"); });
       },
       {"C willDisappear", "A willAppear"},
       {"C didDisappear", "A didAppear", "completion"}},
      {"dismiss a sheet",
       [](ControllerStage& s) { s.nav->presentViewController(s.c, false); },
       [](ControllerStage& s, bool animated) {
         // Here the presenter dismisses. A sheet never took A off screen, so A gets no appearance
         // callbacks back.
         s.nav->dismissViewControllerAnimated(animated, [&s] { s.log->push_back("completion"); });
       },
       {"C willDisappear"},
       {"C didDisappear", "completion"}},
  };
  for (const auto& c : cases) {
    for (bool animated : {false, true}) {
      SCOPED_TRACE(c.name + (animated ? " (animated)" : " (not animated)"));
      ControllerStage s;
      c.before(s);
      // One second of driver time lets any transition started by `before` finish, so the cleared
      // log holds the step alone.
      s.driver.advance(1);
      s.log->clear();
      c.step(s, animated);
      Log expectedAtOnce = c.atOnce;
      Log expectedAfter = c.afterTransition;
      for (auto* list : {&expectedAtOnce, &expectedAfter}) {
        for (auto& e : *list) {
          // "Disappear" does not contain "Appear" because of the capital letter, so both are
          // searched. Move, load, delegate and completion entries get no suffix.
          bool appearance =
              e.find("Appear") != std::string::npos || e.find("Disappear") != std::string::npos;
          if (animated && appearance) e += " animated";
        }
      }
      // An animated step must log its first part at once and nothing more until just before
      // kTransitionDuration, then the rest once 0.01 s past it. A step without animation must have
      // logged everything by the time it returns.
      if (animated) {
        EXPECT_EQ(*s.log, expectedAtOnce);
        s.driver.advance(ui::ViewController::kTransitionDuration - 0.01);
        EXPECT_EQ(*s.log, expectedAtOnce) << "nothing more before the transition ends";
        s.driver.advance(0.02);
      }
      EXPECT_EQ(*s.log, concat(expectedAtOnce, expectedAfter));
    }
  }
}

TEST(ViewControllerAppearanceTest, ANewTransitionFinishesTheRunningOneFirst) {
  ControllerStage s;
  s.nav->pushViewController(s.b, true);
  // Pushing C while B's animated push is still running first completes B's push, delegate calls
  // included, and then starts C's.
  s.nav->pushViewController(s.c, true);
  Log expected = {"B willMove(parent)",    "B viewDidLoad",       "A willDisappear animated",
                  "B willAppear animated", "delegate willShow B", "A didDisappear animated",
                  "B didAppear animated",  "B didMove(parent)",   "delegate didShow B",
                  "C willMove(parent)",    "C viewDidLoad",       "B willDisappear animated",
                  "C willAppear animated", "delegate willShow C"};
  EXPECT_EQ(*s.log, expected);
  EXPECT_EQ(s.nav->topViewController(), s.c);
  EXPECT_EQ(s.nav->viewControllers().size(), 3u);
}

TEST(ViewControllerAppearanceTest, ChildViewsEnteringAVisibleParentAppear) {
  ControllerStage s;
  s.a->addChildViewController(s.b);
  s.a->view()->addSubview(s.b->view());
  // The parent is on screen, so B's view entering A's view brings B's appearance callbacks at
  // once, without any transition.
  s.b->didMoveToParentViewController(s.a.get());
  EXPECT_EQ(*s.log, (Log{"B willMove(parent)", "B viewDidLoad", "B willAppear", "B didAppear",
                         "B didMove(parent)"}));
  s.log->clear();
  // The parent's own disappearance carries its children with it.
  s.nav->pushViewController(s.c, false);
  // Entries 0 and 1 belong to C; the parent's willDisappear comes before its child's.
  EXPECT_EQ((*s.log)[2], "A willDisappear");
  EXPECT_EQ((*s.log)[3], "B willDisappear");
  s.log->clear();
  s.nav->popViewControllerAnimated(false);
  s.log->clear();
  // The view's removal logs B's disappearance, and removeFromParentViewController logs the final
  // didMove(nil).
  s.b->willMoveToParentViewController(nullptr);
  s.b->view()->removeFromSuperview();
  s.b->removeFromParentViewController();
  EXPECT_EQ(*s.log,
            (Log{"B willMove(nil)", "B willDisappear", "B didDisappear", "B didMove(nil)"}));
}

TEST(ViewControllerPresentationTest, RefusesWhatTheDeviceRefuses) {
  ControllerStage s;
  s.nav->presentViewController(s.c, false);
  ASSERT_EQ(s.nav->presentedViewController(), s.c);
  EXPECT_EQ(s.a->presentingViewController(), nullptr);
  // The request was made of nav, and C reports nav as its presenter; A, nav's child, reports none.
  EXPECT_EQ(s.c->presentingViewController(), s.nav) << "the root of the containment presents";
  // Already presenting: nothing happens and the completion is not called.
  bool called = false;
  // Asked of A while its navigation controller is presenting C, the request is dropped and the
  // completion never runs.
  s.a->presentViewController(s.b, false, [&] { called = true; });
  EXPECT_FALSE(called);
  EXPECT_EQ(s.nav->presentedViewController(), s.c);
  // Not in a window.
  auto loose = std::make_shared<Recording>("D", s.log);
  // A controller whose view is in no window cannot present, and its completion is not called
  // either.
  loose->presentViewController(s.b, false, [&] { called = true; });
  EXPECT_FALSE(called);
  EXPECT_EQ(loose->presentedViewController(), nullptr);
  // Presented from the presented one, then dismissing the lower one takes both away.
  s.c->presentViewController(s.b, false);
  EXPECT_EQ(s.b->presentingViewController(), s.c);
  // Dismissing from nav removes C and the B that C presented, and both views leave the hierarchy.
  s.nav->dismissViewControllerAnimated(false);
  EXPECT_EQ(s.nav->presentedViewController(), nullptr);
  EXPECT_EQ(s.c->presentedViewController(), nullptr);
  EXPECT_EQ(s.b->viewIfLoaded()->superview(), nullptr);
  EXPECT_EQ(s.c->viewIfLoaded()->superview(), nullptr);
}

TEST(ViewControllerPresentationTest, ASheetSitsOnACardThatSwipesAway) {
  ControllerStage s;
  s.nav->presentViewController(s.c, false);
  auto card = std::dynamic_pointer_cast<ui::DropShadowView>(s.c->view()->superview());
  ASSERT_NE(card, nullptr);
  // The card starts at y = 54 and runs 758 points down to the bottom of the 812-point screen, and
  // the sheet's view fills it.
  EXPECT_EQ(card->frame(), (cg::Rect{{0, 54}, {375, 758}})) << "below the status bar";
  EXPECT_EQ(s.c->view()->frame(), card->bounds());
  ASSERT_EQ(card->gestureRecognizers().size(), 1u);
  cg::Point top = ui::Driver::screenCenterOf(*card);
  // Each of the three tries starts at y = 100 on the card's centre line and pulls 400 points down
  // over half a second.
  top.y = 100;
  // A modal sheet stays, whatever the finger does.
  s.c->setModalInPresentation(true);
  s.driver.drag({top, {top.x, 500}}, 0.5);
  s.driver.advance(1);
  EXPECT_EQ(s.nav->presentedViewController(), s.c);
  // Disabling the card's pan (what the editors do) also keeps it.
  s.c->setModalInPresentation(false);
  card->dismissPanGestureRecognizer()->setEnabled(false);
  s.driver.drag({top, {top.x, 500}}, 0.5);
  s.driver.advance(1);
  EXPECT_EQ(s.nav->presentedViewController(), s.c);
  card->dismissPanGestureRecognizer()->setEnabled(true);
  s.log->clear();
  // Only this try dismisses the sheet, with the sheet not modal and the pan enabled. Its callbacks
  // are animated, and the card leaves the hierarchy along with the view.
  s.driver.drag({top, {top.x, 500}}, 0.5);
  s.driver.advance(1);
  EXPECT_EQ(s.nav->presentedViewController(), nullptr);
  EXPECT_EQ(*s.log, (Log{"C willDisappear animated", "C didDisappear animated"}));
  EXPECT_EQ(card->superview(), nullptr);
  EXPECT_EQ(s.c->view()->superview(), nullptr);
}

TEST(ViewControllerPresentationTest, TheAutomaticStyleReadsAsWhatTheSystemMakesOfIt) {
  using Style = ui::ModalPresentationStyle;
  struct Case {
    const char* systemVersion;
    Style set;
    Style read;
  };
  const Case cases[] = {{"15.0", Style::Automatic, Style::PageSheet},
                        {"12.4", Style::Automatic, Style::FullScreen},
                        {"15.0", Style::FormSheet, Style::FormSheet},
                        {"12.4", Style::PageSheet, Style::PageSheet}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemVersion);
    // The profile is built from JSON holding only the system version. The automatic style reads as
    // a page sheet on 15.0 and as full screen on 12.4, while explicit styles read back as set.
    ui::Device::currentDevice()->setProfile(
        ui::DeviceProfile::fromJson(Json{{"systemVersion", c.systemVersion}}));
    auto controller = std::make_shared<ui::ViewController>();
    controller->setModalPresentationStyle(c.set);
    EXPECT_EQ(controller->modalPresentationStyle(), c.read);
  }
  // The current device is shared, so its profile is reset to a default one for later tests.
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile{});
}

TEST(NavigationControllerTest, BackButtonPopsAndTheBarShowsTheStack) {
  ControllerStage s;
  s.nav->pushViewController(s.b, false);
  s.driver.pump();
  auto bar = s.nav->navigationBar();
  EXPECT_EQ(bar->items().size(), 2u);
  EXPECT_EQ(bar->titleLabel()->text(), "B");
  // The back button carries the title of the controller below, "A"; on failure the view tree is
  // printed.
  ASSERT_TRUE(s.driver.tap("A")) << s.driver.dumpViewTree();
  s.driver.advance(1);
  EXPECT_EQ(s.nav->topViewController(), s.a);
  EXPECT_EQ(bar->items().size(), 1u);
  // A hidden bar gives the content the whole screen and no back button.
  s.nav->setNavigationBarHidden(true);
  s.driver.pump();
  EXPECT_EQ(s.a->view()->frame(), s.nav->view()->bounds());
  EXPECT_EQ(s.driver.findByText("A"), nullptr);
}

TEST(NavigationControllerTest, TheBarsFollowChangesToTheTopControllersItems) {
  ControllerStage s;
  int saved = 0;
  auto save = std::make_shared<ui::BarButtonItem>(std::optional<std::string>("Save"),
                                                  ui::BarButtonItemStyle::Done,
                                                  [&](ui::BarButtonItem&) { ++saved; });
  s.a->navigationItem()->setRightBarButtonItem(save);
  s.driver.pump();
  ASSERT_TRUE(s.driver.tap("Save"));
  EXPECT_EQ(saved, 1);
  // After the next pump the bar button follows the disabled item, so the second tap does not run
  // the action.
  save->setEnabled(false);
  s.driver.pump();
  s.driver.tap("Save");
  EXPECT_EQ(saved, 1) << "the button follows the item";
  s.a->setTitle("Renamed");
  s.driver.pump();
  EXPECT_NE(s.driver.findByText("Renamed"), nullptr);
  // Toolbar items of the controller on top.
  int shared = 0;
  // Set before the push; the toolbar shows B's items only while B is on top.
  s.b->setToolbarItems({std::make_shared<ui::BarButtonItem>(
      std::optional<std::string>("Share"), ui::BarButtonItemStyle::Plain,
      [&](ui::BarButtonItem&) { ++shared; })});
  s.nav->setToolbarHidden(false);
  s.nav->pushViewController(s.b, false);
  s.driver.pump();
  ASSERT_TRUE(s.driver.tap("Share"));
  EXPECT_EQ(shared, 1);
  // The toolbar's height is added to B's bottom safe-area inset.
  EXPECT_EQ(s.b->view()->safeAreaInsets().bottom, 34 + ui::Toolbar::kHeight);
  s.nav->popViewControllerAnimated(false);
  s.driver.pump();
  // After popping, A has no toolbar items, so "Share" is gone.
  EXPECT_EQ(s.driver.findByText("Share"), nullptr);
}

TEST(NavigationControllerTest, SetViewControllersAndPopToReportWhatLeft) {
  ControllerStage s;
  s.nav->setViewControllers({s.a, s.b, s.c}, false);
  EXPECT_EQ(s.nav->topViewController(), s.c);
  EXPECT_EQ(s.c->parentViewController(), s.nav);
  EXPECT_EQ(s.c->navigationController(), s.nav);
  // popToViewController returns the controllers it removed in stack order, B then C, and they lose
  // their parent. Popping to the controller already on top returns nothing.
  auto popped = s.nav->popToViewController(s.a, false);
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_EQ(popped[0], s.b);
  EXPECT_EQ(popped[1], s.c);
  EXPECT_EQ(s.b->parentViewController(), nullptr);
  EXPECT_TRUE(s.nav->popToViewController(s.a, false).empty());
  // The root controller is never popped; the call returns null.
  EXPECT_EQ(s.nav->popViewControllerAnimated(false), nullptr) << "the root stays";
  // Pushing a controller twice is refused.
  s.nav->pushViewController(s.b, false);
  // The second push of the same B is refused, which leaves A and B.
  s.nav->pushViewController(s.b, false);
  EXPECT_EQ(s.nav->viewControllers().size(), 2u);
}

// Overrides only shouldAutorotate, so the test can check that its own answer outlives the shared
// rule.
class NeverRotating : public ui::NavigationController {
 public:
  using ui::NavigationController::NavigationController;
  bool shouldAutorotate() const override { return false; }
};

TEST(NavigationControllerTest, OneOrientationRuleForEveryNavigationController) {
  auto log = std::make_shared<Log>();
  auto plain = std::make_shared<ui::NavigationController>(std::make_shared<Recording>("A", log));
  auto picker = std::make_shared<NeverRotating>(std::make_shared<Recording>("B", log));
  EXPECT_EQ(plain->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskAllButUpsideDown);
  bool locked = false;
  // The rule is static and applies to every navigation controller. Its first function answers
  // shouldAutorotate and its second the supported orientations.
  ui::NavigationController::setOrientationRule(
      {[&](const ui::NavigationController&) { return !locked; },
       [](const ui::NavigationController&) { return ui::kInterfaceOrientationMaskPortrait; }});
  EXPECT_EQ(plain->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskPortrait);
  EXPECT_EQ(picker->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskPortrait);
  EXPECT_TRUE(plain->shouldAutorotate());
  locked = true;
  EXPECT_FALSE(plain->shouldAutorotate());
  locked = false;
  // NeverRotating's override still answers false where the rule would say true. Its orientations,
  // which it does not override, follow the rule.
  EXPECT_FALSE(picker->shouldAutorotate()) << "a class that answers keeps its own answer";
  // Clearing the static rule restores the default mask, so later tests see no rule.
  ui::NavigationController::clearOrientationRule();
  EXPECT_EQ(plain->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskAllButUpsideDown);
}

}  // namespace
