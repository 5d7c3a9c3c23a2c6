#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/ApplicationDelegate.h"
#include "platform/uikit/Orientation.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/ViewControllerTypes.h"

namespace dispatch {
class Timer;
}

namespace ui {

class LocalNotification;
class ViewController;
class Window;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
// User-info key of the orientation notifications: the other orientation, as a number.
inline constexpr const char* kApplicationStatusBarOrientationUserInfoKey =
    "UIApplicationStatusBarOrientationUserInfoKey";
inline constexpr const char* kApplicationOpenSettingsURLString = "app-settings:";
// Launch-option keys of an app started by a tapped notification: the remote payload, and a legacy
// local notification as {"alertBody", "alertTitle", "userInfo", "category"?}.
inline constexpr const char* kApplicationLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* kApplicationLaunchOptionsLocalNotificationKey =
    "UIApplicationLaunchOptionsLocalNotificationKey";
// Posted when the badge is set to 0, which clears the app's delivered notifications; the
// notification centre listens.
inline constexpr const char* kApplicationDeliveredNotificationsClearedNotification =
    "UIApplicationDeliveredNotificationsClearedNotification";

// The running application: its delegate and state, its windows, the status bar, URLs, badge and
// remote-notification registration. The system's events (going to the background, a URL, a push
// message, a memory warning, the device turning) arrive through its methods, which the driver
// and hostapp call. One per process. Main thread.
class Application : public Responder {
 public:
  // Seconds the interface takes to rotate.
  static constexpr double kRotationDuration = 0.3;

  // The process's application; a plain one is made on first use when none was launched.
  static std::shared_ptr<Application> sharedApplication();
  static void setSharedApplication(std::shared_ptr<Application> application);

  Application();
  ~Application() override;

  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  // The application keeps its delegate alive.
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Makes the delegate of the class registered under `delegateClassName` in the object registry
  // and launches: didFinishLaunching (its answer is returned), then, on the next turn of the
  // main loop, the application becomes active. False when no such class exists.
  bool launch(const std::string& delegateClassName, const Json& launchOptions);
  // The same with a delegate made by the caller.
  bool launchWithDelegate(std::shared_ptr<ApplicationDelegate> delegate, const Json& launchOptions);

  ApplicationState applicationState() const { return state_; }
  // System events, each with the delegate call and the notification the device sends.
  void resignActive();
  void becomeActive();
  void enterBackground();
  // The app comes back; it becomes active at once unless `thenBecomeActive` is false (a tapped
  // notification is answered in between).
  void enterForeground(bool thenBecomeActive = true);
  void terminate();
  void receiveMemoryWarning();
  bool openURLFromOutside(const std::string& url, const Json& options);
  void receiveRemoteNotification(
      const Json& userInfo, ns::OnceFunction<void(BackgroundFetchResult)> completion = nullptr);
  void receiveLocalNotification(const objc::Id& notification);
  void performShortcutItem(const ApplicationShortcutItem& item,
                           ns::OnceFunction<void(bool)> completion = nullptr);
  bool continueUserActivity(const objc::Id& activity,
                            std::function<void(const std::vector<objc::Id>&)> restoration);

  // Windows shown at least once and still alive, lowest level first (then in order shown).
  std::vector<std::shared_ptr<Window>> windows() const;
  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  // Runs pending layout in every window.
  void layoutWindows();

  // Status bar. With view-controller-based appearance (the default) the visible controllers
  // decide; the application's own setters are recorded but change nothing.
  bool isStatusBarHidden() const;
  void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
  StatusBarStyle statusBarStyle() const;
  void setStatusBarStyle(StatusBarStyle style, bool animated = false);
  // The animation of the last status-bar change.
  StatusBarAnimation lastStatusBarAnimation() const { return lastStatusBarAnimation_; }
  cg::Rect statusBarFrame() const;
  InterfaceOrientation statusBarOrientation() const;
  bool viewControllerBasedStatusBarAppearance() const { return viewControllerBasedStatusBar_; }
  void setViewControllerBasedStatusBarAppearance(bool value) {
    viewControllerBasedStatusBar_ = value;
  }
  // Reads the preferences of the controller that owns the status bar.
  void updateStatusBarAppearance();

  // URLs: every request is recorded; the answer comes from the handler set for the test or run
  // (by default web, phone, mail, message, store and settings URLs can be opened).
  bool canOpenURL(const std::string& url) const;
  void openURL(const std::string& url, const Json& options,
               ns::OnceFunction<void(bool success)> completion = nullptr);
  bool openURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }
  void setCanOpenURLHandler(std::function<bool(const std::string&)> handler) {
    canOpenURLHandler_ = std::move(handler);
  }

