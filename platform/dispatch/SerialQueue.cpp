#include "platform/dispatch/SerialQueue.h"

#include <vector>

#include "platform/dispatch/ThreadPool.h"

namespace dispatch {
namespace {

// Tasks a queue runs before it gives its thread back to the pool, so one busy queue cannot hold
// a thread forever.
constexpr int kBatch = 32;

struct Registry {
  base::Mutex mutex;
  std::vector<std::weak_ptr<SerialQueue>> queues GUARDED_BY(mutex);
};

Registry& registry() {
  static Registry& r = *new Registry;
  return r;
}

}  // namespace

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label) {
  std::shared_ptr<SerialQueue> queue(new SerialQueue(std::move(label)));
  base::MutexLock lock(registry().mutex);
  auto& queues = registry().queues;
  std::erase_if(queues, [](const std::weak_ptr<SerialQueue>& q) { return q.expired(); });
  queues.push_back(queue);
  return queue;
}

void SerialQueue::async(Task task) {
  bool schedule = false;
  {
    base::MutexLock lock(mutex_);
    tasks_.push_back(std::move(task));
    schedule = !scheduled_;
    scheduled_ = true;
  }
  if (!schedule) return;
  // The drain job is never dropped: it owns `scheduled_` and ends by itself once the queue is
  // empty.
  auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
  ThreadPool::shared().post(
      Priority::Default, [self] { self->drainSome(); }, false);
}

bool SerialQueue::isCurrent() const { return current() == this; }

void SerialQueue::dropAllPending() {
  std::vector<std::shared_ptr<SerialQueue>> queues;
  {
    base::MutexLock lock(registry().mutex);
    for (auto& weak : registry().queues) {
      if (auto queue = weak.lock()) queues.push_back(std::move(queue));
    }
  }
  for (auto& queue : queues) {
    std::deque<Task> dropped;
    base::MutexLock lock(queue->mutex_);
    dropped.swap(queue->tasks_);
  }
}

void SerialQueue::drainSome() {
  for (int i = 0; i < kBatch; ++i) {
    Task task;
    {
      base::MutexLock lock(mutex_);
      if (tasks_.empty()) {
        scheduled_ = false;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    runAsCurrent(task);
  }
  {
    base::MutexLock lock(mutex_);
    if (tasks_.empty()) {
      scheduled_ = false;
      return;
    }
  }
  auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
  ThreadPool::shared().post(
      Priority::Default, [self] { self->drainSome(); }, false);
}

}  // namespace dispatch
