#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/dispatch/Queue.h"

namespace dispatch {

// The main loop: the queue of the process's main thread, which runs it through run() (hostapp)
// or MainLoopDriver (tests, the page-script driver). Posting is thread-safe; running is for the
// main thread only.
class MainQueue final : public Queue {
 public:
  static const std::shared_ptr<MainQueue>& shared();

  void async(Task task) override;
  // On the main thread runs inline; from elsewhere posts and waits.
  void sync(Task task) override;
  bool isCurrent() const override;

  // Runs tasks and due timers until quit(); on the clock's time, real or manual.
  void run();
  // Makes run() return once the task it is running ends. Any thread.
  void quit();

 private:
  friend class MainLoopDriver;

  MainQueue();
  bool hasPending();

  base::Mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_ GUARDED_BY(mutex_);
  bool quit_ GUARDED_BY(mutex_) = false;
  // While the driver sleeps for workers, what wakes it: the thread pool and the clock count a
  // nudge (under mutex_) whenever the pool may have settled.
  std::atomic<bool> watching_{false};
  std::uint64_t nudges_ GUARDED_BY(mutex_) = 0;
};

}  // namespace dispatch
