#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

// Values of the user-notification framework: what a notification shows and carries, when it
// fires, and what the user did with it. Plain values.
namespace un {

enum class AuthorizationStatus { NotDetermined = 0, Denied = 1, Authorized = 2, Provisional = 3 };
enum class NotificationSetting { NotSupported = 0, Disabled = 1, Enabled = 2 };

// Options of an authorisation request.
inline constexpr unsigned kAuthorizationOptionBadge = 1;
inline constexpr unsigned kAuthorizationOptionSound = 2;
inline constexpr unsigned kAuthorizationOptionAlert = 4;
inline constexpr unsigned kAuthorizationOptionCarPlay = 8;
// How a notification that arrives while the app is in front is shown; 0 not at all.
inline constexpr unsigned kPresentationOptionBadge = 1;
inline constexpr unsigned kPresentationOptionSound = 2;
inline constexpr unsigned kPresentationOptionAlert = 4;

inline constexpr const char* kErrorDomain = "UNErrorDomain";
inline constexpr const char* kNotificationDefaultActionIdentifier =
    "com.apple.UNNotificationDefaultActionIdentifier";

struct NotificationSettings {
  AuthorizationStatus authorizationStatus = AuthorizationStatus::NotDetermined;
  NotificationSetting soundSetting = NotificationSetting::NotSupported;
  NotificationSetting badgeSetting = NotificationSetting::NotSupported;
  NotificationSetting alertSetting = NotificationSetting::NotSupported;
};

// An image shown with a notification: the file is moved into the centre's own folder when the
// attachment is made, as the device does.
struct NotificationAttachment {
  std::string identifier;
  std::string path;

  // Fails for a missing or unreadable file; `url` is a path or a "file://" URL.
  static ns::Result<NotificationAttachment> attachmentWithIdentifier(const std::string& identifier,
                                                                     const std::string& url);
};

struct NotificationContent {
  std::string title;
  std::string subtitle;
  std::string body;
  // The default sound plays; silent otherwise.
  bool sound = false;
  Json userInfo = Json::object();
  std::string categoryIdentifier;
  std::vector<NotificationAttachment> attachments;
};

// When a request fires: after a time interval (seconds, above 0), or a push from the server.
struct NotificationTrigger {
  enum class Kind { TimeInterval, Push };
  Kind kind = Kind::Push;
  double timeInterval = 0;
  bool repeats = false;

  static ns::Result<NotificationTrigger> timeIntervalTrigger(double seconds, bool repeats);
  static NotificationTrigger pushTrigger() { return {}; }
};

struct NotificationRequest {
  std::string identifier;
  NotificationContent content;
  NotificationTrigger trigger;
};

struct Notification {
  NotificationRequest request;
  // When it was delivered, on base::Clock.
  base::Clock::Duration date{};
};

struct NotificationResponse {
  Notification notification;
  std::string actionIdentifier = kNotificationDefaultActionIdentifier;
};

struct NotificationAction {
  std::string identifier;
  std::string title;
};

struct NotificationCategory {
  std::string identifier;
  std::vector<NotificationAction> actions;
};

// {"identifier", "title", "subtitle", "body", "category", "userInfo"}.
Json describe(const NotificationRequest& request);

}  // namespace un
