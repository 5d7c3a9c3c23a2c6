#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/objc/Object.h"

namespace ui {

enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

// One button of an alert or action sheet: a title, a style and the handler that runs when the
// user chooses it (after the alert has gone). Main thread.
class AlertAction : public objc::Object {
 public:
  using Handler = std::function<void(AlertAction&)>;

  static std::shared_ptr<AlertAction> actionWithTitle(std::optional<std::string> title,
                                                      AlertActionStyle style,
                                                      Handler handler = nullptr);
  AlertAction(std::optional<std::string> title, AlertActionStyle style, Handler handler);

  const std::optional<std::string>& title() const { return title_; }
  AlertActionStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool hasHandler() const { return static_cast<bool>(handler_); }
  void invokeHandler();

 private:
  std::optional<std::string> title_;
  AlertActionStyle style_;
  bool enabled_ = true;
  Handler handler_;
};

}  // namespace ui
