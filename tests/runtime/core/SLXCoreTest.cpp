/*
 * Checks the SLXCore engine. There is one instance at a time, and start opens the first app's
 * launch page inside the container view. A loading page covers the container until the launch page
 * loads. System events become notifications, page scripts and recorded events. The file also
 * covers the background and main-thread runners, status bar requests passed to a delegate,
 * settings read from the info dictionary, and view controllers presented over the page host.
 * Building a PluginHarness leaves an engine with a first app and page in place. Tests that start
 * the engine themselves call destoryEngine, and the first test expects no engine at its start.
 */
#include "runtime/core/SLXCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/objc/String.h"
#include "platform/uikit/ApplicationDelegate.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/CoreSettings.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXCoreDelegate.h"
#include "testing/PluginHarness.h"

namespace {

using omvi::testing::PluginHarness;

// Records every notification posted under the given names while it lives.
struct Heard {
  std::vector<ns::Notification> notifications;
  std::vector<ns::NotificationCenter::Token> tokens;

  explicit Heard(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      tokens.push_back(ns::NotificationCenter::defaultCenter().addObserver(
          name, [this](const ns::Notification& n) { notifications.push_back(n); }));
    }
  }
  // Removes the observers, whose lambdas capture this, so no later post writes into a destroyed
  // Heard.
  ~Heard() {
    for (auto token : tokens) ns::NotificationCenter::defaultCenter().removeObserver(token);
  }
};

TEST(SLXCoreTest, OneEngineAtATime) {
  EXPECT_EQ(SLXCore::Instance(), nullptr);
  // With no engine, events are refused.
  EXPECT_FALSE(SLXCore::handleSysEvent(SLXSysEventEnterBackground));
  EXPECT_TRUE(SLXCore::initEngineWihtOptions(Json{{"k", 1}}, 0, {}));
  auto core = SLXCore::Instance();
  ASSERT_NE(core, nullptr);
  // A second init fails and leaves the first instance and its launch options in place.
  EXPECT_FALSE(SLXCore::initEngineWihtOptions(Json::object(), 0, {}));
  EXPECT_EQ(SLXCore::Instance(), core);
  EXPECT_EQ(core->launchOptions(), (Json{{"k", 1}}));
  EXPECT_FALSE(core->isStarted());
  SLXCore::destoryEngine();
  EXPECT_EQ(SLXCore::Instance(), nullptr);
}

TEST(SLXCoreTest, StartOpensTheFirstAppAtItsLaunchPage) {
  auto www = omvi::core::CoreAppInfo::defaultAppInfo()->wwwPath();
  std::filesystem::create_directories(www);
  // The expected title "Hello page" shows that the surrounding spaces are trimmed.
  std::ofstream(www + "/index.html") << "<html><head><title> Hello page </title></head></html>";
  PluginHarness harness;
  auto app = harness.app();
  ASSERT_TRUE(app);
  EXPECT_EQ(app, SLXCore::Instance()->appManager()->getFirstApp());
  auto page = harness.page();
  ASSERT_TRUE(page);
  // The launch page takes the app's id as its frame id.
  EXPECT_EQ(page->frameID(), app->appInfo()->appID());
  EXPECT_EQ(page->kind(), SLXCoreAppFrame::kKindLaunch);
  EXPECT_TRUE(page->isLoaded());
  EXPECT_EQ(page->webEngine()->title(), "Hello page");
  EXPECT_EQ(page->currenLocationHref(),
            ns::Url::fileUrlWithPath(www + "/index.html", false).absoluteString());
  // The base URL is the www folder as a directory URL, ending in a slash.
  EXPECT_EQ(page->baseURL(), ns::Url::fileUrlWithPath(www + "/", true).absoluteString());
  // The pages sit in the container view the shell handed over.
  EXPECT_EQ(app->appWindow()->view()->rawSuperview(), harness.hostController()->view().get());
  EXPECT_EQ(page->view()->rawSuperview(), app->appWindow()->view().get());
}

