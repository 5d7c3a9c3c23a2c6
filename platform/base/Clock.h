#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"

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
  // Manual clock only: moves time forward and wakes everything waiting on it. Never call it while
  // holding a lock that a waiter on the clock uses.
  static void advance(Duration by);

  // 2024-01-01T00:00:00Z, the manual clock's default start.
  static std::chrono::system_clock::time_point defaultManualStart();

  // A deadline that never comes.
  static constexpr Duration forever() { return Duration::max(); }
  // now() + `timeout`, saturating at forever().
  static Duration deadlineAfter(Duration timeout);

  // Blocks on `cv` (`lock` held on entry and on return) until `pred` holds or the clock reaches
  // `deadline`; returns pred(). Whoever changes what `pred` reads must do it under `lock` and
  // notify `cv`. On the manual clock advance() wakes the wait, so a time-out elapses as soon as
  // the clock passes it. `pred` must only read state guarded by `lock`: other threads evaluate
  // it, holding the lock, to tell a blocked thread from a busy one.
  template <class Predicate>
  static bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                        Duration deadline, Predicate pred) NO_THREAD_SAFETY_ANALYSIS {
    if (pred()) return true;
    return blockUntil(lock, cv, deadline, &Clock::evaluate<Predicate>, &pred);
  }
  template <class Predicate>
  static bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                      Duration timeout, Predicate pred) {
    return waitUntil(lock, cv, deadlineAfter(timeout), std::move(pred));
  }
  // The same on a base::Mutex; `pred` is declared REQUIRES(that mutex).
  template <class Predicate>
  static bool waitUntil(UniqueMutexLock& lock, std::condition_variable& cv, Duration deadline,
                        Predicate pred) {
    return waitUntil(lock.underlying(), cv, deadline, std::move(pred));
  }
  template <class Predicate>
  static bool waitFor(UniqueMutexLock& lock, std::condition_variable& cv, Duration timeout,
                      Predicate pred) {
    return waitUntil(lock.underlying(), cv, deadlineAfter(timeout), std::move(pred));
  }

  // The earliest deadline ahead of now() of the waits blocked on the clock right now, if any:
  // the next moment at which a time-out will fire.
  static std::optional<Duration> nextDeadline();

  // Told when a thread that carries it blocks on the clock and when it stops; a thread pool uses
  // it to keep enough threads running and to tell idle workers from busy ones.
  class BlockingObserver {
   public:
    virtual void willBlock() = 0;
    virtual void didUnblock() = 0;

   protected:
    ~BlockingObserver() = default;
  };
  // For the calling thread; nullptr removes it.
  static void setBlockingObserver(BlockingObserver* observer);
  // Waits on threads carrying `observer` that are really stuck: condition false and deadline
  // ahead. A wait whose lock is held by someone at this moment counts as not stuck.
  static int countBlockedWaits(const BlockingObserver* observer);

  // The process is ending (ProcessState::end): every wait on the clock ends now, as timed out,
  // and every later one at once, so no thread stays blocked on work that will never come.
  static void endWaits();

  // Runs after the clock moves or switches between real and manual, outside any lock of the
  // clock; a hook registered again under the same name replaces the old one.
  static void addChangeHook(std::string name, std::function<void()> hook);

 private:
  template <class Predicate>
  static bool evaluate(void* pred) NO_THREAD_SAFETY_ANALYSIS {
    return static_cast<bool>((*static_cast<Predicate*>(pred))());
  }
  static bool blockUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         Duration deadline, bool (*evaluate)(void*), void* pred);
};

}  // namespace base
