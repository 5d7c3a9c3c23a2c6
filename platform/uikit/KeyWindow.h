#pragma once

#include <memory>

#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"

namespace ui {

// The shared application's key window; null before the application or its window exists.
inline std::shared_ptr<Window> currentKeyWindow() {
  auto app = Application::sharedApplication();
  return app ? app->keyWindow() : nullptr;
}

}  // namespace ui