TEST(SLXCoreTest, AMissingLaunchPageFailsToLoad) {
  // No index.html is written here, so the launch page fails to load and posts one notification
  // with the page as its object.
  Heard heard({SLXCoreAppFrameLoadFailedNotificationKey});
  PluginHarness harness;
  EXPECT_FALSE(harness.page()->isLoaded());
  ASSERT_EQ(heard.notifications.size(), 1u);
  EXPECT_EQ(heard.notifications[0].object.get(), static_cast<void*>(harness.page().get()));
}

TEST(SLXCoreTest, TheLoadingPageCoversTheContainerUntilTheLaunchPageLoads) {
  auto www = omvi::core::CoreAppInfo::defaultAppInfo()->wwwPath();
  std::filesystem::create_directories(www);
  std::ofstream(www + "/index.html") << "<title>x</title>";
  ASSERT_TRUE(SLXCore::initEngineWihtOptions(Json::object(), 0, {}));
  auto core = SLXCore::Instance();
  auto container = std::make_shared<ui::View>(cg::Rect::make(0, 0, 100, 200));
  // The loading page goes into the container before start.
  core->setContainerView(container);
  core->showLoadingPage();
  ASSERT_TRUE(core->loadingPage());
  EXPECT_EQ(core->loadingPage()->rawSuperview(), container.get());
  core->start();
  auto windowView = core->appManager()->activeApp()->appWindow()->view();
  // Below the loading page until the page has loaded.
  ASSERT_EQ(container->subviews().size(), 2u);
  EXPECT_EQ(container->subviews()[0], windowView);
  EXPECT_EQ(windowView->frame(), container->bounds());
  // Running the main loop lets the launch page load, which removes the loading page.
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(core->loadingPage(), nullptr);
  ASSERT_EQ(container->subviews().size(), 1u);
  // Asked again after the launch page loaded: nothing to cover.
  core->showLoadingPage();
  EXPECT_EQ(core->loadingPage(), nullptr);
  SLXCore::destoryEngine();
  // Destroying the engine takes its views out of the container.
  EXPECT_TRUE(container->subviews().empty());
}

TEST(SLXCoreTest, PushEventsBecomeRuntimeNotifications) {
  PluginHarness harness;
  Heard heard({SLXCoreAppDidRevLocalNotificationKey, SLXCoreAppDidRevApnsKey, SLXCoreRevDeviceToken,
               SLXCoreRegRemoteNotificationsError});
  auto notification = std::make_shared<objc::String>("local");
  EXPECT_TRUE(SLXCore::handleSysEvent(SLXSysEventLocalNotification, objc::Id(notification)));
  EXPECT_TRUE(
      SLXCore::handleSysEvent(SLXSysEventRemoteNotification, Json{{"aps", {{"alert", "hi"}}}}));
  // The token bytes 00 ab 10 appear in userInfo as the lowercase hex string "00ab10", and the
  // engine keeps them as deviceToken.
  EXPECT_TRUE(SLXCore::handleSysEvent(SLXSysEventRevDeviceToken, ns::Data{0x00, 0xab, 0x10}));
  EXPECT_TRUE(SLXCore::handleSysEvent(
      SLXSysEventRegRemoteNotificationsError,
      ns::Error("push", 3010, Json{{"NSLocalizedDescription", "no entitlement"}})));
  ASSERT_EQ(heard.notifications.size(), 4u);
  EXPECT_EQ(heard.notifications[0].name, SLXCoreAppDidRevLocalNotificationKey);
  EXPECT_EQ(heard.notifications[0].object.get(), static_cast<void*>(notification.get()));
  EXPECT_EQ(heard.notifications[1].name, SLXCoreAppDidRevApnsKey);
  EXPECT_EQ(*std::static_pointer_cast<Json>(heard.notifications[1].object),
            (Json{{"aps", {{"alert", "hi"}}}}));
  EXPECT_EQ(heard.notifications[2].name, SLXCoreRevDeviceToken);
  EXPECT_EQ(heard.notifications[2].userInfo["token"], "00ab10");
  EXPECT_EQ(*std::static_pointer_cast<ns::Data>(heard.notifications[2].object),
            (ns::Data{0x00, 0xab, 0x10}));
  EXPECT_EQ(SLXCore::Instance()->deviceToken(), (ns::Data{0x00, 0xab, 0x10}));
  EXPECT_EQ(heard.notifications[3].name, SLXCoreRegRemoteNotificationsError);
  EXPECT_EQ(std::static_pointer_cast<ns::Error>(heard.notifications[3].object)->code, 3010);
  EXPECT_EQ(heard.notifications[3].userInfo["message"], "no entitlement");
}

