#pragma once

#include "platform/uikit/ViewControllerTypes.h"

namespace ui {
class Application;
}

// The runtime's status-bar helpers on the application. Main thread.
namespace omvi::kit::StatusBar {

// The style the status bar shows now.
ui::StatusBarStyle qn_getStatusBarStyle(const ui::Application& application);

}  // namespace omvi::kit::StatusBar
