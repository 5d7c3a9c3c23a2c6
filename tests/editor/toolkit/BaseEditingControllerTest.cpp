// What both editors share: orientation, status bar, window level, the page sheet's dismiss pan,
// the brush cache, the progress overlay and notices.
#include <gtest/gtest.h>

#include <memory>

#include "editor/toolkit/MZBaseEditingController.h"
#include "editor/toolkit/MZBrushCache.h"
#include "editor/toolkit/MZEasyNoticeBar.h"
#include "editor/toolkit/MZPresentation.h"
#include "editor/toolkit/Registration.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/foundation/Json.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ApplicationDelegate.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/ProgressView.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

// Application delegate whose window() returns whatever window the stage stored in main, so any
// code that asks the application delegate for its window reaches the stage's key window.
struct WindowDelegate : ui::ApplicationDelegate {
  std::shared_ptr<ui::Window> main;
  std::shared_ptr<ui::Window> window() const override { return main; }
};

// A key window whose delegate answers it, on a device of the given profile (restored after).
struct BaseControllerStage : omvi::testing::WindowStage {
  // Shared application; the stage installs its delegate here and clears it again in the
  // destructor, so the delegate never outlives one stage.
  std::shared_ptr<ui::Application> app = ui::Application::sharedApplication();
  std::shared_ptr<WindowDelegate> delegate = std::make_shared<WindowDelegate>();

  // Builds the stage's device from the profile JSON (an empty object by default), registers the
  // platform and editor classes, and sets main before installing the delegate, so it already
  // answers with the stage's window when the application first asks.
  explicit BaseControllerStage(const Json& profile = Json::object())
      : WindowStage(ui::DeviceProfile::fromJson(profile)) {
    ui::registerClasses();
    editor_toolkit::registerClasses();
    delegate->main = window;
    app->setDelegate(delegate);
  }
  // Teardown runs in this order: advance the driver so notices shown during the test can leave,
  // detach the delegate, then reset the current device to the profile built from an empty object,
  // so the next stage starts from the same device whatever this one used.
  ~BaseControllerStage() {
    driver.advance(3);  // let notices leave
    app->setDelegate(nullptr);
    ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(Json::object()));
  }
  // Wraps the editor in a fresh navigation controller with the given modal style and presents it
  // from the stage's root without animation. The single pump lets the presentation settle before
  // callers inspect window level or gestures; the navigation controller is returned for later
  // pushes and dismissal.
  std::shared_ptr<ui::NavigationController> present(
      const std::shared_ptr<MZBaseEditingController>& editor, ui::ModalPresentationStyle style) {
    auto navigation = std::make_shared<ui::NavigationController>(editor);
    navigation->setModalPresentationStyle(style);
    root->presentViewController(navigation, false);
    driver.pump();
    return navigation;
  }
};

// Counts direct subviews that are the very object child, comparing shared pointers rather than
// contents; 1 means added once, 0 absent, 2 or more added repeatedly.
int countSubviews(const ui::View& view, const std::shared_ptr<ui::View>& child) {
  int n = 0;
  for (const auto& v : view.subviews()) n += v == child;
  return n;
}

