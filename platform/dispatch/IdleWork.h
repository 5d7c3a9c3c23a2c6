#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace dispatch {

// Work the main thread does itself where its loop (a MainLoopDriver pump or MainQueue::run) would
// sleep. Waking a sleeping thread costs far more than a short answer takes on some machines
// (virtual ones waking an idle processor), so work the main thread waits for anyway is best done
// on it: a page waiting for a small HTTP answer then sleeps once, in the HTTP client's poll.
struct IdleWork {
  // Does the work until `woken` holds or the deadline passes; says whether there was any (when
  // not, the loop sleeps as usual).
  bool (*wait)(std::chrono::steady_clock::time_point deadline,
               const std::function<bool()>& woken) = nullptr;
  // Ends such a wait; any thread.
  void (*wake)() = nullptr;
};

// There is one: the last set.
void setIdleWork(IdleWork work);
// Whether the calling thread is the main thread and its loop turns to idle work before it sleeps.
bool turnsToIdleWork();

namespace detail {

// Bumped with each task posted to the main queue and each nudge of its driver, so that idle work
// can look without the queue's lock.
std::uint64_t mainQueueChanges();
void noteMainQueueChange();
// Ends the main thread's idle work, when it is in it, for a change noted from another thread.
// Called outside the queue's lock.
void wakeIdleWork();
// Runs the idle work once, if there is any, until the deadline or a change of the main queue
// after `seenChanges`: whether it did. Main thread.
bool runIdleWork(std::chrono::steady_clock::time_point deadline, std::uint64_t seenChanges);

}  // namespace detail
}  // namespace dispatch
