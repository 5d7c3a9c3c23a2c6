#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/notifications/NotificationTypes.h"
#include "platform/notifications/UserNotificationCenterDelegate.h"
#include "plugins/push/PGPushServer.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PageCallback.h"
#include "runtime/kit/QNH5ScreenAdvertisingBrowser.h"

class H5Server;
class PGMethod;

namespace ui {
class LocalNotification;
class NavigationController;
}  // namespace ui

// The push plug-in: pages read the push client information, listen for received and clicked push
// messages, and create local notifications. Every remote notification, push-service payload and
// local notification becomes one JSON push message, delivered to the listening pages by a script
// evaluated in their web views, or kept in a cache (remote or local) until a listener of its type
// registers. Also carries out push actions (deep link, system browser, in-app browser, start of
// another app), clears the app's notifications and keeps the notification authorisation texts
// the navigator reads. Main thread: page operations, and every runtime, centre and service event,
// which arrive there.
class PGPush : public PGPlugin,
               public QNH5ScreenAdvertisingBrowserDelegate,
               public un::UserNotificationCenterDelegate,
               public omvi::push::PushServerDelegate {
 public:
  // A local notification as the plug-in receives it: a system one (its content) or a legacy one.
  struct LocalMessage {
    std::optional<un::NotificationContent> content;
    std::shared_ptr<ui::LocalNotification> legacy;
  };

  PGPush();
  ~PGPush() override;

  // Page operations.
  objc::Id getClientInfo(const std::shared_ptr<PGMethod>& command);
  void getClientInfoAsync(const std::shared_ptr<PGMethod>& command);
  void addEventListener(const std::shared_ptr<PGMethod>& command);
  void clear(const std::shared_ptr<PGMethod>& command);
  void createMessage(const std::shared_ptr<PGMethod>& command);

  // What the runtime calls by name (not page operations).
  // The first push plug-in made, while it lives.
  static std::shared_ptr<PGPush> instance();
  void dispatchEvent_withPayload(long event, const Json& payload);
  void dispatchEvent_standardPayload(long event, const Json& payload);
  void createLocalActionMessage(const Json& dictionary);
  void procressPushActions(const Json& payload);

  // Authorisation texts (authorized, denied, notDetermined), nothing before the first query.
  static std::optional<std::string> notificationAuthorized();
  static std::optional<std::string> notificationAlertAuthorized();
  static std::optional<std::string> notificationBadgeAuthorized();
  static std::optional<std::string> notificationSoundAuthorized();
  static void refreshPushAuthored();
  static void restoreAlertAuthorized();
  static bool isUserNotificationSettingSupportAlert();

  // Hooks the service-bound subclass overrides.
  virtual std::shared_ptr<H5Server> getPushServer();
  virtual void handleRemoteNotification(const Json& payload);
  virtual bool isClientInfoReady();
  virtual Json getClientInfoJSObjcet();
  void handleClinetInfoReady();

  // omvi::push::PushServerDelegate
  void onRevDeviceToken(const ns::Data& token) override;
  void onRegRemoteNotificationsError(const ns::Error& error) override;

  // un::UserNotificationCenterDelegate
  void userNotificationCenter_willPresentNotification_withCompletionHandler(
      un::UserNotificationCenter& center, const un::Notification& notification,
      std::function<void(unsigned)> completionHandler) override;
  void userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
      un::UserNotificationCenter& center, const un::NotificationResponse& response,
      std::function<void()> completionHandler) override;

  // QNH5ScreenAdvertisingBrowserDelegate
  void webviewWillClosed(const std::shared_ptr<ui::ViewController>& browser) override;

  // PGPlugin
  void onCreate() override;
  void onDestroy() override;
  void onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) override;
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;
  bool isPageOperation(const std::string& operation) const override;

  // Entries of received messages (also for tests).
  void onRevRemoteNotification(const Json& payload, bool isReceive);
  void onRevLocationNotification(const LocalMessage& notification, bool isReceive);

  bool handleOfflineMsg() const { return handleOfflineMsg_; }
  const std::shared_ptr<ui::NavigationController>& navigationController() const {
    return navigationController_;
  }

  // The push message of a remote payload; `silent` tells whether it was a silent one.
  static Json packageApsMessage2JSPushMessage(const Json& payload, const std::string& type,
                                              bool& silent);
  // The script that hands `message` to a page's listener.
  static std::string deliveryScript(const std::string& callbackId, const std::string& type,
                                    const Json& message);

  static void registerClass();

 private:
  struct Listener {
    std::string callbackId;
    std::string type;
    std::string webviewId;
  };

  void observeRuntime();
  void onRevLocationNotificationFromRuntime(const std::shared_ptr<void>& object);
  bool canRespondAction(const LocalMessage& notification, bool isClick);
  bool processLocalMessage(const LocalMessage& notification, const std::string& type);
  bool doRevApnsWithDict(const Json& message);
  bool tiggerJSInFrameId(const std::string& webviewId, const std::string& callbackId,
                         const std::string& type, const Json& message);
  void saveRemoteMessage(const Json& payload, bool isReceive);
  void saveLocalMessage(const LocalMessage& notification, bool isReceive);
  void forcePushToPathNotifaction(const Json& payload);
  // The scheduling step: the identifier (a fixed one, else the next of the counter, or its
  // current value for a covering message), the centre's delegate, the request. `call` (when not
  // 0) is the page call the message came from; a message covered by a later call is dropped.
  void scheduleLocalRequest(un::NotificationContent content, double delay,
                            std::optional<std::string> identifier, bool cover,
                            std::uint64_t call = 0);
  // Attaches the icon (downloaded, or copied from a file) and then schedules, also when the icon
  // cannot be had.
  void attachIconThenSchedule(const std::string& icon, bool fromPage,
                              un::NotificationContent content, double delay,
                              std::optional<std::string> identifier, bool cover,
                              std::uint64_t call = 0);
  void takeCentreDelegateWithoutServer();
  void startApp(const Json& payload);

  std::vector<Listener> m_pApsListenerList;
  std::map<std::string, std::vector<Json>> _apsCache;
  std::map<std::string, std::vector<LocalMessage>> _localNotiCache;
  bool handleOfflineMsg_ = false;
  std::optional<std::string> path_;
  bool forceNotification_ = false;
  std::shared_ptr<ui::NavigationController> navigationController_;
  // Every getClientInfoAsync still waiting for the client information; each page call hears
  // back once, however many are waiting.
  std::vector<omvi::core::PageCallback> pendingClientInfo_;
};
