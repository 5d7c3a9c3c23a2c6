/*
 * Plays the page script's notification commands and events against the simulated notification
 * center and the application object. Each event registers as a name, a check run before play, and
 * a play step; a null check lets the line play unchecked. The listing merges the center's requests
 * with the application's legacy local notifications. The profile and the "permission" event map
 * status names through one table.
 */
#include "runtime/bridge/NotificationDevice.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/sdk/PushServiceClient.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/LocalNotification.h"
#include "runtime/bridge/Choices.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {

namespace {

// "restricted" is folded into Denied, so the two are not told apart afterwards. Any non-text or
// unknown name gives nullopt.
std::optional<un::AuthorizationStatus> notificationStatusNamed(const Json& name) {
  if (!name.is_string()) return std::nullopt;
  const std::string text = name.get<std::string>();
  if (text == "notDetermined") return un::AuthorizationStatus::NotDetermined;
  if (text == "denied" || text == "restricted") return un::AuthorizationStatus::Denied;
  if (text == "authorized") return un::AuthorizationStatus::Authorized;
  if (text == "provisional") return un::AuthorizationStatus::Provisional;
  return std::nullopt;
}

// Reads two hex digits per byte, so "0aFF" becomes {0x0a, 0xff}. checkDeviceToken ensures the text
// has an even length and hex digits only before this runs.
ns::Data bytesOfHex(const std::string& hex) {
  ns::Data data;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    data.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return data;
}

const char* fetchResultName(ui::BackgroundFetchResult result) {
  switch (result) {
    case ui::BackgroundFetchResult::NewData:
      return "newData";
    case ui::BackgroundFetchResult::NoData:
      return "noData";
    case ui::BackgroundFetchResult::Failed:
      return "failed";
  }
  // Reached only for a value outside the three enumerators.
  return "failed";
}

ns::Result<void> playNotifications(PageBridge& bridge, const PageCommand&) {
  bridge.emit(NotificationDevice::listing());
  return {};
}

ns::Result<void> checkPushPayload(const Json& line) {
  auto payload = line.find("payload");
  // The payload must be text or an object. "offline" is optional, but when present it must be a
  // boolean.
  if (payload == line.end() || !(payload->is_string() || payload->is_object())) {
    return lineError("event \"pushPayload\" needs a \"payload\": a text or an object");
  }
  if (auto offline = line.find("offline"); offline != line.end() && !offline->is_boolean()) {
    return lineError("\"offline\" is true or false");
  }
  return {};
}

// A payload from the push service.
ns::Result<void> playPushPayload(PageBridge&, const PageCommand& command) {
  const Json& line = command.line;
  const Json& payload = line["payload"];
  // An object payload is sent as compact JSON text, with invalid UTF-8 replaced rather than
  // throwing.
  const std::string text = payload.is_string()
                               ? payload.get<std::string>()
                               : payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  // "offline" defaults to false. A false return from receivePayload is read as the client not
  // having started.
  if (!sdk::PushServiceClient::shared()->receivePayload(text, line.value("offline", false))) {
    return lineError("the push service's client is not started");
  }
  return {};
}

ns::Result<void> checkNotificationTap(const Json& line) {
  // With no "identifier", the tap goes to the latest delivered notification. With one, it must be
  // text.
  if (!line.contains("identifier")) return {};
  return requireText(line, "identifier", "notificationTap");
}

// A tap on a delivered notification: the one named, or the latest delivered of either kind.
ns::Result<void> playNotificationTap(PageBridge&, const PageCommand& command) {
  const Json& line = command.line;
  auto center = un::UserNotificationCenter::currentNotificationCenter();
  auto application = ui::Application::sharedApplication();
  if (auto id = line.find("identifier"); id != line.end()) {
    const std::string identifier = id->get<std::string>();
    // The named notification is looked up in the center first, then among the legacy local ones.
    if (center->tap(identifier) || application->tapLocalNotification(identifier)) return {};
    return lineError("no delivered notification \"" + identifier + "\"");
  }
  auto delivered = center->deliveredNotifications();
  const auto& legacy = application->deliveredLocalNotifications();
  // Without a name, the later of the two newest deliveries is tapped. On equal times the center's
  // wins, because the comparison is strict.
  if (!legacy.empty() &&
      (delivered.empty() || legacy.back()->deliveredAt() > delivered.back().date)) {
    if (application->tapLocalNotification(legacy.back()->simulationIdentifier())) return {};
    return lineError("");
  }
  // Falls to the center's unnamed tap; false means there was nothing to tap.
  if (center->tap()) return {};
  return lineError("no notification is delivered");
}

ns::Result<void> playLocalNotification(PageBridge&, const PageCommand& command) {
  ui::Application::sharedApplication()->receiveLocalNotification(
      ui::LocalNotification::fromJson(command.line.value("notification", Json::object())));
  return {};
}

ns::Result<void> checkRemoteNotification(const Json& line) {
  if (line.contains("payload")) return {};
  return lineError("event \"remoteNotification\" needs a \"payload\"");
}

ns::Result<void> playRemoteNotification(PageBridge& bridge, const PageCommand& command) {
  std::function<void(ui::BackgroundFetchResult)> completion;
  // The completion stays empty unless "fetch" is true. When set, it prints the fetch result as an
  // event line. It captures bridge by reference, so the bridge must outlive any later call of it.
  if (command.line.value("fetch", false)) {
    completion = [&bridge](ui::BackgroundFetchResult result) {
      bridge.emit(Json{{"event", "remoteNotification"}, {"answer", fetchResultName(result)}});
    };
  }
  ui::Application::sharedApplication()->receiveRemoteNotification(command.line["payload"],
                                                                  completion);
  return {};
}

ns::Result<void> checkDeviceToken(const Json& line) {
  // An empty token passes, since it has even length and no non-hex digit. "0a1" is refused for its
  // odd length.
  OMVI_TRY(requireText(line, "token", "deviceToken"));
  const std::string token = line["token"].get<std::string>();
  if (token.size() % 2 != 0 ||
      token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return lineError("a device token is hexadecimal text");
  }
  return {};
}

ns::Result<void> playDeviceToken(PageBridge&, const PageCommand& command) {
  auto application = ui::Application::sharedApplication();
  // Clears any error a previous registerFailed set before the token is stored and registration
  // runs.
  application->setRemoteNotificationRegistrationError(std::nullopt);
  application->setRemoteNotificationToken(bytesOfHex(command.line["token"].get<std::string>()));
  application->registerForRemoteNotifications();
  return {};
}

ns::Result<void> playRegisterFailed(PageBridge&, const PageCommand& command) {
  const Json& line = command.line;
  auto application = ui::Application::sharedApplication();
  // The code defaults to 3010 and the message to one saying remote notifications are unsupported;
  // both can be overridden from the line.
  application->setRemoteNotificationRegistrationError(ns::Error(
      ns::kCocoaErrorDomain, line.value("code", 3010L),
      Json{{ns::kLocalizedDescriptionKey,
            line.value("message", std::string("remote notifications are not supported"))}}));
  application->registerForRemoteNotifications();
  return {};
}

}  // namespace

