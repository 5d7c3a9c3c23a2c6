/*
 * Returns the style the given application reports, unchanged.
 */
#include "runtime/kit/QNStatusBar.h"

#include "platform/uikit/Application.h"

namespace QNStatusBar {

ui::StatusBarStyle qn_getStatusBarStyle(const ui::Application& application) {
  return application.statusBarStyle();
}

}  // namespace QNStatusBar
