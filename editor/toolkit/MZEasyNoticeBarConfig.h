#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/objc/Object.h"
#include "platform/uikit/ViewControllerTypes.h"

// What a notice shows.
class MZEasyNoticeBarConfig : public objc::Object {
 public:
  std::optional<std::string> title;
  // 0 info, 1 success, 2 warning, 3 error; any other value shows no icon.
  unsigned long type = 0;
  // Left margin of the icon.
  double margin = 20.0;
  ui::Color textColor = ui::Color::blackColor();
  // Kept for callers; the bar itself is always white.
  ui::Color backgroundColor = ui::Color::whiteColor();
  ui::StatusBarStyle statusBarStyle = ui::StatusBarStyle::Default;
};
