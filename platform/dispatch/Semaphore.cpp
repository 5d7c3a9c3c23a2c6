#include "platform/dispatch/Semaphore.h"

namespace dispatch {

void Semaphore::signal() {
  {
    std::lock_guard lock(mutex_);
    ++value_;
  }
  cv_.notify_all();
}

void Semaphore::wait() { wait(base::Clock::forever()); }

WaitResult Semaphore::wait(base::Clock::Duration timeout) {
  std::unique_lock lock(mutex_);
  if (!base::Clock::waitFor(lock, cv_, timeout, [&] { return value_ > 0; })) {
    return WaitResult::TimedOut;
  }
  --value_;
  return WaitResult::Success;
}

}  // namespace dispatch
