/*
 * Posts each task to the shared thread pool at the queue's priority, wrapped so the queue counts
 * as current while the task runs. sync instead runs the task on the caller's thread.
 */
#include "platform/dispatch/ConcurrentQueue.h"

#include <array>

#include "platform/dispatch/ThreadPool.h"

namespace dispatch {

std::shared_ptr<ConcurrentQueue> ConcurrentQueue::create(std::string label, Priority priority) {
  return std::shared_ptr<ConcurrentQueue>(new ConcurrentQueue(std::move(label), priority));
}

void ConcurrentQueue::async(Task task) {
  // Captured so the queue outlives its pending tasks. This needs shared ownership, which the
  // private constructor and create() ensure.
  auto self = std::static_pointer_cast<ConcurrentQueue>(shared_from_this());
  ThreadPool::shared().post(priority_,
                            [self, task = std::move(task)]() mutable { self->runAsCurrent(task); });
}

void ConcurrentQueue::sync(Task task) { runAsCurrent(task); }

bool ConcurrentQueue::isCurrent() const { return current() == this; }

std::shared_ptr<ConcurrentQueue> globalQueue(Priority priority) {
  // Never destroyed: work may be posted to them until the very end of the process.
  static auto& queues = *new std::array<std::shared_ptr<ConcurrentQueue>, 4>{
      ConcurrentQueue::create("global.high", Priority::High),
      ConcurrentQueue::create("global.default", Priority::Default),
      ConcurrentQueue::create("global.low", Priority::Low),
      ConcurrentQueue::create("global.background", Priority::Background),
  };
  // The array follows the enum's order, High to Background.
  return queues[static_cast<std::size_t>(priority)];
}

}  // namespace dispatch
