#pragma once

#include <memory>

#include "platform/dispatch/Queue.h"

namespace dispatch {

// Runs a task on a queue every `interval` of base::Clock (once, when not repeating) until
// cancelled or destroyed. A fire that comes late by several intervals is one fire; the next one
// keeps the original rhythm. The owner keeps the timer; the task should capture its target
// weakly. Thread-safe; a fire already running when cancel() is called on another thread finishes.
class Timer {
 public:
  using Duration = base::Clock::Duration;

  Timer(std::shared_ptr<Queue> queue, Duration interval, Queue::Task task, bool repeats = true);
  Timer(Timer&&) = default;
  Timer& operator=(Timer&&) = default;
  ~Timer();

  void cancel();
  // Not cancelled, and not a one-shot timer that has fired.
  bool isValid() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Runs `task` on `queue` after `delay` as the next step of work that repeats while something
// lasts (the time ticks of a playing item): like a repeating timer's, a wait until idle does not
// wait for it.
void afterPeriodic(const std::shared_ptr<Queue>& queue, base::Clock::Duration delay,
                   Queue::Task task);

}  // namespace dispatch
