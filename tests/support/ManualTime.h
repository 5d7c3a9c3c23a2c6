#pragma once

// Letting time pass on the manual clock in a test, with what comes due on the way run.

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"

namespace omvi::testing {

// `seconds` on the manual clock, every timer due on the way run; a failure when the workers do
// not settle.
inline void advanceSeconds(double seconds) {
  ASSERT_TRUE(dispatch::MainLoopDriver::advanceClock(
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds))));
}

// Runs the main queue until `done` holds, letting at most `seconds` pass on the manual clock and
// `wall` on the real one: whether `done` came.
inline bool pumpUntilSeconds(const std::function<bool()>& done, double seconds,
                             std::chrono::milliseconds wall = std::chrono::seconds(20)) {
  return dispatch::MainLoopDriver::pumpUntil(
      done,
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)),
      wall);
}

}  // namespace omvi::testing
