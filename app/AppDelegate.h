#pragma once

#include <memory>

#include "platform/uikit/ApplicationDelegate.h"
#include "platform/uikit/Responder.h"
#include "runtime/core/SLXCoreDelegate.h"

namespace ui {
class NavigationController;
}

class ViewController;

// The application delegate: starts the page runtime with its first app at launch, builds the
// window with the page host in a navigation controller, and hands every system event to the
// engine. Also the engine's delegate, answering through the page host. Main thread.
class AppDelegate : public ui::Responder, public ui::ApplicationDelegate, public SLXCoreDelegate {
 public:
  AppDelegate();
  ~AppDelegate() override;

  // Set once at launch; kept while the process runs.
  std::shared_ptr<ui::Window> window() const override { return window_; }
  const std::shared_ptr<ui::NavigationController>& rootViewController() const {
    return rootViewController_;
  }
  const std::shared_ptr<ViewController>& h5ViewContoller() const { return h5ViewContoller_; }

  // ui::ApplicationDelegate
  bool application_didFinishLaunchingWithOptions(ui::Application& application,
                                                 const Json& launchOptions) override;
  void applicationDidEnterBackground(ui::Application& application) override;
  void applicationWillEnterForeground(ui::Application& application) override;
  void applicationWillResignActive(ui::Application& application) override;
  void applicationDidBecomeActive(ui::Application& application) override;
  void applicationWillTerminate(ui::Application& application) override;
  bool application_openURL_options(ui::Application& application, const std::string& url,
                                   const Json& options) override;
  void application_didReceiveLocalNotification(ui::Application& application,
                                               const objc::Id& notification) override;
  void application_didReceiveRemoteNotification(ui::Application& application,
                                                const Json& userInfo) override;
  void application_didReceiveRemoteNotification_fetchCompletionHandler(
      ui::Application& application, const Json& userInfo,
      ns::OnceFunction<void(ui::BackgroundFetchResult)> completionHandler) override;
  void application_didRegisterForRemoteNotificationsWithDeviceToken(
      ui::Application& application, const ns::Data& deviceToken) override;
  void application_didFailToRegisterForRemoteNotificationsWithError(
      ui::Application& application, const ns::Error& error) override;
  void application_performActionForShortcutItem_completionHandler(
      ui::Application& application, const ui::ApplicationShortcutItem& item,
      ns::OnceFunction<void(bool)> completionHandler) override;
  bool application_continueUserActivity_restorationHandler(
      ui::Application& application, const objc::Id& userActivity,
      std::function<void(const std::vector<objc::Id>&)> restorationHandler) override;
  std::optional<ui::InterfaceOrientationMask> application_supportedInterfaceOrientationsForWindow(
      ui::Application& application, ui::Window* window) override;

  // SLXCoreDelegate: answered by the page host.
  bool getStatusBarHidden() override;
  void setStatusBarHidden(bool hidden) override;
  ui::StatusBarStyle getStatusBarStyle() override;
  void setStatusBarStyle(ui::StatusBarStyle style) override;
  void setHomeIndicatorAutoHidden(bool hidden) override;
  void wantsFullScreen(bool fullScreen) override;

  // Starts the engine on the next turn of the main loop, after launch has returned.
  void startMainApp();
  // Tells the debugging tools the app is up ("wxDebugModeopenHub").
  void showWXdebugHud();

 private:
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::NavigationController> rootViewController_;
  std::shared_ptr<ViewController> h5ViewContoller_;
};
