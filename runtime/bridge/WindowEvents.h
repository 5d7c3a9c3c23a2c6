#pragma once

#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"

class SLXCoreAppFrame;

namespace omvi::bridge {

// What the page script says the user did to a window that the headless runtime cannot see: the
// back key, and the window events of the device's own gestures and recovery
// ({"windowEvent": NAME, "page": ID?, "userInfo": {...}?}, PageCommand.h). Main thread.
class WindowEvents {
 public:
  WindowEvents() = delete;

  // The window events a script may raise: "popGestureStart", "popGestureMove",
  // "popGestureEnd", "maskClick", "recovery", "slideBounce".
  static bool isWindowEvent(const std::string& name);
  // Posts the event's notification for `frame` with `userInfo`; fails with the reason for an
  // unknown name.
  static ns::Result<void> post(SLXCoreAppFrame& frame, const std::string& name,
                               const Json& userInfo);

  // The back key pressed while `frame` shows: offered to its key-event delegates. The line to
  // print: {"event": "back", "answer": whether one took it}.
  static Json back(SLXCoreAppFrame& frame);
};

}  // namespace omvi::bridge
