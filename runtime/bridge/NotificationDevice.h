#pragma once

#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"

namespace omvi::bridge {

// What the page script and the device profile say about notifications: the permission state and
// what the user answers when asked, payloads from the push service, taps on delivered
// notifications, and the listing of pending and delivered ones. Main thread.
class NotificationDevice {
 public:
  NotificationDevice() = delete;

  // Its commands and events register in addNotificationCommands (CommandTable.h).
  // The "notifications" entry of a "permission" event.
  static ns::Result<void> setPermission(const Json& status);
  // {"notifications": {"pending": [...], "delivered": [...], "badge": N}}, entries
  // {"identifier", "title", "subtitle", "body", "category", "userInfo"}.
  static Json listing();

  // The profile's "permissions": {"notifications"} and "permissionAnswers": {"notifications"}
  // ("notDetermined", "denied", "authorized", "provisional"; the user authorises unless told).
  static ns::Result<void> applyProfile(const Json& profile);
};

}  // namespace omvi::bridge
