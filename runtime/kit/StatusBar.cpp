/*
 * Reads the status-bar style the given application currently shows.
 */
#include "runtime/kit/StatusBar.h"

#include "platform/uikit/Application.h"

namespace omvi::kit::StatusBar {

ui::StatusBarStyle qn_getStatusBarStyle(const ui::Application& application) {
  return application.statusBarStyle();
}

}  // namespace omvi::kit::StatusBar
