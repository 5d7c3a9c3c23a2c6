/*
 * Arms a main-queue timer once the required number of fingers is down, and moves to Began if it
 * fires while still Possible. `generation_` disarms pending timers: moving too far, lifting or a
 * reset bumps it, and a timer whose captured generation no longer matches does nothing. After
 * Began, movement reports Changed and lifting reports Ended.
 */
#include "platform/uikit/LongPressGestureRecognizer.h"

#include <chrono>
#include <cmath>

#include "platform/dispatch/MainQueue.h"

namespace ui {

LongPressGestureRecognizer::LongPressGestureRecognizer() {
  setKitClassName("UILongPressGestureRecognizer");
}

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action)
    : GestureRecognizer(std::move(action)) {
  setKitClassName("UILongPressGestureRecognizer");
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  if (state() != GestureRecognizerState::Possible) return;
  std::size_t count = touches().size();
  // Too many fingers fails at once; too few waits for more to land.
  if (count > static_cast<std::size_t>(touchesRequired_)) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  if (count < static_cast<std::size_t>(touchesRequired_)) return;
  start_ = locationInView(nullptr);
  // The timer captures this generation; any later bump turns it into a no-op.
  int generation = ++generation_;
  // Held weakly, so a pending timer never keeps the recogniser alive.
  std::weak_ptr<GestureRecognizer> weak =
      std::static_pointer_cast<GestureRecognizer>(shared_from_this());
  dispatch::MainQueue::shared()->after(
      std::chrono::duration_cast<base::Clock::Duration>(
          std::chrono::duration<double>(minimumPressDuration_)),
      [weak, generation] {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (!self || self->generation_ != generation) return;
        // Checked again because the state may have left Possible by other routes before the timer
        // fired.
        if (self->state() == GestureRecognizerState::Possible) {
          self->setState(GestureRecognizerState::Began);
        }
      });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  if (state() == GestureRecognizerState::Possible) {
    cg::Point here = locationInView(nullptr);
    // Straight-line distance from the start: moving 6 across and 8 down is exactly 10, which is
    // not over the default 10, so the press survives.
    if (std::hypot(here.x - start_.x, here.y - start_.y) > allowableMovement_) {
      ++generation_;
      setState(GestureRecognizerState::Failed);
    }
  } else if (state() == GestureRecognizerState::Began ||
             state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  // Bumped first, so a timer still pending cannot report Began after the fingers lift.
  ++generation_;
  if (state() == GestureRecognizerState::Possible) {
    setState(GestureRecognizerState::Failed);
  } else if (state() == GestureRecognizerState::Began ||
             state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Ended);
  }
}

void LongPressGestureRecognizer::reset() { ++generation_; }

}  // namespace ui
