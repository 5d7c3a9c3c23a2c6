/*
 * Runs the main thread's queue. Any thread posts into a deque under a mutex, and each post notes a
 * main-queue change and wakes both the condition variable and any idle work. run() loops on the
 * main thread: it posts due timers, takes one task at a time, and when the queue is empty turns to
 * idle work before sleeping. The constructor installs a nudge that the thread pool and the clock
 * call, which counts only while MainLoopDriver's pump is watching.
 */
#include "platform/dispatch/MainQueue.h"

#include <utility>

#include "platform/dispatch/IdleWork.h"
#include "platform/dispatch/Lifecycle.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/TimerHeap.h"

namespace dispatch {
namespace {

// The longest idle work between looks at the queue when nothing ends it sooner.
constexpr auto kIdleWorkLook = std::chrono::milliseconds(20);

}  // namespace

const std::shared_ptr<MainQueue>& MainQueue::shared() {
  // Never destroyed: threads may post to it until the very end of the process.
  static const std::shared_ptr<MainQueue>& queue = *new std::shared_ptr<MainQueue>(new MainQueue);
  return queue;
}

MainQueue::MainQueue() : Queue("main") {
  detail::registerLifecycle();
  auto nudge = [] {
    auto& queue = *shared();
    // Outside a pump nothing reads nudges_, so run() is not woken each time the pool settles.
    if (!queue.watching_.load()) return;
    {
      base::MutexLock lock(queue.mutex_);
      ++queue.nudges_;
      // Noted under the lock, where pump reads nudges_ and the change count together, so neither
      // reading can miss this change.
      detail::noteMainQueueChange();
    }
    queue.cv_.notify_all();
    detail::wakeIdleWork();
  };
  ThreadPool::shared().setSettleListener(nudge);
  Clock::addChangeHook("dispatch::MainQueue", nudge);
}

void MainQueue::async(Task task) {
  {
    base::MutexLock lock(mutex_);
    tasks_.push_back(std::move(task));
    detail::noteMainQueueChange();
  }
  cv_.notify_all();
  detail::wakeIdleWork();
}

void MainQueue::sync(Task task) {
  // Only the main thread runs this queue, so posting and waiting from it would never return.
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
      base::UniqueMutexLock lock(mutex_);
      // Cleared so a later run() starts afresh; a quit() made before run() makes it return at its
      // first look.
      if (quit_) {
        quit_ = false;
        return;
      }
      if (tasks_.empty()) {
        // Read under the lock while tasks_ is empty, so any post after this moves the count and
        // ends the idle work early.
        const std::uint64_t seen = detail::mainQueueChanges();
        lock.unlock();
        // After idle work, loop again to post newly due timers and look at the queue before
        // sleeping.
        if (detail::runIdleWork(std::chrono::steady_clock::now() + kIdleWorkLook, seen)) {
          continue;
        }
        lock.lock();
        // Timers due later reach the queue through the timer thread or the clock's advance.
        lock.wait(cv_, [&]() REQUIRES(mutex_) { return quit_ || !tasks_.empty(); });
        continue;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, so the task may post to this queue itself.
    task();
  }
}

void MainQueue::quit() {
  {
    base::MutexLock lock(mutex_);
    quit_ = true;
    detail::noteMainQueueChange();
  }
  cv_.notify_all();
  detail::wakeIdleWork();
}

bool MainQueue::hasPending() {
  base::MutexLock lock(mutex_);
  return !tasks_.empty();
}

}  // namespace dispatch
