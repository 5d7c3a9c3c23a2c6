/*
 * Gives each notification a fresh identifier from a process-wide counter and turns notifications
 * into and out of JSON for scripts and launch options.
 */
#include "platform/uikit/LocalNotification.h"

#include <atomic>

namespace ui {

LocalNotification::LocalNotification() {
  // An atomic increment, so no two notifications share a number: "local-1", "local-2"…
  static std::atomic<int> counter{0};
  identifier_ = "local-" + std::to_string(++counter);
}

Json LocalNotification::toJson() const {
  return Json{{"identifier", identifier_}, {"title", alertTitle_},  {"subtitle", ""},
              {"body", alertBody_},        {"category", category_}, {"userInfo", userInfo_}};
}

std::shared_ptr<LocalNotification> LocalNotification::fromJson(const Json& json) {
  auto notification = std::make_shared<LocalNotification>();
  // Anything but an object yields empty fields, still with a fresh identifier.
  if (!json.is_object()) return notification;
  auto text = [&](const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  notification->setAlertBody(text("alertBody"));
  notification->setAlertTitle(text("alertTitle"));
  notification->setCategory(text("category"));
  // Kept as given, of any JSON type.
  if (auto it = json.find("userInfo"); it != json.end()) notification->setUserInfo(*it);
  return notification;
}

}  // namespace ui
