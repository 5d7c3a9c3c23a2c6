/*
 * Counts entered work. When the count drops to zero, leave bumps the emptied counter, wakes the
 * waiters and posts the notifications queued meanwhile. notify posts at once when nothing is
 * outstanding.
 */
#include "platform/dispatch/Group.h"

#include <cassert>

namespace dispatch {

void Group::enter() {
  base::MutexLock lock(mutex_);
  ++outstanding_;
}

void Group::leave() {
  std::vector<std::pair<std::shared_ptr<Queue>, Queue::Task>> ready;
  {
    base::MutexLock lock(mutex_);
    assert(outstanding_ > 0 && "Group::leave without a matching enter");
    // An unmatched leave is ignored when asserts are off.
    if (outstanding_ == 0) return;
    if (--outstanding_ > 0) return;
    ++emptied_;
    // Taken out under the lock and posted only after it is released.
    ready.swap(notifications_);
  }
  cv_.notify_all();
  for (auto& [queue, task] : ready) queue->async(std::move(task));
}

void Group::notify(std::shared_ptr<Queue> queue, Queue::Task task) {
  {
    base::MutexLock lock(mutex_);
    if (outstanding_ > 0) {
      notifications_.emplace_back(std::move(queue), std::move(task));
      return;
    }
  }
  queue->async(std::move(task));
}

void Group::wait() { wait(base::Clock::forever()); }

WaitResult Group::wait(base::Clock::Duration timeout) {
  base::UniqueMutexLock lock(mutex_);
  // Emptied once is enough, even if new work entered before this thread woke.
  std::uint64_t emptied = emptied_;
  bool done = base::Clock::waitFor(lock, cv_, timeout, [&]() REQUIRES(mutex_) {
    return outstanding_ == 0 || emptied_ != emptied;
  });
  // TimedOut only when the group neither emptied nor stayed empty within the timeout.
  return done ? WaitResult::Success : WaitResult::TimedOut;
}

}  // namespace dispatch
