#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/objc/Object.h"
#include "platform/uikit/Orientation.h"

namespace ns {
struct Error;
}

namespace ui {

class Application;
class Window;

enum class BackgroundFetchResult { NewData = 0, NoData = 1, Failed = 2 };

// A home-screen quick action.
struct ApplicationShortcutItem {
  std::string type;
  std::string localizedTitle;
};

// What the application tells its delegate. Every method is optional; the defaults do what the
// device does for a delegate that does not implement the method.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;

  virtual bool application_didFinishLaunchingWithOptions(Application& application,
                                                         const Json& launchOptions) {
    (void)application;
    (void)launchOptions;
    return true;
  }
  virtual void applicationDidBecomeActive(Application& application) { (void)application; }
  virtual void applicationWillResignActive(Application& application) { (void)application; }
  virtual void applicationDidEnterBackground(Application& application) { (void)application; }
  virtual void applicationWillEnterForeground(Application& application) { (void)application; }
  virtual void applicationWillTerminate(Application& application) { (void)application; }
  virtual void applicationDidReceiveMemoryWarning(Application& application) { (void)application; }
  // Another app opened a URL of this app; false when it is not handled.
  virtual bool application_openURL_options(Application& application, const std::string& url,
                                           const Json& options) {
    (void)application;
    (void)url;
    (void)options;
    return false;
  }
  virtual void application_didReceiveLocalNotification(Application& application,
                                                       const objc::Id& notification) {
    (void)application;
    (void)notification;
  }
  virtual void application_didReceiveRemoteNotification(Application& application,
                                                        const Json& userInfo) {
    (void)application;
    (void)userInfo;
  }
  // The application calls this form; a delegate that implements only the plain one is told
  // through it and the handler hears "no data".
  virtual void application_didReceiveRemoteNotification_fetchCompletionHandler(
      Application& application, const Json& userInfo,
      ns::OnceFunction<void(BackgroundFetchResult)> completionHandler);
  virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(
      Application& application, const ns::Data& deviceToken) {
    (void)application;
    (void)deviceToken;
  }
  virtual void application_didFailToRegisterForRemoteNotificationsWithError(
      Application& application, const ns::Error& error) {
    (void)application;
    (void)error;
  }
  virtual void application_performActionForShortcutItem_completionHandler(
      Application& application, const ApplicationShortcutItem& item,
      ns::OnceFunction<void(bool)> completionHandler) {
    (void)application;
    (void)item;
    if (completionHandler) std::move(completionHandler)(false);
  }
  virtual bool application_continueUserActivity_restorationHandler(
      Application& application, const objc::Id& userActivity,
      std::function<void(const std::vector<objc::Id>&)> restorationHandler) {
    (void)application;
    (void)userActivity;
    (void)restorationHandler;
    return false;
  }
  // Nothing means the delegate does not answer; the Info.plist orientations apply.
  virtual std::optional<InterfaceOrientationMask>
  application_supportedInterfaceOrientationsForWindow(Application& application, Window* window) {
    (void)application;
    (void)window;
    return std::nullopt;
  }

  // The app's main window, which other code reads through the delegate.
  virtual std::shared_ptr<Window> window() const { return nullptr; }
};

}  // namespace ui
