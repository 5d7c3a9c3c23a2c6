#pragma once

#include <chrono>

namespace base {

// The one clock that every delay, timer, animation, time-out, playback position and date of the
// process reads. Real time by default (hostapp); tests switch to a manual clock and advance it, so
// a 20 s time-out takes no wall time. Thread-safe.
class Clock {
 public:
  using Duration = std::chrono::nanoseconds;

  // Monotonic time since an arbitrary origin; what delays and time-outs are measured on.
  static Duration now();
  // Wall-clock time (dates, file names, "milliseconds since 1970"). On the manual clock it starts
  // at a fixed instant and moves only with advance().
  static std::chrono::system_clock::time_point wallNow();

  static bool isManual();
  // Manual clock starting at `wallStart`; monotonic time restarts at zero.
  static void useManual(std::chrono::system_clock::time_point wallStart = defaultManualStart());
  static void useReal();
  // Manual clock only: moves time forward and wakes everything waiting on it.
  static void advance(Duration by);

  // 2024-01-01T00:00:00Z, the manual clock's default start.
  static std::chrono::system_clock::time_point defaultManualStart();
};

}  // namespace base
