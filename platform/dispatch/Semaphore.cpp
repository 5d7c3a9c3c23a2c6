/*
 * Counts signals under a mutex; wait blocks on the clock until the count is positive, then takes
 * one.
 */
#include "platform/dispatch/Semaphore.h"

namespace dispatch {

void Semaphore::signal() {
  {
    base::MutexLock lock(mutex_);
    ++value_;
  }
  cv_.notify_all();
}

void Semaphore::wait() { wait(base::Clock::forever()); }

WaitResult Semaphore::wait(base::Clock::Duration timeout) {
  base::UniqueMutexLock lock(mutex_);
  // On a time-out the count is left as it was.
  if (!base::Clock::waitFor(lock, cv_, timeout, [&]() REQUIRES(mutex_) { return value_ > 0; })) {
    return WaitResult::TimedOut;
  }
  --value_;
  return WaitResult::Success;
}

}  // namespace dispatch
