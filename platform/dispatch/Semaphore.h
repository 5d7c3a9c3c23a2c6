#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/dispatch/WaitResult.h"

namespace dispatch {

// A counting semaphore whose time-outs run on base::Clock. Share it between threads through a
// std::shared_ptr. Thread-safe.
class Semaphore {
 public:
  explicit Semaphore(long value = 0) : value_(value) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void signal();
  void wait();
  WaitResult wait(base::Clock::Duration timeout);

 private:
  base::Mutex mutex_;
  std::condition_variable cv_;
  long value_ GUARDED_BY(mutex_);
};

}  // namespace dispatch
