#pragma once

#include <optional>
#include <string>

namespace ui {

// The program's start, as on the device: registers the UIKit classes, makes the application (of
// the principal class when one is named) and its delegate by class name through the object
// registry, launches, and runs the main loop until it is told to quit. Returns the exit status;
// 1 when the delegate class cannot be made. Main thread.
int ApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName);

}  // namespace ui