TEST(SLXCoreTest, LifeCycleEventsReachThePage) {
  PluginHarness harness;
  SLXCore::handleSysEvent(SLXSysEventEnterBackground);
  SLXCore::handleSysEvent(SLXSysEventEnterForeground);
  // The two-element array becomes the event's url and options fields in the script.
  SLXCore::handleSysEvent(SLXSysEventOpenURL, Json{"omvi://open?x=1", {{"source", "mail"}}});
  auto scripts = harness.evaluatedScripts();
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], R"(omvi.bridge.fireEvent("pause"))");
  EXPECT_EQ(scripts[1], R"(omvi.bridge.fireEvent("resume"))");
  EXPECT_EQ(
      scripts[2],
      R"(omvi.bridge.fireEvent("newintent", {"url":"omvi://open?x=1","options":{"source":"mail"}}))");
}

TEST(SLXCoreTest, RecordsEveryEventAndHowItCame) {
  PluginHarness harness;
  auto core = SLXCore::Instance();
  EXPECT_TRUE(SLXCore::handleSysEvent(SLXSysEventResignActive));
  // Rotation with 4 leaves statusBarOrientation at LandscapeLeft, as checked below.
  EXPECT_TRUE(core->instanceHandleSysEvent(SLXSysEventRotation, 4L));
  EXPECT_TRUE(core->instanceHandleSysEvent(SLXSysEventFullScreen, 1L));
  EXPECT_TRUE(SLXCore::handleSysEvent(SLXSysEventShortcutItem,
                                      ui::ApplicationShortcutItem{"scan", "Scan"}));
  // An unknown event number is refused and not recorded, which is why six calls leave five
  // entries.
  EXPECT_FALSE(core->instanceHandleSysEvent(99));
  const auto& events = core->receivedSysEvents();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].event, SLXSysEventResignActive);
  EXPECT_TRUE(events[0].viaClassMethod);
  EXPECT_EQ(events[1].event, SLXSysEventRotation);
  EXPECT_FALSE(events[1].viaClassMethod);
  EXPECT_EQ(std::any_cast<long>(events[1].object), 4L);
  EXPECT_EQ(core->statusBarOrientation(), ui::InterfaceOrientation::LandscapeLeft);
  EXPECT_EQ(std::any_cast<ui::ApplicationShortcutItem>(events[3].object).type, "scan");
}

TEST(SLXCoreTest, BackgroundRunnerKeepsOrderAndMainRunnersRunOnTheMainThread) {
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> offMain{0};
  for (int i = 0; i < 50; ++i) {
    // The 50 tasks are expected to run off the main thread and in the order they were queued.
    SLXCore::runInBackgroud([&, i] {
      if (!dispatch::isMainThread()) ++offMain;
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
  }
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] {
    std::lock_guard lock(mutex);
    return order.size() == 50;
  }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(offMain, 50);

  bool ranInline = false;
  // Called from the main thread, this runs inline before returning.
  SLXCore::syncRunInMainThread([&] { ranInline = dispatch::isMainThread(); });
  EXPECT_TRUE(ranInline);

  std::atomic<bool> concurrentRan{false};
  std::atomic<bool> mainRan{false};
  SLXCore::runInBackgroudConcurrent([&] {
    bool onMain = false;
    // Called from a concurrent background task, the block still runs on the main thread, which the
    // pumping below serves.
    SLXCore::syncRunInMainThread([&] { onMain = dispatch::isMainThread(); });
    concurrentRan = onMain;
  });
  SLXCore::runInMainThread([&] { mainRan = dispatch::isMainThread(); });
  // A main-thread task is only queued, even from the main thread; it runs when the loop is pumped.
  EXPECT_FALSE(mainRan);
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return concurrentRan && mainRan; }));
}

