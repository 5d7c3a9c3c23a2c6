/*
 * Connects the app's lifecycle callbacks to the SLXCore engine. At launch, the engine is
 * initialised with this object as a weak delegate. The window is then built around a navigation
 * controller that holds the ViewController, and the engine's start is queued on the main queue.
 * Every later system callback is forwarded to SLXCore::handleSysEvent under its own event
 * constant, and any completion handler is answered straight after forwarding. The engine's
 * status-bar and screen requests go to the held ViewController, with a fixed answer while it is
 * null.
 */
#include "app/AppDelegate.h"

#include <spdlog/spdlog.h>

#include <string>
#include <utility>

#include "app/ViewController.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "runtime/core/CoreSettings.h"
#include "runtime/core/SLXCore.h"
#include "runtime/kit/Showing.h"

namespace {

// The token's first bytes only: the whole token addresses the device and stays out of logs.
std::string describe(const ns::Data& data) {
  // Each byte becomes two lowercase hex digits, high nibble first. For example, bytes 0xAB 0x01
  // 0x02 0x03 0x04 give "<ab010203…>", and empty data gives "<>".
  static const char* digits = "0123456789abcdef";
  constexpr std::size_t kShown = 4;
  std::string out = "<";
  for (std::size_t i = 0; i < data.size() && i < kShown; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out + (data.size() > kShown ? "…>" : ">");
}

}  // namespace

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

bool AppDelegate::application_didFinishLaunchingWithOptions(ui::Application& application,
                                                            const Json& launchOptions) {
  (void)application;
  // shared_from_this needs this object to be owned by a shared_ptr before launch. The engine gets
  // only a weak reference, so it never keeps the delegate alive.
  std::weak_ptr<SLXCoreDelegate> delegate =
      std::static_pointer_cast<AppDelegate>(shared_from_this());
  // The engine's answer is kept and returned at the end; the window is built whether or not it
  // succeeded.
  const bool result = SLXCore::initEngineWihtOptions(launchOptions, 0, delegate);
  window_ = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
  h5ViewContoller_ = ViewController::create();
  rootViewController_ = std::make_shared<ui::NavigationController>(h5ViewContoller_);
  // This only posts the start. The engine starts on a later main-loop turn, after the window below
  // is visible and this method has returned.
  startMainApp();
  window_->setRootViewController(rootViewController_);
  window_->makeKeyAndVisible();
  showWXdebugHud();
  return result;
}

void AppDelegate::startMainApp() {
  // Instance can be null by the time the block runs (for example, after destoryEngine), so the
  // start is skipped then.
  dispatch::MainQueue::shared()->async([] {
    if (auto core = SLXCore::Instance()) core->start();
  });
}

void AppDelegate::showWXdebugHud() {
  ns::NotificationCenter::defaultCenter().post("wxDebugModeopenHub");
}

void AppDelegate::applicationDidEnterBackground(ui::Application&) {
  SLXCore::handleSysEvent(SLXSysEventEnterBackground);
}

void AppDelegate::applicationWillEnterForeground(ui::Application&) {
  SLXCore::handleSysEvent(SLXSysEventEnterForeground);
}

void AppDelegate::applicationWillResignActive(ui::Application&) {
  SLXCore::handleSysEvent(SLXSysEventResignActive);
}

void AppDelegate::applicationDidBecomeActive(ui::Application&) {
  SLXCore::handleSysEvent(SLXSysEventBecomeActive);
}

void AppDelegate::applicationWillTerminate(ui::Application&) { SLXCore::destoryEngine(); }

bool AppDelegate::application_openURL_options(ui::Application&, const std::string& url,
                                              const Json& options) {
  // The payload is always a two-element array: the URL, then the options or an empty object when
  // they are not an object.
  SLXCore::handleSysEvent(SLXSysEventOpenURL,
                          Json::array({url, options.is_object() ? options : Json::object()}));
  return true;
}

void AppDelegate::application_didReceiveLocalNotification(ui::Application&,
                                                          const objc::Id& notification) {
  SLXCore::handleSysEvent(SLXSysEventLocalNotification, notification);
}

void AppDelegate::application_didReceiveRemoteNotification(ui::Application&, const Json& userInfo) {
  SLXCore::handleSysEvent(SLXSysEventRemoteNotification, userInfo);
}

void AppDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler(
    ui::Application& application, const Json& userInfo,
    ns::OnceFunction<void(ui::BackgroundFetchResult)> completionHandler) {
  application_didReceiveRemoteNotification(application, userInfo);
  // The OnceFunction is moved out as it is called. NewData is reported whatever the engine did
  // with the message.
  if (completionHandler) std::move(completionHandler)(ui::BackgroundFetchResult::NewData);
}

void AppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(
    ui::Application&, const ns::Data& deviceToken) {
  spdlog::info("application--didRegisterForRemoteNotificationsWithDeviceToken[{}]",
               describe(deviceToken));
  SLXCore::handleSysEvent(SLXSysEventRevDeviceToken, deviceToken);
}

void AppDelegate::application_didFailToRegisterForRemoteNotificationsWithError(
    ui::Application&, const ns::Error& error) {
  spdlog::info("application--didFailToRegisterForRemoteNotificationsWithError[{}]",
               error.description());
  SLXCore::handleSysEvent(SLXSysEventRegRemoteNotificationsError, error);
}

void AppDelegate::application_performActionForShortcutItem_completionHandler(
    ui::Application&, const ui::ApplicationShortcutItem& item,
    ns::OnceFunction<void(bool)> completionHandler) {
  SLXCore::handleSysEvent(SLXSysEventShortcutItem, item);
  // The shortcut is always reported as handled, once the engine has been told.
  if (completionHandler) std::move(completionHandler)(true);
}

bool AppDelegate::application_continueUserActivity_restorationHandler(
    ui::Application&, const objc::Id& userActivity,
    std::function<void(const std::vector<objc::Id>&)> restorationHandler) {
  SLXCore::handleSysEvent(SLXSysEventContinueUserActivity, userActivity);
  // An empty list of objects to restore is passed, and the activity is always reported as
  // continued.
  if (restorationHandler) restorationHandler({});
  return true;
}

std::optional<ui::InterfaceOrientationMask>
AppDelegate::application_supportedInterfaceOrientationsForWindow(ui::Application&,
                                                                 ui::Window* window) {
  // The top showing view controller's mask wins when there is a window and a controller is found.
  // Otherwise the engine settings' mask is used, and portrait when there is no engine.
  if (window) {
    if (auto top = omvi::kit::Showing::qn_findCurrentShowingViewController()) {
      return top->supportedInterfaceOrientations();
    }
  }
  auto core = SLXCore::Instance();
  return core ? core->settings()->supportedInterfaceOrientations()
              : ui::kInterfaceOrientationMaskPortrait;
}

bool AppDelegate::getStatusBarHidden() {
  // Before launch creates the page host, the answers are false and Default, and the setters do
  // nothing.
  return h5ViewContoller_ ? h5ViewContoller_->getStatusBarHidden() : false;
}

void AppDelegate::setStatusBarHidden(bool hidden) {
  if (h5ViewContoller_) h5ViewContoller_->setStatusBarHidden(hidden);
}

ui::StatusBarStyle AppDelegate::getStatusBarStyle() {
  return h5ViewContoller_ ? h5ViewContoller_->getStatusBarStyle() : ui::StatusBarStyle::Default;
}

void AppDelegate::setStatusBarStyle(ui::StatusBarStyle style) {
  if (h5ViewContoller_) h5ViewContoller_->setStatusBarStyle(style);
}

void AppDelegate::setHomeIndicatorAutoHidden(bool hidden) {
  if (h5ViewContoller_) h5ViewContoller_->setHomeIndicatorAutoHidden(hidden);
}

void AppDelegate::wantsFullScreen(bool fullScreen) {
  if (h5ViewContoller_) h5ViewContoller_->wantsFullScreen(fullScreen);
}
