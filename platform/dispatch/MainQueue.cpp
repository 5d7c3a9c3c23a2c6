#include "platform/dispatch/MainQueue.h"

#include <utility>

#include "platform/dispatch/Lifecycle.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/TimerHeap.h"

namespace dispatch {

const std::shared_ptr<MainQueue>& MainQueue::shared() {
  // Never destroyed: threads may post to it until the very end of the process.
  static const std::shared_ptr<MainQueue>& queue = *new std::shared_ptr<MainQueue>(new MainQueue);
  return queue;
}

MainQueue::MainQueue() : Queue("main") {
  detail::registerLifecycle();
  auto nudge = [] {
    auto& queue = *shared();
    if (!queue.watching_.load()) return;
    {
      std::lock_guard lock(queue.mutex_);
      ++queue.nudges_;
    }
    queue.cv_.notify_all();
  };
  ThreadPool::shared().setSettleListener(nudge);
  Clock::addChangeHook("dispatch::MainQueue", nudge);
}

void MainQueue::async(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
}

void MainQueue::sync(Task task) {
  if (isMainThread()) {
    task();
    return;
  }
  Queue::sync(std::move(task));
}

bool MainQueue::isCurrent() const { return isMainThread(); }

void MainQueue::run() {
  assertMainThread();
  for (;;) {
    TimerHeap::shared().postDue();
    Task task;
    {
      std::unique_lock lock(mutex_);
      if (quit_) {
        quit_ = false;
        return;
      }
      if (tasks_.empty()) {
        // Timers due later reach the queue through the timer thread or the clock's advance.
        cv_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
        continue;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void MainQueue::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
}

bool MainQueue::hasPending() {
  std::lock_guard lock(mutex_);
  return !tasks_.empty();
}

}  // namespace dispatch