class RecordingDelegate : public SLXCoreDelegate {
 public:
  // isFullScreen is read back through the delegate, so once the delegate is freed it reports
  // false.
  bool getStatusBarHidden() override { return fullScreen; }
  void wantsFullScreen(bool value) override { fullScreen = value; }
  ui::StatusBarStyle getStatusBarStyle() override { return style; }
  void setStatusBarStyle(ui::StatusBarStyle value) override { style = value; }
  void setStatusBarHidden(bool value) override { hidden = value; }
  void setHomeIndicatorAutoHidden(bool value) override { homeHidden = value; }

  bool fullScreen = false;
  bool hidden = false;
  bool homeHidden = false;
  ui::StatusBarStyle style = ui::StatusBarStyle::Default;
};

TEST(SLXCoreTest, StatusBarAndFullScreenRequestsGoToTheDelegate) {
  EXPECT_FALSE(SLXCore::isFullScreen());
  auto delegate = std::make_shared<RecordingDelegate>();
  ASSERT_TRUE(SLXCore::initEngineWihtOptions(Json::object(), 0, delegate));
  SLXCore::setFullScreen(true);
  EXPECT_TRUE(delegate->fullScreen);
  EXPECT_TRUE(SLXCore::isFullScreen());
  SLXCore::setStatusBarStyle(ui::StatusBarStyle::LightContent);
  EXPECT_EQ(SLXCore::getStatusBarStyle(), ui::StatusBarStyle::LightContent);
  SLXCore::Instance()->setStatusBarHidden(true);
  SLXCore::Instance()->setHomeIndicatorAutoHidden(true);
  EXPECT_TRUE(delegate->hidden);
  EXPECT_TRUE(delegate->homeHidden);
  // The engine does not keep its delegate alive.
  delegate.reset();
  EXPECT_FALSE(SLXCore::isFullScreen());
  SLXCore::destoryEngine();
}

TEST(SLXCoreTest, SettingsComeFromTheInfoDictionary) {
  // An empty dictionary gives portrait only and no full screen.
  auto defaults = omvi::core::CoreSettings::fromInfoDictionary(Json::object());
  EXPECT_EQ(defaults->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskPortrait);
  EXPECT_TRUE(defaults->supportsOrientation(ui::InterfaceOrientation::Portrait));
  EXPECT_FALSE(defaults->supportsOrientation(ui::InterfaceOrientation::LandscapeLeft));
  EXPECT_FALSE(defaults->fullScreen());
  auto settings = omvi::core::CoreSettings::fromInfoDictionary(
      Json{{"UISupportedInterfaceOrientations",
            {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}},
           {"UIStatusBarHidden", true},
           {"UIStatusBarStyle", "UIStatusBarStyleLightContent"}});
  EXPECT_EQ(settings->supportedInterfaceOrientations(),
            ui::kInterfaceOrientationMaskPortrait | ui::kInterfaceOrientationMaskLandscapeLeft);
  EXPECT_TRUE(settings->supportsOrientation(ui::InterfaceOrientation::LandscapeLeft));
  // UIStatusBarHidden true is read as full screen.
  EXPECT_TRUE(settings->fullScreen());
  EXPECT_EQ(settings->statusBarStyle(), ui::StatusBarStyle::LightContent);
}

TEST(SLXCoreTest, PresentsOverTheTopOfThePageHost) {
  PluginHarness harness;
  auto first = std::make_shared<ui::ViewController>();
  auto second = std::make_shared<ui::ViewController>();
  SLXCore::Instance()->presentViewController(first, false, nullptr);
  harness.drain();
  // A second presentation goes on top of the first one instead of on the host.
  SLXCore::Instance()->presentViewController(second, false, nullptr);
  harness.drain();
  EXPECT_EQ(harness.hostController()->presentedViewController(), first);
  EXPECT_EQ(first->presentedViewController(), second);
  bool dismissed = false;
  // After dismissal the host presents nothing.
  SLXCore::Instance()->dismissViewControllerAnimated(false, [&] { dismissed = true; });
  harness.pumpUntil([&] { return dismissed; });
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(harness.hostController()->presentedViewController(), nullptr);
}

}  // namespace
