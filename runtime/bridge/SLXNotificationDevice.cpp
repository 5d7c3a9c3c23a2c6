/*
 * Plays the page script's notification events, sets and lists notification permission and state,
 * and applies the profile's notification permissions. It works on two shared sources side by side:
 * the user-notification centre and the application's local notifications of the older kind. Taps
 * and listings therefore look at both sources. No state is kept here, and each call reads or
 * changes those shared objects.
 */
#include "runtime/bridge/SLXNotificationDevice.h"

#include "platform/foundation/Json.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/sdk/PushServiceClient.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/LocalNotification.h"

namespace {

// Takes the Json value itself, so a non-string such as a number or an object yields nullopt
// instead of throwing. "restricted" folds into Denied.
std::optional<un::AuthorizationStatus> statusNamed(const Json& name) {
  if (!name.is_string()) return std::nullopt;
  const std::string text = name.get<std::string>();
  if (text == "notDetermined") return un::AuthorizationStatus::NotDetermined;
  if (text == "denied" || text == "restricted") return un::AuthorizationStatus::Denied;
  if (text == "authorized") return un::AuthorizationStatus::Authorized;
  if (text == "provisional") return un::AuthorizationStatus::Provisional;
  return std::nullopt;
}

}  // namespace

bool SLXNotificationDevice::handlesEvent(const std::string& name) {
  return name == "pushPayload" || name == "notificationTap";
}

bool SLXNotificationDevice::playEvent(const std::string& name, const Json& line,
                                      std::string& error) {
  if (name == "pushPayload") {
    const Json& payload = line["payload"];
    // A string payload is passed on as it is. Any other JSON is serialised compactly with invalid
    // UTF-8 replaced, so {"aps":{}} arrives as exactly that text.
    const std::string text = payload.is_string()
                                 ? payload.get<std::string>()
                                 : payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    // "offline" defaults to false. A false return from the client is reported as the client not
    // being started.
    if (!sdk::PushServiceClient::shared()->receivePayload(text, line.value("offline", false))) {
      error = "the push service's client is not started";
      return false;
    }
    return true;
  }
  // notificationTap: the one named, or the latest delivered of either kind.
  auto center = un::UserNotificationCenter::currentNotificationCenter();
  auto application = ui::Application::sharedApplication();
  if (auto id = line.find("identifier"); id != line.end()) {
    const std::string identifier = id->get<std::string>();
    // The centre is asked first, and only when it cannot tap that identifier is the local
    // notification with that identifier tapped.
    if (center->tap(identifier) || application->tapLocalNotification(identifier)) return true;
    error = "no delivered notification \"" + identifier + "\"";
    return false;
  }
  auto delivered = center->deliveredNotifications();
  const auto& legacy = application->deliveredLocalNotifications();
  // The back of each list is taken as its latest. The local one is tapped only when the centre has
  // none or the local one is strictly newer than the centre's latest, so a tie goes to the centre.
  if (!legacy.empty() &&
      (delivered.empty() || legacy.back()->deliveredAt() > delivered.back().date)) {
    return application->tapLocalNotification(legacy.back()->simulationIdentifier());
  }
  if (center->tap()) return true;
  error = "no notification is delivered";
  return false;
}

bool SLXNotificationDevice::setPermission(const Json& status, std::string& error) {
  auto value = statusNamed(status);
  if (!value) {
    error = "unknown notifications permission";
    return false;
  }
  un::UserNotificationCenter::currentNotificationCenter()->setAuthorizationStatus(*value);
  return true;
}

Json SLXNotificationDevice::listing() {
  auto center = un::UserNotificationCenter::currentNotificationCenter();
  auto application = ui::Application::sharedApplication();
  Json pending = Json::array();
  Json delivered = Json::array();
  // The pending and delivered lists each put the centre's requests first and the local
  // notifications after them, so one list mixes both kinds of description.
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

bool SLXNotificationDevice::applyProfile(const Json& profile, std::string& error) {
  auto center = un::UserNotificationCenter::currentNotificationCenter();
  for (const char* key : {"permissions", "permissionAnswers"}) {
    auto group = profile.find(key);
    if (group == profile.end() || !group->is_object()) continue;
    auto entry = group->find("notifications");
    if (entry == group->end()) continue;
    auto status = statusNamed(*entry);
    if (!status) {
      error = std::string("unknown notifications permission in \"") + key + "\"";
      return false;
    }
    if (std::string(key) == "permissions") {
      center->setAuthorizationStatus(*status);
    } else {
      // Unlike the audio profile, the whole status is passed on as the answer, so "provisional"
      // stays distinct from "authorized".
      center->setAuthorizationAnswer(*status);
    }
  }
  return true;
}
