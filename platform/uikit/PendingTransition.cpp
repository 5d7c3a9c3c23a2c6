/*
 * Holds a one-shot finish callback and runs it either at once or from a delayed main-queue task.
 * finishNow is the only path that runs it.
 */
#include "platform/uikit/PendingTransition.h"

#include <chrono>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainQueue.h"

namespace ui {

std::shared_ptr<PendingTransition> PendingTransition::start(double duration, bool animated,
                                                            ns::OnceFunction<void()> finish) {
  auto transition = std::make_shared<PendingTransition>();
  transition->finish_ = std::move(finish);
  if (!animated) {
    transition->finishNow();
    return transition;
  }
  // The delayed task holds only a weak pointer, so a transition its owners drop before the delay
  // never runs its callback.
  std::weak_ptr<PendingTransition> weak = transition;
  dispatch::MainQueue::shared()->after(
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(duration)),
      [weak] {
        if (auto t = weak.lock()) t->finishNow();
      });
  return transition;
}

void PendingTransition::finishNow() {
  if (!finish_) return;
  // Emptied before it runs, so that isFinished() holds while it runs.
  auto finish = std::move(finish_);
  std::move(finish)();
}

}  // namespace ui
