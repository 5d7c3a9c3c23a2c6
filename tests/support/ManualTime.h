#pragma once

// Letting time pass on the manual clock in a test, with what comes due on the way run.

#include <chrono>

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

}  // namespace omvi::testing