  long applicationIconBadgeNumber() const { return badgeNumber_; }
  // 0 also clears the delivered notifications.
  void setApplicationIconBadgeNumber(long number);

  // Legacy local notifications, fired on base::Clock: while active the delegate hears them at
  // once; otherwise they wait in the delivered list until tapped.
  void scheduleLocalNotification(const std::shared_ptr<LocalNotification>& notification);
  void presentLocalNotificationNow(const std::shared_ptr<LocalNotification>& notification);
  const std::vector<std::shared_ptr<LocalNotification>>& scheduledLocalNotifications() const {
    return scheduledLocal_;
  }
  // Those not in the list are cancelled; new ones are scheduled.
  void setScheduledLocalNotifications(std::vector<std::shared_ptr<LocalNotification>> list);
  void cancelAllLocalNotifications() { setScheduledLocalNotifications({}); }
  const std::vector<std::shared_ptr<LocalNotification>>& deliveredLocalNotifications() const {
    return deliveredLocal_;
  }
  // The user taps a delivered one: from the background the app comes forward, the delegate hears
  // it while inactive, then the app becomes active. False when it is not delivered.
  bool tapLocalNotification(const std::string& simulationIdentifier);
  // Where a fired legacy notification goes instead when the answer is true: the notification
  // centre takes them while it has a delegate, as the device does. Process-wide.
  static void setLocalNotificationRouter(
      std::function<bool(const std::shared_ptr<LocalNotification>&)> router);
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
  // Whether the app takes the lock screen's remote-control events.
  void beginReceivingRemoteControlEvents() { receivingRemoteControlEvents_ = true; }
  void endReceivingRemoteControlEvents() { receivingRemoteControlEvents_ = false; }
  bool isReceivingRemoteControlEvents() const { return receivingRemoteControlEvents_; }

  // Remote notifications: registering answers the delegate on the next turn of the main loop,
  // with the simulated token or the simulated failure.
  void registerForRemoteNotifications();
  void unregisterForRemoteNotifications() { registeredForRemote_ = false; }
  bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }
  void setRemoteNotificationToken(ns::Data token);
  void setRemoteNotificationRegistrationError(std::optional<ns::Error> error);
  int remoteNotificationRegistrationCount() const { return registrationCount_; }

  // Orientation: what a window may show (the delegate's answer, else the Info.plist list).
  InterfaceOrientationMask supportedInterfaceOrientationsForWindow(Window* window);
  InterfaceOrientationMask infoPlistInterfaceOrientations() const { return infoPlistOrientations_; }
  void setInfoPlistInterfaceOrientations(InterfaceOrientationMask mask) {
    infoPlistOrientations_ = mask;
  }
  // The controller whose preferences rule the screen: the top full-screen presented one of the
  // key window, else its root.
  std::shared_ptr<ViewController> topFullScreenController() const;
  // The device turned: rotate the interface when the ruling controller allows it.
  void deviceOrientationDidChange();
  // Rotates the interface now, with the rotation callbacks; false when already there.
  bool rotateInterfaceTo(InterfaceOrientation orientation);
  // Asks again whether the interface may follow the device.
  void attemptRotationToDeviceOrientation() { deviceOrientationDidChange(); }

  // For windows.
  void windowDidBecomeVisible(Window& window);
  void windowWillBecomeKey(Window& window);

 private:
  void post(const char* name);
  void post(const char* name, const Json& userInfo);

  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  std::vector<std::weak_ptr<Window>> windows_;
  std::weak_ptr<Window> keyWindow_;
  bool statusBarHiddenByApp_ = false;
  bool statusBarHiddenByController_ = false;
  StatusBarStyle statusBarStyleByApp_ = StatusBarStyle::Default;
  StatusBarStyle statusBarStyleByController_ = StatusBarStyle::Default;
  StatusBarAnimation lastStatusBarAnimation_ = StatusBarAnimation::None;
  bool viewControllerBasedStatusBar_ = true;
  std::vector<std::string> openedURLs_;
  std::function<bool(const std::string&)> canOpenURLHandler_;
  long badgeNumber_ = 0;
  void fireLocalNotification(const std::shared_ptr<LocalNotification>& notification);
  std::vector<std::shared_ptr<LocalNotification>> scheduledLocal_;
  std::vector<std::shared_ptr<LocalNotification>> deliveredLocal_;
  std::map<const LocalNotification*, std::shared_ptr<dispatch::Timer>> localTimers_;
  bool idleTimerDisabled_ = false;
  bool receivingRemoteControlEvents_ = false;
  bool registeredForRemote_ = false;
  int registrationCount_ = 0;
  ns::Data remoteToken_;
  std::optional<ns::Error> remoteError_;
  InterfaceOrientationMask infoPlistOrientations_;
  bool rotating_ = false;
};

}  // namespace ui