// The constructor keeps the orientation as given and derives the mask from it: 3 and 4 give 24,
// while 1, 2, 0 and the out-of-range 7 all give 2, so unknown values fall back to the same answer
// as 1.
TEST(MZBaseEditingControllerTest, OrientationsAndFixedAnswers) {
  BaseControllerStage s;
  struct Case {
    long orientation;
    ui::InterfaceOrientationMask mask;
  };
  for (const Case& c :
       {Case{1, 2u}, Case{3, 24u}, Case{4, 24u}, Case{2, 2u}, Case{0, 2u}, Case{7, 2u}}) {
    MZBaseEditingController editor(c.orientation);
    EXPECT_EQ(editor.orientation, c.orientation);
    EXPECT_EQ(editor.supportedInterfaceOrientations(), c.mask) << c.orientation;
  }
  // The default constructor picks orientation 1; the checks after it pin answers that do not vary
  // with orientation, the two button colours and the three optional strings, which all start
  // unset.
  MZBaseEditingController editor;
  EXPECT_EQ(editor.orientation, 1);
  EXPECT_TRUE(editor.shouldAutorotate());
  EXPECT_EQ(editor.preferredScreenEdgesDeferringSystemGestures(), 15u);
  EXPECT_EQ(editor.preferredStatusBarStyle(), ui::StatusBarStyle::Default);
  EXPECT_FALSE(editor.automaticallyAdjustsScrollViewInsets());
  EXPECT_TRUE(editor.oKButtonTitleColorNormal ==
              ui::Color::colorWithRed(26.0 / 255, 173.0 / 255, 25.0 / 255, 1));
  EXPECT_TRUE(editor.cancelButtonTitleColorNormal == ui::Color::colorWithWhite(0.8, 1));
  EXPECT_FALSE(editor.oKButtonTitle || editor.cancelButtonTitle || editor.processHintStr);
}

// The empty profile expects the status bar hidden; the noIndicator profile, with a 20-point top
// inset, no bottom inset and a 20-point status bar, expects it shown. The stored flag and
// prefersStatusBarHidden must agree in both cases.
TEST(MZBaseEditingControllerTest, StatusBarHiddenOnlyAboveAHomeIndicator) {
  const Json noIndicator = {
      {"safeAreaInsets", {{"portrait", {{"top", 20}, {"left", 0}, {"bottom", 0}, {"right", 0}}}}},
      {"statusBarHeight", {{"portrait", 20}}}};
  struct Case {
    Json profile;
    bool hidden;
  };
  for (const Case& c : {Case{Json::object(), true}, Case{noIndicator, false}}) {
    // A new stage per case, because the device profile is fixed when the stage is built and
    // restored when it ends.
    BaseControllerStage s(c.profile);
    MZBaseEditingController editor;
    EXPECT_EQ(editor.isHiddenStatusBar, c.hidden) << c.profile.dump();
    EXPECT_EQ(editor.prefersStatusBarHidden(), c.hidden);
  }
}

// The shared cache follows the newest editor: each new editor swaps in a fresh cache with a count
// limit of 20, and destroying an editor frees the shared cache only while it is still that
// editor's own.
TEST(MZBaseEditingControllerTest, EachEditorTakesAFreshBrushCacheAndFreesOnlyItsOwn) {
  BaseControllerStage s;
  auto before = MZBrushCache::share();
  auto first = std::make_shared<MZBaseEditingController>();
  ASSERT_NE(first->brushCache(), before);
  EXPECT_EQ(MZBrushCache::share(), first->brushCache());
  EXPECT_EQ(first->brushCache()->countLimit(), 20u);
  auto second = std::make_shared<MZBaseEditingController>();
  auto secondCache = second->brushCache();
  // A forced entry in the newer cache shows later whether destroying the older editor emptied it.
  secondCache->setForceObject(std::string("kept"), "k");
  first.reset();
  EXPECT_EQ(MZBrushCache::share(), secondCache) << "the older editor leaves the newer one's cache";
  EXPECT_EQ(secondCache->valueForKey<std::string>("k"), "kept");
  // When the last editor goes, its cache is both emptied and no longer returned by share.
  second.reset();
  EXPECT_FALSE(secondCache->valueForKey<std::string>("k")) << "emptied";
  EXPECT_NE(MZBrushCache::share(), secondCache) << "and dropped";
}

