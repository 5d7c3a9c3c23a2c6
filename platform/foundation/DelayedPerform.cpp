/*
 * Schedules one-shot tasks on the main queue and files each task's timer in a process-wide
 * multimap keyed by its target, so all requests of a target can be cancelled together. A timer's
 * callback first removes its own entry, then runs the task, then lets the timer go. The table has
 * no lock, so every call belongs on the main thread; a ProcessState reset hook clears it.
 */
#include "platform/foundation/DelayedPerform.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Timer.h"

namespace ns {
namespace {

struct Requests {
  std::multimap<const void*, std::shared_ptr<dispatch::Timer>> byTarget;
};

Requests& requests() {
  // Allocated once and never deleted, so the table outlives static destruction at exit.
  static Requests* shared = [] {
    auto* r = new Requests;
    base::ProcessState::addResetHook("ns::DelayedPerform", [r] { r->byTarget.clear(); });
    return r;
  }();
  return *shared;
}

}  // namespace

void performAfterDelay(const void* target, double seconds, std::function<void()> task) {
  // The callback reaches its own timer through a weak reference, so the timer does not own itself.
  // The reference is filled in after construction, once the timer exists.
  auto holder = std::make_shared<std::weak_ptr<dispatch::Timer>>();
  // Negative delays are clamped: -2 seconds runs as 0.
  auto timer = std::make_shared<dispatch::Timer>(
      dispatch::MainQueue::shared(),
      std::chrono::duration_cast<dispatch::Queue::Duration>(
          std::chrono::duration<double>(std::max(seconds, 0.0))),
      [target, holder, task = std::move(task)] {
        // Leaves the table first, so the task may schedule or cancel requests of its target.
        auto self = holder->lock();
        auto& table = requests().byTarget;
        for (auto [it, end] = table.equal_range(target); it != end; ++it) {
          // Several requests may share a target; only the entry holding this very timer is
          // removed.
          if (it->second == self) {
            table.erase(it);
            break;
          }
        }
        task();
        // The timer owns this task: it is let go once the task has returned.
        dispatch::MainQueue::shared()->async([self] {});
      },
      false);
  *holder = timer;
  requests().byTarget.emplace(target, std::move(timer));
}

void cancelPreviousPerformRequestsWithTarget(const void* target) {
  auto& table = requests().byTarget;
  auto [begin, end] = table.equal_range(target);
  // Each timer is stopped before the table lets it go, so none of them fires afterwards.
  for (auto it = begin; it != end; ++it) it->second->cancel();
  table.erase(begin, end);
}

}  // namespace ns
