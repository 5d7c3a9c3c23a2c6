/*
 * Drives the app shell through ui::Application, launching it with AppDelegate and checking what
 * the delegate, its controllers and the SLXCore engine show afterwards. The fixture registers the
 * app's classes and takes the shared application before each test. Most tests launch, then run
 * dispatch::MainLoopDriver::drain, because the engine only starts on a later turn of the main
 * loop. The tests cover the order of launch steps, a launch against an engine that already exists,
 * settings read from Info.plist, the window and controller tree, the forwarding of system events
 * with their codes and payloads, termination, and the playground toast.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/AppDelegate.h"
#include "app/Registration.h"
#include "app/ViewController.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/objc/String.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/CoreSettings.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/WebEngine.h"

namespace {

// Fixture shared by every test. registerClasses runs before sharedApplication is taken, and launch
// names the delegate class only by the string AppDelegate.
class AppShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::registerClasses();
    application_ = ui::Application::sharedApplication();
  }

  // Returns what the application's launch answers; tests that ignore it only need the shell to be
  // built.
  bool launch(const Json& options = Json::object()) {
    return application_->launch("AppDelegate", options);
  }
  std::shared_ptr<AppDelegate> delegate() const {
    return std::dynamic_pointer_cast<AppDelegate>(application_->delegate());
  }
  // The page host controller, reached through the delegate's h5ViewContoller.
  std::shared_ptr<ViewController> host() const { return delegate()->h5ViewContoller(); }
  std::shared_ptr<SLXCore> core() const { return SLXCore::Instance(); }
  // Both read SLXCore's record of every system event it received, in the order they arrived.
  const SLXCore::ReceivedSysEvent& lastEvent() const { return core()->receivedSysEvents().back(); }
  std::size_t eventCount() const { return core()->receivedSysEvents().size(); }

  std::shared_ptr<ui::Application> application_;
};

// Checks the order inside launch. The wxDebugModeopenHub observer samples the state when that
// notification is posted, and start is only queued, so it runs on the drain below.
TEST_F(AppShellTest, LaunchStartsTheEngineFirstAndAnswersItsAnswer) {
  std::vector<std::string> seen;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      "wxDebugModeopenHub", [&](const ns::Notification&) {
        // Posted last: the window is up and the engine not started yet.
        auto d = delegate();
        seen.push_back(d && d->window() && d->window()->isKeyWindow() ? "key" : "not key");
        seen.push_back(core() && !core()->isStarted() ? "engine waiting" : "engine started");
      });
  // The options given to launch are expected to reach the engine unchanged as its launchOptions.
  EXPECT_TRUE(launch(Json{{"UIApplicationLaunchOptionsURLKey", "omvi://launch"}}));
  // The observer captures `seen` by reference, so it is removed right after launch, before `seen`
  // goes out of scope.
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(seen, (std::vector<std::string>{"key", "engine waiting"}));

  ASSERT_TRUE(core());
  EXPECT_EQ(core()->launchOptions(), (Json{{"UIApplicationLaunchOptionsURLKey", "omvi://launch"}}));
  EXPECT_EQ(core()->runMode(), 0);
  EXPECT_EQ(core()->delegate(), std::static_pointer_cast<SLXCoreDelegate>(delegate()));
  // start waits for the next turn of the main loop.
  EXPECT_FALSE(core()->isStarted());
  // One drain runs the queued start; after it, an active app exists.
  dispatch::MainLoopDriver::drain();
  EXPECT_TRUE(core()->isStarted());
  EXPECT_TRUE(core()->appManager()->activeApp());
}

// When an engine is made before launch, launch answers false, while the window is still created.
TEST_F(AppShellTest, LaunchAnswersNoWhenTheEngineRefuses) {
  ASSERT_TRUE(SLXCore::initEngineWihtOptions(Json::object(), 0, {}));
  EXPECT_FALSE(launch());
  // The shell is built all the same.
  EXPECT_TRUE(delegate()->window());
}

// Writes Info.plist into App.app under the home directory before launch. The engine's fullScreen
// setting, and the host's full screen and hidden status bar, must all follow it.
TEST_F(AppShellTest, TheControllerIsMadeAfterTheEngine) {
  // A status bar hidden by the app's settings can only reach the controller from the engine.
  auto info = ns::homeDirectory() / "App.app" / "Info.plist";
  std::filesystem::create_directories(info.parent_path());
  ASSERT_TRUE(ns::PropertyList::writeFile(Json{{"UIStatusBarHidden", true}}, info,
                                          ns::PropertyList::Format::kXml)
                  .ok());
  launch();
  EXPECT_TRUE(core()->settings()->fullScreen());
  EXPECT_TRUE(host()->isFullScreen());
  EXPECT_TRUE(host()->getStatusBarHidden());
}

// Checks the tree of window, navigation controller and host, with the window as large as the main
// screen and key. It also checks that the runtime got the host's view as its container and the
// host as its presenter.
TEST_F(AppShellTest, TheWindowHoldsThePageHostInANavigationController) {
  launch();
  auto d = delegate();
  ASSERT_TRUE(d->window());
  EXPECT_EQ(d->window()->bounds(), ui::Screen::mainScreen()->bounds());
  EXPECT_EQ(d->window()->rootViewController(), d->rootViewController());
  ASSERT_EQ(d->rootViewController()->viewControllers().size(), 1u);
  EXPECT_EQ(d->rootViewController()->viewControllers()[0], d->h5ViewContoller());
  EXPECT_EQ(application_->keyWindow(), d->window());
  // viewDidLoad handed the runtime its container and presenter.
  EXPECT_TRUE(d->rootViewController()->isNavigationBarHidden());
  EXPECT_TRUE(host()->showLoadingView());
  EXPECT_FALSE(host()->automaticallyAdjustsScrollViewInsets());
  EXPECT_EQ(host()->view()->backgroundColor(), ui::Color::whiteColor());
  EXPECT_EQ(core()->containerView(), host()->view());
  EXPECT_EQ(core()->persentViewController(), std::static_pointer_cast<ui::ViewController>(host()));
  ASSERT_TRUE(core()->loadingPage());
  // Pumps until the loading page is gone; only then is the active app's window view expected
  // inside the host's view.
  dispatch::MainLoopDriver::pumpUntil([&] { return !core()->loadingPage(); });
  EXPECT_FALSE(core()->loadingPage());
  auto app = core()->appManager()->activeApp();
  EXPECT_EQ(app->appWindow()->view()->rawSuperview(), host()->view().get());
}

// Each row triggers one application event and lists the engine event codes expected, in order.
// Background and foreground each produce two codes.
TEST_F(AppShellTest, EverySystemEventReachesTheEngineWithItsCode) {
  launch();
  dispatch::MainLoopDriver::drain();
  // A reference to the engine's own list, so it grows as rows act. Counting from `before` in each
  // row ignores the launch events already in it.
  auto& events = core()->receivedSysEvents();

  struct Row {
    const char* name;
    std::function<void()> act;
    std::vector<int> codes;  // what the engine hears, in order
  };
  // Filled by the callbacks and checked after the table, since several events answer through a
  // handler.
  bool fetchAnswered = false;
  ui::BackgroundFetchResult fetchResult = ui::BackgroundFetchResult::Failed;
  bool shortcutAnswer = false;
  bool restored = false;
  bool openAnswer = false;
  bool continueAnswer = false;
  auto notification = std::make_shared<objc::String>("local");
  auto activity = std::make_shared<objc::String>("activity");
  const std::vector<Row> rows = {
      {"resign active", [&] { application_->resignActive(); }, {SLXSysEventResignActive}},
      {"become active", [&] { application_->becomeActive(); }, {SLXSysEventBecomeActive}},
      {"background",
       [&] { application_->enterBackground(); },
       {SLXSysEventResignActive, SLXSysEventEnterBackground}},
      {"foreground",
       [&] { application_->enterForeground(); },
       {SLXSysEventEnterForeground, SLXSysEventBecomeActive}},
      {"open URL",
       [&] {
         openAnswer = application_->openURLFromOutside("omvi://x", Json{{"a", 1}});
       },
       {SLXSysEventOpenURL}},
      {"local notification",
       [&] { application_->receiveLocalNotification(notification); },
       {SLXSysEventLocalNotification}},
      {"remote notification",
       [&] {
         application_->receiveRemoteNotification(Json{{"aps", {{"alert", "hi"}}}},
                                                 [&](ui::BackgroundFetchResult result) {
                                                   fetchAnswered = true;
                                                   fetchResult = result;
                                                 });
       },
       {SLXSysEventRemoteNotification}},
      {"device token",
       [&] {
         application_->setRemoteNotificationToken(ns::Data{1, 2, 3});
         application_->registerForRemoteNotifications();
         // Drains inside the row so that anything queued by registration runs before the row's
         // count is checked.
         dispatch::MainLoopDriver::drain();
       },
       {SLXSysEventRevDeviceToken}},
      {"registration failure",
       [&] {
         application_->setRemoteNotificationRegistrationError(ns::Error("push", 3010));
         application_->registerForRemoteNotifications();
         dispatch::MainLoopDriver::drain();
       },
       {SLXSysEventRegRemoteNotificationsError}},
      {"memory warning",
       [&] { application_->receiveMemoryWarning(); },
       {SLXSysEventReceiveMemoryWarning}},
      {"shortcut",
       [&] {
         application_->performShortcutItem({"scan", "Scan"}, [&](bool ok) { shortcutAnswer = ok; });
       },
       {SLXSysEventShortcutItem}},
      {"user activity",
       [&] {
         continueAnswer = application_->continueUserActivity(
             activity, [&](const std::vector<objc::Id>& objects) { restored = objects.empty(); });
       },
       {SLXSysEventContinueUserActivity}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = events.size();
    row.act();
    // The ASSERT stops the loop at the first row with a wrong count, so later indexes never read
    // past the list.
    ASSERT_EQ(events.size(), before + row.codes.size());
    for (std::size_t i = 0; i < row.codes.size(); ++i) {
      EXPECT_EQ(events[before + i].event, row.codes[i]);
      // The controller's memory warning goes to the engine instance; the rest to the class.
      EXPECT_EQ(events[before + i].viaClassMethod, row.codes[i] != SLXSysEventReceiveMemoryWarning);
    }
  }
  // Searches from the newest event, so each check sees the latest event with its code. An absent
  // code throws and fails the test.
  auto find = [&](int code) -> const SLXCore::ReceivedSysEvent& {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->event == code) return *it;
    }
    throw std::logic_error("event not found");
  };
  EXPECT_TRUE(openAnswer);
  // The URL and its options arrive together as a two-element JSON array.
  EXPECT_EQ(std::any_cast<Json>(find(SLXSysEventOpenURL).object), (Json{"omvi://x", {{"a", 1}}}));
  EXPECT_EQ(std::any_cast<objc::Id>(find(SLXSysEventLocalNotification).object), notification);
  EXPECT_EQ(std::any_cast<Json>(find(SLXSysEventRemoteNotification).object),
            (Json{{"aps", {{"alert", "hi"}}}}));
  EXPECT_TRUE(fetchAnswered);
  // The remote notification's handler was answered with NewData.
  EXPECT_EQ(fetchResult, ui::BackgroundFetchResult::NewData);
  EXPECT_EQ(std::any_cast<ns::Data>(find(SLXSysEventRevDeviceToken).object), (ns::Data{1, 2, 3}));
  EXPECT_EQ(std::any_cast<ns::Error>(find(SLXSysEventRegRemoteNotificationsError).object).code,
            3010);
  // The memory warning carries no object.
  EXPECT_FALSE(find(SLXSysEventReceiveMemoryWarning).object.has_value());
  EXPECT_EQ(std::any_cast<ui::ApplicationShortcutItem>(find(SLXSysEventShortcutItem).object).type,
            "scan");
  EXPECT_TRUE(shortcutAnswer);
  EXPECT_EQ(std::any_cast<objc::Id>(find(SLXSysEventContinueUserActivity).object), activity);
  EXPECT_TRUE(continueAnswer);
  // The restoration handler was called with an empty list.
  EXPECT_TRUE(restored);
}

// After destoryEngine, both calls still answer true.
TEST_F(AppShellTest, OpenURLAndUserActivityAnswerYesWithoutAnEngine) {
  launch();
  dispatch::MainLoopDriver::drain();
  SLXCore::destoryEngine();
  EXPECT_TRUE(application_->openURLFromOutside("omvi://x", Json::object()));
  EXPECT_TRUE(application_->continueUserActivity(std::make_shared<objc::String>("a"),
                                                 [](const std::vector<objc::Id>&) {}));
}

// Calls the delegate's fetch-completion form directly, then counts every remote-notification
// event, those from launch included. It expects exactly one event and one handler call.
TEST_F(AppShellTest, TheFetchFormPassesThePayloadOnce) {
  launch();
  dispatch::MainLoopDriver::drain();
  int handlerCalls = 0;
  delegate()->application_didReceiveRemoteNotification_fetchCompletionHandler(
      *application_, Json{{"n", 1}}, [&](ui::BackgroundFetchResult result) {
        ++handlerCalls;
        EXPECT_EQ(result, ui::BackgroundFetchResult::NewData);
      });
  int remote = 0;
  for (const auto& e : core()->receivedSysEvents())
    remote += e.event == SLXSysEventRemoteNotification;
  EXPECT_EQ(remote, 1);
  EXPECT_EQ(handlerCalls, 1);
}

// After terminate, no engine instance is left.
TEST_F(AppShellTest, TerminationDestroysTheEngine) {
  launch();
  dispatch::MainLoopDriver::drain();
  ASSERT_TRUE(core());
  application_->terminate();
  EXPECT_EQ(SLXCore::Instance(), nullptr);
}

// For each app id, the engine is made first with sync debug on, and the first app's info is
// replaced by one with that id and the default's other fields. After launch, the matching toast
// text must be in the view tree.
TEST_F(AppShellTest, ADebuggingPlaygroundSaysSoInAToast) {
  struct Case {
    const char* appID;
    const char* text;
  };
  const Case cases[] = {
      {"Forgewell", "The current application is running on the re-signed playground."},
      {"omviapp",
       "The current application is running in the custom debugging playground. Please do not "
       "check the custom debugging playground when you package the official version."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appID);
    ASSERT_TRUE(SLXCore::initEngineWihtOptions(Json::object(), 0, {}));
    SLXCore::Instance()->settings()->setSyncDebug(true);
    auto info = omvi::core::CoreAppInfo::defaultAppInfo();
    SLXCore::Instance()->appManager()->setFirstAppInfo(std::make_shared<omvi::core::CoreAppInfo>(
        c.appID, info->name(), info->wwwPath(), info->documentPath(), info->launchPath()));
    launch();
    // On failure, the whole view tree is printed to show what was there.
    EXPECT_TRUE(ui::Driver().findByText(c.text)) << ui::Driver().dumpViewTree();
    // Terminates, then clears the shared application and takes it again, so the next case launches
    // on the application sharedApplication gives then.
    application_->terminate();
    ui::Application::setSharedApplication(nullptr);
    application_ = ui::Application::sharedApplication();
  }
}

// A default launch, with no engine made beforehand, shows no playground toast.
TEST_F(AppShellTest, NoToastOutsideAPlayground) {
  launch();
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(
      ui::Driver().findByText("The current application is running on the re-signed playground."),
      nullptr);
}

}  // namespace
