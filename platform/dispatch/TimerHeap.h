#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/dispatch/Queue.h"

namespace dispatch {

// Internal to dispatch. Every pending timer of every queue, in due order. Due timers are posted to
// their queues when the clock moves (synchronously, on the manual clock), by the main loop, and by
// a thread that sleeps until the next one on the real clock. Thread-safe.
class TimerHeap {
 public:
  using Duration = base::Clock::Duration;
  using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

  static TimerHeap& shared();

  // A timer whose `cancelled` flag is set is skipped and forgotten. `oneShot` is false for a
  // repeating timer's next fire and a periodic step (afterPeriodic).
  void schedule(Duration due, std::shared_ptr<Queue> queue, Queue::Task task,
                CancelFlag cancelled = nullptr, bool oneShot = true);
  // Posts every timer due now, due time first, then posting order.
  void postDue();
  bool hasDue();
  std::optional<Duration> nextDue();
  // When the first one-shot timer of `queue` armed at most `within` before its time is due.
  std::optional<Duration> nextOneShotDue(const Queue& queue, Duration within);
  void clear();
  void shutdown();

 private:
  TimerHeap();
  struct Entry {
    std::shared_ptr<Queue> queue;
    Queue::Task task;
    CancelFlag cancelled;
    // The clock when it was armed.
    Duration armed{};
    bool oneShot = true;
  };
  using Key = std::pair<Duration, std::uint64_t>;
  void postDueLocked(base::UniqueMutexLock& lock) REQUIRES(mutex_);
  void pruneLocked(base::UniqueMutexLock& lock) REQUIRES(mutex_);
  void threadLoop();

  base::Mutex mutex_;
  std::condition_variable cv_;
  std::map<Key, Entry> entries_ GUARDED_BY(mutex_);
  std::uint64_t sequence_ GUARDED_BY(mutex_) = 0;
  std::uint64_t version_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace dispatch