void addNotificationCommands(CommandTable& table) {
  // "notifications" is a user command that prints the listing; the rest register as events.
  table.add(CommandEntry{"notifications", CommandTable::kUser, readsNothing<playNotifications>});
  table.addEvents({
      {"pushPayload", checkPushPayload, playPushPayload},
      {"notificationTap", checkNotificationTap, playNotificationTap},
      {"localNotification", nullptr, playLocalNotification},
      {"remoteNotification", checkRemoteNotification, playRemoteNotification},
      {"deviceToken", checkDeviceToken, playDeviceToken},
      {"registerFailed", nullptr, playRegisterFailed},
  });
}

ns::Result<void> NotificationDevice::setPermission(const Json& status) {
  auto value = notificationStatusNamed(status);
  // Any name outside the table fails; the status is left unchanged.
  if (!value) {
    return lineError("unknown notifications permission");
  }
  un::UserNotificationCenter::currentNotificationCenter()->setAuthorizationStatus(*value);
  return {};
}

Json NotificationDevice::listing() {
  auto center = un::UserNotificationCenter::currentNotificationCenter();
  auto application = ui::Application::sharedApplication();
  Json pending = Json::array();
  Json delivered = Json::array();
  // Pending lists the center's requests first, then the legacy scheduled ones. Delivered follows
  // the same order.
  for (const auto& request : center->pendingNotificationRequests()) {
    pending.push_back(un::describe(request));
  }
  for (const auto& legacy : application->scheduledLocalNotifications()) {
    pending.push_back(legacy->toJson());
  }
  for (const auto& notification : center->deliveredNotifications()) {
    delivered.push_back(un::describe(notification.request));
  }
  for (const auto& legacy : application->deliveredLocalNotifications()) {
    delivered.push_back(legacy->toJson());
  }
  return Json{{"notifications",
               {{"pending", pending},
                {"delivered", delivered},
                {"badge", application->applicationIconBadgeNumber()}}}};
}

ns::Result<void> NotificationDevice::applyProfile(const Json& profile) {
  auto center = un::UserNotificationCenter::currentNotificationCenter();
  // "permissions" is applied before "permissionAnswers". A missing or non-object group, or one
  // without "notifications", is skipped. A bad name fails at once, so a status already set from
  // "permissions" stays applied.
  for (const char* key : {"permissions", "permissionAnswers"}) {
    auto group = profile.find(key);
    if (group == profile.end() || !group->is_object()) continue;
    auto entry = group->find("notifications");
    if (entry == group->end()) continue;
    auto status = notificationStatusNamed(*entry);
    if (!status) {
      return lineError(
          notOneOf(Json(key).dump() + ": \"notifications\"", *entry,
                   {"notDetermined", "restricted", "denied", "authorized", "provisional"}));
    }
    if (std::string(key) == "permissions") {
      center->setAuthorizationStatus(*status);
    } else {
      center->setAuthorizationAnswer(*status);
    }
  }
  return {};
}

}  // namespace omvi::bridge
