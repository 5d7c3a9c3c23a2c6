#include "platform/dispatch/Timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/dispatch/TimerHeap.h"

namespace dispatch {

// Shared by the timer and its scheduled fire; the fire runs on the timer's queue, one at a time,
// so `due` is only touched there after construction.
struct Timer::State : std::enable_shared_from_this<Timer::State> {
  std::shared_ptr<Queue> queue;
  Duration interval;
  Queue::Task task;
  bool repeats;
  Duration due;
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

  void schedule() {
    TimerHeap::shared().schedule(
        due, queue, [self = shared_from_this()] { self->fire(); }, cancelled, !repeats);
  }

  void fire() {
    if (cancelled->load()) return;
    if (!repeats) cancelled->store(true);
    task();
    if (!repeats || cancelled->load()) return;
    Duration now = base::Clock::now();
    due += interval;
    if (due <= now) due += interval * ((now - due) / interval + 1);
    schedule();
  }
};

Timer::Timer(std::shared_ptr<Queue> queue, Duration interval, Queue::Task task, bool repeats)
    : state_(std::make_shared<State>()) {
  // A repeating timer with no interval would spin its queue.
  if (repeats) interval = std::max<Duration>(interval, std::chrono::microseconds(100));
  state_->queue = std::move(queue);
  state_->interval = interval;
  state_->task = std::move(task);
  state_->repeats = repeats;
  state_->due = base::Clock::deadlineAfter(interval);
  state_->schedule();
}

Timer::~Timer() { cancel(); }

void Timer::cancel() {
  if (state_) state_->cancelled->store(true);
}

bool Timer::isValid() const { return state_ && !state_->cancelled->load(); }

void afterPeriodic(const std::shared_ptr<Queue>& queue, base::Clock::Duration delay,
                   Queue::Task task) {
  TimerHeap::shared().schedule(base::Clock::deadlineAfter(delay), queue, std::move(task), nullptr,
                               /*oneShot=*/false);
}

}  // namespace dispatch
