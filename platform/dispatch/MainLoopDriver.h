#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "platform/dispatch/Queue.h"

namespace dispatch {

// Pumps the main queue step by step, for tests and the page-script driver; an application runs it
// with MainQueue::run(). Main thread only.
class MainLoopDriver {
 public:
  using Duration = Queue::Duration;

  // Runs what is runnable now: the due timers of every queue are posted, then the tasks queued at
  // this moment run (not those they post). Returns how many ran.
  static std::size_t runOnce();
  // runOnce() until nothing is runnable now. Returns how many ran.
  static std::size_t drain();

  // The wall-time limit of a wait whose outcome must not depend on how fast the machine is (on the
  // manual clock, busy workers are waited for however long they take: a loaded machine under the
  // sanitizers can be ten times slower); it only guards against a worker that never ends.
  static constexpr std::chrono::milliseconds kHangGuard = std::chrono::minutes(20);

  // Runs main-queue work until `done` holds; returns whether it did. When every worker is idle
  // (no task queued, every running one blocked on the clock) and nothing is runnable, moves the
  // manual clock to the next timer or time-out due, but never past now() + `maxAdvance`; returns
  // false at once when nothing more can happen within that bound. While workers are busy it waits
  // for them on wall time, at most `wallLimit`.
  static bool pumpUntil(const std::function<bool()>& done, Duration maxAdvance = Duration::zero(),
                        std::chrono::milliseconds wallLimit = kHangGuard);
  // Lets `by` pass on the manual clock as if it were real: stops at every timer and time-out due
  // on the way, lets what each starts settle, and ends exactly `by` later. Waits for busy workers
  // on wall time, at most `wallLimit` in all; returns false when they did not settle in time.
  static bool advanceClock(Duration by, std::chrono::milliseconds wallLimit = kHangGuard);

  // The longest delay of a one-shot main-queue timer that waitIdle() waits for: an animation's
  // end, a short dispatch-after. Repeating timers and longer delays (a toast's time on screen, a
  // time-out) are not waited for.
  static constexpr Duration kAwaitedDelay = std::chrono::seconds(1);
  // Runs main-queue work and lets the clock pass to each awaited timer in turn (waiting for it on
  // the real clock), until nothing is runnable, every worker is idle and no awaited timer is
  // left. Returns false when that takes more than `limit` on the clock or `wallLimit` in all.
  static bool waitIdle(Duration limit, std::chrono::milliseconds wallLimit = kHangGuard);

  // Drops every pending task; for the reset between tests and shutdown.
  static void dropPending();

 private:
  enum class PumpEnd { Done, NothingDue, WallLimit };
  static PumpEnd pump(const std::function<bool()>& done, Duration bound,
                      std::chrono::steady_clock::time_point wallDeadline);
  static bool settled();
};

}  // namespace dispatch
