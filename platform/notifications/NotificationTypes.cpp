/*
 * Builds checked notification values: an attachment whose file is moved into the home directory's
 * attachments folder, a time-interval trigger, and a JSON description of a request. Refusals come
 * back as `ns::Error` values in `kErrorDomain`.
 */
#include "platform/notifications/NotificationTypes.h"

#include <filesystem>

#include "platform/base/ProcessState.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Uuid.h"

namespace un {

namespace fs = std::filesystem;

ns::Result<NotificationAttachment> NotificationAttachment::attachmentWithIdentifier(
    const std::string& identifier, const std::string& url) {
  std::string path = url;
  if (path.rfind("file://", 0) == 0) {
    auto parsed = ns::Url::urlWithString(url);
    path = parsed ? parsed->path() : std::string();
  }
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) {
    return ns::Error(kErrorDomain, 100,
                     Json{{ns::kLocalizedDescriptionKey, "Invalid attachment file URL"}});
  }
  const fs::path folder =
      base::ProcessState::homeDirectory() / "Library" / "UserNotifications" / "Attachments";
  // `ec` is not inspected here; only `moveItem`'s result decides whether the attachment is made.
  fs::create_directories(folder, ec);
  const fs::path target =
      folder / (ns::Uuid::create().uuidString() + fs::path(path).extension().string());
  if (auto moved = ns::FileManager::moveItem(path, target); !moved) return moved.error();
  // An empty identifier is replaced by a new UUID string.
  return NotificationAttachment{identifier.empty() ? ns::Uuid::create().uuidString() : identifier,
                                target.string()};
}

ns::Result<NotificationTrigger> NotificationTrigger::timeIntervalTrigger(double seconds,
                                                                         bool repeats) {
  // The device refuses a trigger that would never wait.
  if (!(seconds > 0) || (repeats && seconds < 60)) {
    return ns::Error(kErrorDomain, 1,
                     Json{{ns::kLocalizedDescriptionKey, "time interval must be greater than 0"}});
  }
  NotificationTrigger trigger;
  trigger.kind = Kind::TimeInterval;
  trigger.timeInterval = seconds;
  trigger.repeats = repeats;
  return trigger;
}

Json describe(const NotificationRequest& request) {
  const auto& c = request.content;
  return Json{{"identifier", request.identifier}, {"title", c.title},
              {"subtitle", c.subtitle},           {"body", c.body},
              {"category", c.categoryIdentifier}, {"userInfo", c.userInfo}};
}

}  // namespace un
