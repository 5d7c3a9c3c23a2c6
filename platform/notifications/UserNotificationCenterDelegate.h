#pragma once

#include <functional>

#include "platform/notifications/NotificationTypes.h"

namespace un {

class UserNotificationCenter;

// What the centre tells its delegate, on the main thread. A delegate that does not answer
// will-present leaves the notification unshown (options 0).
class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;

  virtual void userNotificationCenter_willPresentNotification_withCompletionHandler(
      UserNotificationCenter& center, const Notification& notification,
      std::function<void(unsigned options)> completionHandler) {
    (void)center;
    (void)notification;
    completionHandler(0);
  }
  virtual void userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
      UserNotificationCenter& center, const NotificationResponse& response,
      std::function<void()> completionHandler) {
    (void)center;
    (void)response;
    completionHandler();
  }
};

}  // namespace un
