#pragma once

#include <memory>
#include <string>

#include "platform/dispatch/Queue.h"

namespace dispatch {

// Order in which the shared thread pool picks up queued work.
enum class Priority { High, Default, Low, Background };

// Runs its tasks side by side on the shared thread pool, started in the order posted.
// Thread-safe.
class ConcurrentQueue final : public Queue {
 public:
  static std::shared_ptr<ConcurrentQueue> create(std::string label,
                                                 Priority priority = Priority::Default);

  void async(Task task) override;
  // Runs `task` on the calling thread, as the device does for concurrent queues.
  void sync(Task task) override;
  bool isCurrent() const override;

  Priority priority() const { return priority_; }

 private:
  ConcurrentQueue(std::string label, Priority priority)
      : Queue(std::move(label)), priority_(priority) {}

  Priority priority_;
};

// The process-wide concurrent queue of `priority`.
std::shared_ptr<ConcurrentQueue> globalQueue(Priority priority = Priority::Default);

}  // namespace dispatch
