/*
 * Tests the shared application object: launch and life-cycle transitions, URL opening,
 * remote-notification registration, device rotation, status-bar ownership and device profiles read
 * from JSON. The delegate is created by the application from a registered class name. It and a
 * notification Listener therefore both write to the one process-wide log from events(), which
 * tests clear before use. Answers the application gives on the next turn are checked only after a
 * Driver pump. Turning and StatusBarOwner are controllers whose overrides log rotation callbacks
 * and answer orientation and status-bar questions from public fields.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ApplicationMain.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace {

using Log = std::vector<std::string>;

// A function-local static, so the delegate, which the application builds by name and cannot be
// handed a log, shares one log with the notification observers.
Log& events() {
  static Log log;
  return log;
}

class TestAppDelegate : public objc::Object, public ui::ApplicationDelegate {
 public:
  // Logs the launch options as compact JSON and returns answer, which no test here changes from
  // true.
  bool application_didFinishLaunchingWithOptions(ui::Application&, const Json& options) override {
    events().push_back("didFinishLaunching " + options.dump());
    return answer;
  }
  void applicationDidBecomeActive(ui::Application&) override {
    events().push_back("didBecomeActive");
    // Quitting the main queue here lets ApplicationMain return once the app has become active.
    if (quitWhenActive) dispatch::MainQueue::shared()->quit();
  }
  void applicationWillResignActive(ui::Application&) override {
    events().push_back("willResignActive");
  }
  void applicationDidEnterBackground(ui::Application&) override {
    events().push_back("didEnterBackground");
  }
  void applicationWillEnterForeground(ui::Application&) override {
    events().push_back("willEnterForeground");
  }
  void application_didRegisterForRemoteNotificationsWithDeviceToken(
      ui::Application&, const ns::Data& token) override {
    events().push_back("token " + std::to_string(token.size()));
  }
  void application_didFailToRegisterForRemoteNotificationsWithError(
      ui::Application&, const ns::Error& error) override {
    events().push_back("failed " + std::to_string(error.code));
  }
  void application_didReceiveRemoteNotification(ui::Application&, const Json& info) override {
    events().push_back("remote " + info.dump());
  }
  std::optional<ui::InterfaceOrientationMask> application_supportedInterfaceOrientationsForWindow(
      ui::Application&, ui::Window*) override {
    return orientations;
  }
  bool answer = true;
  // Static, so the instance created inside ApplicationMain sees the value a test sets beforehand.
  static inline bool quitWhenActive = false;
  // Returned as it stands for every window; the rotation test sets it to portrait only.
  std::optional<ui::InterfaceOrientationMask> orientations;
};

// Registers the delegate class under the name that launch and ApplicationMain are given; each test
// that launches calls it first.
void registerDelegate() { objc::ClassBuilder<TestAppDelegate>("TestAppDelegate").registerClass(); }

// Every application notification, in order.
struct Listener {
  std::vector<ns::NotificationCenter::Token> tokens;
  Listener() {
    for (const char* name :
         {ui::kApplicationDidFinishLaunchingNotification,
          ui::kApplicationDidBecomeActiveNotification, ui::kApplicationWillResignActiveNotification,
          ui::kApplicationDidEnterBackgroundNotification,
          ui::kApplicationWillEnterForegroundNotification}) {
      tokens.push_back(ns::NotificationCenter::defaultCenter().addObserver(
          name, [](const ns::Notification& n) { events().push_back(n.name); }));
    }
  }
  // Removes every observer, so notifications posted after the listener's scope ends are not
  // logged.
  ~Listener() {
    for (auto t : tokens) ns::NotificationCenter::defaultCenter().removeObserver(t);
  }
};

TEST(ApplicationTest, LaunchMakesTheDelegateByNameAndBecomesActiveOnTheNextTurn) {
  events().clear();
  registerDelegate();
  Listener listener;
  auto app = ui::Application::sharedApplication();
  // An unregistered class name fails to launch.
  EXPECT_FALSE(app->launch("NoSuchDelegate", Json::object()));
  ASSERT_TRUE(app->launch("TestAppDelegate", Json{{"k", 1}}));
  ASSERT_NE(std::dynamic_pointer_cast<TestAppDelegate>(app->delegate()), nullptr);
  // Right after launch the app is inactive. The delegate's didFinishLaunching is logged before the
  // notification, and becoming active waits for a pump.
  EXPECT_EQ(app->applicationState(), ui::ApplicationState::Inactive);
  EXPECT_EQ(events(),
            (Log{"didFinishLaunching {\"k\":1}", "UIApplicationDidFinishLaunchingNotification"}));
  ui::Driver().pump();
  EXPECT_EQ(app->applicationState(), ui::ApplicationState::Active);
  EXPECT_EQ(events().back(), "UIApplicationDidBecomeActiveNotification");
  EXPECT_EQ(events()[events().size() - 2], "didBecomeActive");
}

TEST(ApplicationTest, BackgroundAndForegroundTellTheDelegateThenPost) {
  events().clear();
  registerDelegate();
  auto app = ui::Application::sharedApplication();
  app->launch("TestAppDelegate", Json::object());
  ui::Driver().pump();
  // The listener starts after launch and a pump, and the log is cleared, so only the transitions
  // under test are recorded.
  Listener listener;
  events().clear();
  app->enterBackground();
  EXPECT_EQ(app->applicationState(), ui::ApplicationState::Background);
  // A second enterBackground while already in the background adds nothing: the expected log holds
  // each step once, with the delegate told before each notification.
  app->enterBackground();
  app->enterForeground();
  EXPECT_EQ(app->applicationState(), ui::ApplicationState::Active);
  EXPECT_EQ(events(), (Log{"willResignActive", "UIApplicationWillResignActiveNotification",
                           "didEnterBackground", "UIApplicationDidEnterBackgroundNotification",
                           "willEnterForeground", "UIApplicationWillEnterForegroundNotification",
                           "didBecomeActive", "UIApplicationDidBecomeActiveNotification"}));
}

TEST(ApplicationTest, ApplicationMainRunsTheLoopUntilQuit) {
  events().clear();
  registerDelegate();
  TestAppDelegate::quitWhenActive = true;
  char name[] = "hostapp";
  char* argv[] = {name, nullptr};
  // ApplicationMain returns 0 once the delegate quits the loop on becoming active, leaves a class
  // named UIApplication registered, and returns 1 for an unknown delegate name.
  EXPECT_EQ(ui::ApplicationMain(1, argv, std::nullopt, "TestAppDelegate"), 0);
  TestAppDelegate::quitWhenActive = false;
  EXPECT_EQ(events(), (Log{"didFinishLaunching {}", "didBecomeActive"}));
  EXPECT_NE(objc::getClass("UIApplication"), nullptr);
  EXPECT_EQ(ui::ApplicationMain(1, argv, std::nullopt, "Missing"), 1);
}

TEST(ApplicationTest, UrlsAreRecordedAndAnsweredAsConfigured) {
  auto app = ui::Application::sharedApplication();
  // By default https and the settings URL can be opened, while the custom-scheme URL cannot.
  EXPECT_TRUE(app->canOpenURL("https://example.com"));
  EXPECT_TRUE(app->canOpenURL(ui::kApplicationOpenSettingsURLString));
  EXPECT_FALSE(app->canOpenURL("weixin://dl"));
  std::optional<bool> answered;
  // The completion is held back to the next turn and then gets false.
  app->openURL("weixin://dl", Json::object(), [&](bool ok) { answered = ok; });
  EXPECT_FALSE(answered) << "answered on the next turn";
  ui::Driver().pump();
  EXPECT_EQ(answered, false);
  // With the handler accepting that scheme, opening succeeds; openedURLs lists both attempts, the
  // refused one included.
  app->setCanOpenURLHandler([](const std::string& url) { return url.starts_with("weixin:"); });
  EXPECT_TRUE(app->openURL("weixin://dl"));
  EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"weixin://dl", "weixin://dl"}));
  app->setApplicationIconBadgeNumber(3);
  EXPECT_EQ(app->applicationIconBadgeNumber(), 3);
}

TEST(ApplicationTest, RemoteRegistrationAnswersWithTheSimulatedTokenOrError) {
  events().clear();
  registerDelegate();
  auto app = ui::Application::sharedApplication();
  app->launch("TestAppDelegate", Json::object());
  ui::Driver driver;
  driver.pump();
  events().clear();
  // Registration answers only on the next pump, with a 32-byte token through the delegate.
  app->registerForRemoteNotifications();
  EXPECT_TRUE(events().empty());
  driver.pump();
  EXPECT_EQ(events(), Log{"token 32"});
  EXPECT_TRUE(app->isRegisteredForRemoteNotifications());
  // With an error set, the next registration reports its code through the failure callback and
  // leaves the app unregistered.
  app->setRemoteNotificationRegistrationError(ns::Error("NSCocoaErrorDomain", 3010));
  app->registerForRemoteNotifications();
  driver.pump();
  EXPECT_EQ(events().back(), "failed 3010");
  EXPECT_FALSE(app->isRegisteredForRemoteNotifications());
  bool completed = false;
  // The delegate implements only the plain receive method; that method is still called, and the
  // completion handler gets NoData.
  app->receiveRemoteNotification(Json{{"a", 1}}, [&](ui::BackgroundFetchResult r) {
    completed = r == ui::BackgroundFetchResult::NoData;
  });
  EXPECT_EQ(events().back(), "remote {\"a\":1}");
  EXPECT_TRUE(completed) << "a delegate with only the plain method is told through it";
}

class Turning : public ui::ViewController {
 public:
  explicit Turning(Log& log) : log_(log) {}
  void willRotateToInterfaceOrientation(ui::InterfaceOrientation o, double) override {
    log_.push_back("willRotate " + std::to_string(static_cast<int>(o)));
  }
  void viewWillTransitionToSize(const cg::Size& size) override {
    log_.push_back("toSize " + std::to_string(static_cast<int>(size.width)) + "x" +
                   std::to_string(static_cast<int>(size.height)));
  }
  // Logs the view's width, which shows the bounds already have the new size when this callback
  // runs.
  void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation o, double) override {
    log_.push_back("willAnimate " + std::to_string(static_cast<int>(o)) + " " +
                   std::to_string(static_cast<int>(view()->bounds().width())));
  }
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation o) override {
    log_.push_back("didRotate " + std::to_string(static_cast<int>(o)));
  }
  bool shouldAutorotate() const override { return autorotate; }
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override { return mask; }
  bool autorotate = true;
  ui::InterfaceOrientationMask mask = ui::kInterfaceOrientationMaskAllButUpsideDown;

 private:
  Log& log_;
};

TEST(DeviceRotationTest, TurningTheDeviceRotatesTheInterfaceWhenTheControllersAllow) {
  Log log;
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<Turning>(log);
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  ui::Driver driver;
  // Turning the device to LandscapeLeft gives the interface LandscapeRight. The callbacks come in
  // the logged order: will rotate, new size, will animate with the width already 812, then did
  // rotate with an orientation value different from the earlier ones. Screen and window both
  // become 812 by 375 with the landscape safe-area insets.
  driver.rotateDevice(ui::DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(log, (Log{"willRotate 3", "toSize 812x375", "willAnimate 3 812", "didRotate 1"}));
  EXPECT_EQ(ui::Application::sharedApplication()->statusBarOrientation(),
            ui::InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(ui::Screen::mainScreen()->bounds().size, (cg::Size{812, 375}));
  EXPECT_EQ(window->bounds().size, (cg::Size{812, 375}));
  EXPECT_EQ(window->safeAreaInsets(), (ui::EdgeInsets{0, 44, 21, 44}));

  struct Case {
    const char* name;
    std::function<void()> setup;
    ui::DeviceOrientation turn;
  };
  const Case refused[] = {
      {"upside down is not supported", [] {}, ui::DeviceOrientation::PortraitUpsideDown},
      {"the controller does not autorotate", [&] { root->autorotate = false; },
       ui::DeviceOrientation::Portrait},
      {"the controller wants landscape only",
       [&] { root->mask = ui::kInterfaceOrientationMaskLandscape; },
       ui::DeviceOrientation::Portrait},
      {"face up keeps the interface", [] {}, ui::DeviceOrientation::FaceUp},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Each case first resets the controller and the device to LandscapeLeft, so only its own setup
    // differs. None may log a callback or move the interface off LandscapeRight.
    root->autorotate = true;
    root->mask = ui::kInterfaceOrientationMaskAllButUpsideDown;
    ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::LandscapeLeft);
    log.clear();
    c.setup();
    driver.rotateDevice(c.turn);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ui::Screen::mainScreen()->interfaceOrientation(),
              ui::InterfaceOrientation::LandscapeRight);
  }
}

TEST(DeviceRotationTest, TheApplicationDelegateLimitsEveryWindow) {
  registerDelegate();
  auto app = ui::Application::sharedApplication();
  app->launch("TestAppDelegate", Json::object());
  // The delegate allows portrait only. Although the controller allows landscape, turning the
  // device logs nothing and the status bar stays portrait.
  std::dynamic_pointer_cast<TestAppDelegate>(app->delegate())->orientations =
      ui::kInterfaceOrientationMaskPortrait;
  Log log;
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(std::make_shared<Turning>(log));
  window->makeKeyAndVisible();
  ui::Driver().rotateDevice(ui::DeviceOrientation::LandscapeRight);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(app->statusBarOrientation(), ui::InterfaceOrientation::Portrait);
}

class StatusBarOwner : public ui::ViewController {
 public:
  // Status-bar answers come from the hidden field, with a fixed light style and slide animation.
  bool prefersStatusBarHidden() const override { return hidden; }
  ui::StatusBarStyle preferredStatusBarStyle() const override {
    return ui::StatusBarStyle::LightContent;
  }
  ui::StatusBarAnimation preferredStatusBarUpdateAnimation() const override {
    return ui::StatusBarAnimation::Slide;
  }
  bool hidden = false;
};

TEST(ApplicationTest, TheVisibleControllerOwnsTheStatusBar) {
  auto app = ui::Application::sharedApplication();
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<StatusBarOwner>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  EXPECT_FALSE(app->isStatusBarHidden());
  EXPECT_EQ(app->statusBarStyle(), ui::StatusBarStyle::LightContent);
  // A shown status bar is 375 by 44 at the top.
  EXPECT_EQ(app->statusBarFrame(), (cg::Rect{{0, 0}, {375, 44}}));
  // While controllers own the status bar, the application's setter is ignored.
  app->setStatusBarHidden(true, ui::StatusBarAnimation::Fade);
  EXPECT_FALSE(app->isStatusBarHidden()) << "the application's own setter changes nothing";
  root->hidden = true;
  // After the update request the bar reads hidden, with the controller's Slide animation and an
  // empty frame.
  root->setNeedsStatusBarAppearanceUpdate();
  EXPECT_TRUE(app->isStatusBarHidden());
  EXPECT_EQ(app->lastStatusBarAnimation(), ui::StatusBarAnimation::Slide);
  EXPECT_EQ(app->statusBarFrame(), cg::Rect{});
  // Without controller-based appearance the application's own value is read, and the earlier
  // ignored call did not set it.
  app->setViewControllerBasedStatusBarAppearance(false);
  EXPECT_FALSE(app->isStatusBarHidden()) << "the application's own value now";
  app->setStatusBarHidden(true, ui::StatusBarAnimation::Fade);
  EXPECT_TRUE(app->isStatusBarHidden());
  EXPECT_EQ(app->lastStatusBarAnimation(), ui::StatusBarAnimation::Fade);
}

TEST(DeviceProfileTest, JsonOverridesOnlyWhatItNames) {
  // Only keys present are taken. Width 414 replaces the default while the height stays 812, and
  // the portrait insets get top 20 with left, bottom and right all 0. Landscape insets keep their
  // defaults, and name 7, not a string, is ignored.
  auto profile = ui::DeviceProfile::fromJson(Json::parse(R"({
    "screen": {"width": 414, "scale": 2},
    "idiom": "pad",
    "systemVersion": "12.4",
    "safeAreaInsets": {"portrait": {"top": 20, "bottom": 0}},
    "interfaceStyle": "dark",
    "name": 7
  })"));
  EXPECT_EQ(profile.screenSize, (cg::Size{414, 812}));
  EXPECT_EQ(profile.scale, 2);
  EXPECT_EQ(profile.idiom, ui::UserInterfaceIdiom::Pad);
  // System version "12.4" gives a major version of 12.
  EXPECT_EQ(profile.majorSystemVersion(), 12);
  EXPECT_EQ(profile.safeAreaInsets(ui::InterfaceOrientation::Portrait),
            (ui::EdgeInsets{20, 0, 0, 0}));
  EXPECT_EQ(profile.safeAreaInsets(ui::InterfaceOrientation::LandscapeLeft),
            (ui::EdgeInsets{0, 44, 21, 44}));
  EXPECT_EQ(profile.interfaceStyle, ui::UserInterfaceStyle::Dark);
  EXPECT_EQ(profile.name, "iPad") << "a value of the wrong kind is ignored: a pad's own name stays";
  EXPECT_EQ(profile.model, "iPad");
  // Installing the profile changes the main screen's size and its trait collection's interface
  // style, and sets the device's system version string.
  ui::Device::currentDevice()->setProfile(profile);
  EXPECT_EQ(ui::Screen::mainScreen()->bounds().size, (cg::Size{414, 812}));
  EXPECT_EQ(ui::Screen::mainScreen()->traitCollection().userInterfaceStyle,
            ui::UserInterfaceStyle::Dark);
  EXPECT_EQ(ui::Device::currentDevice()->systemVersion(), "12.4");
  // Before 13 an automatic presentation is full screen.
  ui::ViewController controller;
  EXPECT_EQ(controller.effectivePresentationStyle(), ui::ModalPresentationStyle::FullScreen);
}

}  // namespace
