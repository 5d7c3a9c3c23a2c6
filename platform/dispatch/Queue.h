#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/MoveOnlyFunction.h"

namespace dispatch {

// A place to run work: post now, post for a time on base::Clock, post after a delay, run and wait,
// ask whether we are on it. Queues are shared between threads; hold them by std::shared_ptr.
// Thread-safe.
class Queue : public std::enable_shared_from_this<Queue> {
 public:
  // Move-only: a task may own what it answers (a page reply). It goes, with what it holds, on the
  // thread that ran it, once it has run (or with the queue's dropped work, unrun).
  using Task = base::MoveOnlyFunction<void()>;
  using Duration = base::Clock::Duration;

  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
  virtual ~Queue() = default;

  virtual void async(Task task) = 0;
  // Runs `task` once the clock reaches `time`; timers due together run in the order they were
  // posted. A time already reached posts at once, behind any timer due earlier.
  void at(Duration time, Task task);
  void after(Duration delay, Task task);
  // Runs `task` on this queue and returns when it has run; inline when already on this queue.
  // Returns early, without running it, only when pending work is dropped (reset, shutdown).
  virtual void sync(Task task);
  virtual bool isCurrent() const = 0;

  const std::string& label() const { return label_; }

 protected:
  explicit Queue(std::string label) : label_(std::move(label)) {}
  // Runs `task` with this queue as the calling thread's current queue.
  void runAsCurrent(Task& task) const;
  // The queue whose task the calling thread runs, if any.
  static const Queue* current();

 private:
  std::string label_;
};

}  // namespace dispatch
