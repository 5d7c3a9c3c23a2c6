#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"

namespace ui {

// A legacy local notification: what it shows, what it carries and when it fires on base::Clock
// (now, when no time is set). The simulation gives each one an identifier of its own so that a
// script can name it. Main thread.
class LocalNotification : public objc::Object {
 public:
  LocalNotification();

  const std::string& alertBody() const { return alertBody_; }
  void setAlertBody(std::string text) { alertBody_ = std::move(text); }
  const std::string& alertTitle() const { return alertTitle_; }
  void setAlertTitle(std::string text) { alertTitle_ = std::move(text); }
  const std::string& soundName() const { return soundName_; }
  void setSoundName(std::string name) { soundName_ = std::move(name); }
  const std::string& category() const { return category_; }
  void setCategory(std::string category) { category_ = std::move(category); }
  // A dictionary, or null.
  const Json& userInfo() const { return userInfo_; }
  void setUserInfo(Json userInfo) { userInfo_ = std::move(userInfo); }
  // Seconds after scheduling; none fires at once.
  std::optional<double> fireAfterSeconds() const { return fireAfterSeconds_; }
  void setFireAfterSeconds(std::optional<double> seconds) { fireAfterSeconds_ = seconds; }

  const std::string& simulationIdentifier() const { return identifier_; }
  // When it was delivered, on base::Clock (zero before).
  base::Clock::Duration deliveredAt() const { return deliveredAt_; }
  void setDeliveredAt(base::Clock::Duration time) { deliveredAt_ = time; }

  // {"identifier", "title", "body", "category", "userInfo"} and back (from the script's or the
  // launch options' {"alertBody", "alertTitle", "userInfo", "category"?}).
  Json toJson() const;
  static std::shared_ptr<LocalNotification> fromJson(const Json& json);

 private:
  std::string alertBody_;
  std::string alertTitle_;
  std::string soundName_;
  std::string category_;
  Json userInfo_;
  std::optional<double> fireAfterSeconds_;
  std::string identifier_;
  base::Clock::Duration deliveredAt_{};
};

}  // namespace ui
