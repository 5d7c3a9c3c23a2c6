#pragma once

#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"

namespace ui {

// The launch options the next ApplicationMain launches with (an object; none by default), as when
// the system starts the app for a tapped notification.
void setApplicationLaunchOptions(const Json& options);

// The program's start, as on the device: registers the UIKit classes, makes the application (of
// the principal class when one is named) and its delegate by class name through the object
// registry, launches, and runs the main loop until it is told to quit. Returns the exit status;
// 1 when the delegate class cannot be made. Main thread.
int ApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName);

}  // namespace ui
