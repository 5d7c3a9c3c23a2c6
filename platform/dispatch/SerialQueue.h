#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/dispatch/Queue.h"

namespace dispatch {

// Runs its tasks one at a time, in the order posted, on the shared thread pool. Thread-safe.
class SerialQueue final : public Queue {
 public:
  static std::shared_ptr<SerialQueue> create(std::string label);

  void async(Task task) override;
  bool isCurrent() const override;

  // Drops the pending tasks of every serial queue; for the reset between tests and shutdown.
  static void dropAllPending();

 private:
  explicit SerialQueue(std::string label) : Queue(std::move(label)) {}
  void drainSome();

  base::Mutex mutex_;
  std::deque<Task> tasks_ GUARDED_BY(mutex_);
  bool scheduled_ GUARDED_BY(mutex_) = false;  // a drain job is queued in the pool or running
};

}  // namespace dispatch
