#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/notifications/NotificationTypes.h"

namespace dispatch {
class SerialQueue;
class Timer;
}  // namespace dispatch

namespace un {

class UserNotificationCenterDelegate;

// The app's notification centre, simulated on base::Clock: authorisation (the state and what the
// simulated user answers come from the device profile), settings, categories, requests that fire
// after their time interval (one pending request per identifier), and the delivered list. A
// notification that fires while the app is active asks the delegate whether to show it; a tap on
// a delivered one sends the delegate the response in the device's order. Authorisation and
// settings answer on the centre's own queue; the delegate hears everything on the main thread.
// Methods may be called from any thread.
class UserNotificationCenter : public std::enable_shared_from_this<UserNotificationCenter> {
 public:
  static std::shared_ptr<UserNotificationCenter> currentNotificationCenter();

  // Held weakly.
  void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate);
  std::shared_ptr<UserNotificationCenterDelegate> delegate() const;

  // Asks the user once; later requests answer with the state already chosen.
  void requestAuthorizationWithOptions(
      unsigned options, ns::OnceFunction<void(bool granted, std::optional<ns::Error>)> completion);
  void getNotificationSettingsWithCompletionHandler(
      ns::OnceFunction<void(NotificationSettings)> completion);

  void setNotificationCategories(std::vector<NotificationCategory> categories);
  std::vector<NotificationCategory> notificationCategories() const;

  // Replaces a pending request with the same identifier. A request without a time-interval
  // trigger is refused.
  void addNotificationRequest(
      NotificationRequest request,
      ns::OnceFunction<void(std::optional<ns::Error>)> completion = nullptr);
  std::vector<NotificationRequest> pendingNotificationRequests() const;
  std::vector<Notification> deliveredNotifications() const;
  void removeAllPendingNotificationRequests();
  void removeAllDeliveredNotifications();

  // Simulation. The state before the app asks and what the user answers when asked (authorised
  // unless set); setting the state also answers a question on screen.
  void setAuthorizationStatus(AuthorizationStatus status);
  void setAuthorizationAnswer(AuthorizationStatus answer);
  AuthorizationStatus authorizationStatus() const;
  int authorizationRequestCount() const;
  // The user taps a delivered notification (the latest one when no identifier is given), with an
  // action of its category or the default action. False when there is none such.
  bool tap(const std::optional<std::string>& identifier = std::nullopt,
           const std::string& actionIdentifier = kNotificationDefaultActionIdentifier);
  // A remote notification shown by the system: asks the delegate while the app is active,
  // otherwise waits in the delivered list.
  void receiveRemoteNotification(const Json& userInfo);
  // Shows a notification that fired now (also the app's legacy ones while there is a delegate).
  void present(const Notification& notification);

  UserNotificationCenter();
  ~UserNotificationCenter();

 private:
  void fire(const std::string& identifier);
  void deliver(const Notification& notification);
  NotificationSettings settingsLocked() const REQUIRES(mutex_);

  mutable base::Mutex mutex_;
  std::shared_ptr<dispatch::SerialQueue> queue_;
  std::weak_ptr<UserNotificationCenterDelegate> delegate_ GUARDED_BY(mutex_);
  AuthorizationStatus status_ GUARDED_BY(mutex_) = AuthorizationStatus::NotDetermined;
  AuthorizationStatus answer_ GUARDED_BY(mutex_) = AuthorizationStatus::Authorized;
  unsigned grantedOptions_ GUARDED_BY(mutex_) =
      kAuthorizationOptionBadge | kAuthorizationOptionSound | kAuthorizationOptionAlert;
  int requestCount_ GUARDED_BY(mutex_) = 0;
  std::vector<NotificationCategory> categories_ GUARDED_BY(mutex_);
  std::vector<std::pair<NotificationRequest, std::shared_ptr<dispatch::Timer>>> pending_
      GUARDED_BY(mutex_);
  std::vector<Notification> delivered_ GUARDED_BY(mutex_);
};

}  // namespace un
