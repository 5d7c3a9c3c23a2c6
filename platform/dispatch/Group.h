#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/WaitResult.h"

namespace dispatch {

// Counts outstanding pieces of work; notifies and releases waiters when the last one leaves.
// Share it between threads through a std::shared_ptr. Thread-safe.
class Group {
 public:
  Group() = default;
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  void enter();
  void leave();
  // Posts `task` to `queue` once nothing is outstanding (at once when nothing is).
  void notify(std::shared_ptr<Queue> queue, Queue::Task task);
  void wait();
  WaitResult wait(base::Clock::Duration timeout);

 private:
  base::Mutex mutex_;
  std::condition_variable cv_;
  long outstanding_ GUARDED_BY(mutex_) = 0;
  std::uint64_t emptied_ GUARDED_BY(mutex_) = 0;  // times the count fell to zero
  std::vector<std::pair<std::shared_ptr<Queue>, Queue::Task>> notifications_ GUARDED_BY(mutex_);
};

}  // namespace dispatch