// Inside a navigation controller, loading the view adds no assertion failure and paints the
// background black; loaded alone, it records exactly one failure naming viewDidLoad and the
// wrapping message.
TEST(MZBaseEditingControllerTest, MustSitInANavigationController) {
  BaseControllerStage s;
  // The handler keeps failures from earlier tests, so both checks compare against this baseline
  // count rather than zero.
  auto failures = ns::AssertionHandler::currentHandler().failures().size();
  auto inside = std::make_shared<MZBaseEditingController>();
  auto navigation = std::make_shared<ui::NavigationController>(inside);
  inside->loadViewIfNeeded();
  EXPECT_EQ(ns::AssertionHandler::currentHandler().failures().size(), failures);
  EXPECT_TRUE(inside->view()->backgroundColor() == ui::Color::blackColor());

  auto alone = std::make_shared<MZBaseEditingController>();
  alone->loadViewIfNeeded();
  auto all = ns::AssertionHandler::currentHandler().failures();
  ASSERT_EQ(all.size(), failures + 1);
  EXPECT_EQ(all.back().function, "-[MZBaseEditingController viewDidLoad]");
  EXPECT_EQ(all.back().description, "You must wrap it with UINavigationController");
}

// While the editor is the top visible controller, the window sits one level above the status bar.
// Pushing another controller over it, or dismissing it, restores the normal level, and popping
// back raises it again; each change only shows after a pump.
TEST(MZBaseEditingControllerTest, KeyWindowCoversTheStatusBarWhileTheEditorShows) {
  BaseControllerStage s;
  auto editor = std::make_shared<MZBaseEditingController>();
  auto navigation = s.present(editor, ui::ModalPresentationStyle::FullScreen);
  EXPECT_EQ(s.window->windowLevel(), ui::kWindowLevelStatusBar + 1);
  navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
  s.driver.pump();
  EXPECT_EQ(s.window->windowLevel(), ui::kWindowLevelNormal);
  navigation->popViewControllerAnimated(false);
  s.driver.pump();
  EXPECT_EQ(s.window->windowLevel(), ui::kWindowLevelStatusBar + 1);
  navigation->dismissViewControllerAnimated(false);
  s.driver.pump();
  EXPECT_EQ(s.window->windowLevel(), ui::kWindowLevelNormal);
}

