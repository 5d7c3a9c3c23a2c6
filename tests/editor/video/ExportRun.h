#pragma once

// Runs exports of the video editor on the main loop until their completion.

#include <chrono>
#include <functional>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"

namespace omvi::testing {

inline bool pumpUntilDone(const std::function<bool()>& done) {
  return dispatch::MainLoopDriver::pumpUntil(done, std::chrono::seconds(0),
                                             std::chrono::minutes(3));
}

}  // namespace omvi::testing