// Only the default phone profile with page-sheet style locks the sheet. The pad idiom, system
// version 12.4 and the form-sheet style each leave it swipeable, one difference per case.
TEST(MZBaseEditingControllerTest, APageSheetOnAPhoneCannotBeSwipedAwayUnderTheEditor) {
  struct Case {
    const char* name;
    Json profile;
    ui::ModalPresentationStyle style;
    bool locked;
  };
  const Case cases[] = {
      {"phone, 13 on, page sheet", Json::object(), ui::ModalPresentationStyle::PageSheet, true},
      {"pad", Json{{"idiom", "pad"}}, ui::ModalPresentationStyle::PageSheet, false},
      {"phone, 12", Json{{"systemVersion", "12.4"}}, ui::ModalPresentationStyle::PageSheet, false},
      {"form sheet", Json::object(), ui::ModalPresentationStyle::FormSheet, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseControllerStage s(c.profile);
    auto editor = std::make_shared<MZBaseEditingController>();
    auto navigation = s.present(editor, c.style);
    // The drop-shadow pan can be absent where there is no sheet to drag, so its checks run only
    // when it is found, except that a locked case must have one.
    auto pan = MZPresentation::mz_dropShadowPanGestureRecognizer(*editor);
    EXPECT_EQ(editor->isModalInPresentation(), c.locked);
    if (pan) {
      EXPECT_EQ(pan->isEnabled(), !c.locked);
    }
    if (c.locked) {
      ASSERT_TRUE(pan);
    }
    // Pushing a controller over the editor must re-enable the pan even in the locked case.
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    s.driver.pump();
    if (pan) {
      EXPECT_TRUE(pan->isEnabled()) << "free again once the editor leaves";
    }
    // Dismissed before the stage ends, so the next case starts with nothing presented.
    navigation->dismissViewControllerAnimated(false);
    s.driver.pump();
  }
}

TEST(MZBaseEditingControllerTest, ProgressOverlayIsBuiltOnceAndKeepsTheTallBox) {
  BaseControllerStage s;
  auto editor = std::make_shared<MZBaseEditingController>();
  auto navigation = s.present(editor, ui::ModalPresentationStyle::FullScreen);
  editor->hideProgressHUD();  // before the first display: nothing
  EXPECT_FALSE(editor->progressHUD());

  // Shown twice in a row; the subview count of 1 below proves the second call reuses the overlay
  // instead of adding another.
  editor->showProgressHUD();
  editor->showProgressHUD();
  auto hud = editor->progressHUD();
  ASSERT_TRUE(hud);
  EXPECT_EQ(countSubviews(*editor->view(), hud), 1);
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  // The overlay fills the screen and the box is 120 x 90, centred; e.g. on a 375 x 667 screen it
  // starts at (127.5, 288.5).
  EXPECT_EQ(hud->frame(), screen);
  EXPECT_EQ(editor->hudContainer()->frame(),
            cg::Rect::make((screen.width() - 120) / 2, (screen.height() - 90) / 2, 120, 90));
  EXPECT_EQ(editor->hudLabel()->text(),
            VexlorEditing::MZME_localizedStringForKey("_MZME_processHintStr"));
  EXPECT_TRUE(editor->hudIndicatorView()->isAnimating());
  // The plain overlay has no progress bar; only the video variant creates one.
  EXPECT_FALSE(editor->progressView());
  // It swallows touches meant for the editor.
  EXPECT_EQ(editor->view()->hitTest(cg::Point{20, 20}, nullptr), hud);

  // With these arguments the overlay moves up from the editor's view to the window itself, and the
  // label takes the given text.
  editor->showProgressHUDText(std::string("Saving"), true, false);
  EXPECT_EQ(hud->superview(), s.window);
  EXPECT_EQ(editor->hudLabel()->text(), "Saving");

  // The video variant adds a 100 x 2.5 bar at (10, 90) and grows the box from 90 to 100 high.
  editor->showProgressVideoHUD();
  ASSERT_TRUE(editor->progressView());
  EXPECT_EQ(editor->progressView()->frame(), cg::Rect::make(10, 90, 100, 2.5));
  EXPECT_EQ(editor->hudContainer()->frame().height(), 100);
  editor->setProgress(0.5f);
  EXPECT_FLOAT_EQ(editor->progressView()->progress(), 0.5f);
  // Hiding detaches the overlay and stops the indicator but keeps the objects for reuse.
  editor->hideProgressHUD();
  EXPECT_FALSE(hud->superview());
  EXPECT_FALSE(editor->hudIndicatorView()->isAnimating());

  // Showing again reuses the same overlay and the 100-high box and resets the bar's progress to 0.
  editor->showProgressHUD();
  EXPECT_EQ(editor->hudContainer()->frame().height(), 100) << "the box never shrinks";
  EXPECT_FLOAT_EQ(editor->progressView()->progress(), 0);
  EXPECT_EQ(editor->progressHUD(), hud);
  navigation->dismissViewControllerAnimated(false);
  s.driver.pump();
}

// Bars are found by scanning the window's direct subviews. After an error follows an info there is
// still exactly one bar, now of type 3 with the new text, so the second notice replaced the first
// instead of stacking.
TEST(MZBaseEditingControllerTest, NoticesOfInfoAndErrorReplaceEachOther) {
  BaseControllerStage s;
  MZBaseEditingController editor;
  auto bars = [&] {
    std::vector<std::shared_ptr<MZEasyNoticeBar>> found;
    for (const auto& v : s.window->subviews())
      if (auto bar = std::dynamic_pointer_cast<MZEasyNoticeBar>(v)) found.push_back(bar);
    return found;
  };
  editor.showInfoMessage("Saved");
  ASSERT_EQ(bars().size(), 1u);
  EXPECT_EQ(bars()[0]->config()->type, 0u);
  EXPECT_EQ(bars()[0]->titleLabel()->text(), "Saved");
  editor.showErrorMessage("Failed");
  ASSERT_EQ(bars().size(), 1u);
  EXPECT_EQ(bars()[0]->config()->type, 3u);
  EXPECT_EQ(bars()[0]->titleLabel()->text(), "Failed");
}

}  // namespace
