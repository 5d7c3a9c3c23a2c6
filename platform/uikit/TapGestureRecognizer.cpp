/*
 * Recognises taps by counting, for each tap, the most fingers down at once and the taps completed
 * so far. It fails on too many fingers, on too much movement, or when the next tap comes too late.
 * A tap ends only when its last finger lifts; if more taps are needed, a timer starts. Each new
 * touch and each reset bumps generation_, so a stale timer finds a different number and does
 * nothing.
 */
#include "platform/uikit/TapGestureRecognizer.h"

#include <chrono>
#include <cmath>

#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Touch.h"

namespace ui {
namespace {

double distance(const cg::Point& a, const cg::Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

TapGestureRecognizer::TapGestureRecognizer() { setKitClassName("UITapGestureRecognizer"); }

TapGestureRecognizer::TapGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {
  setKitClassName("UITapGestureRecognizer");
}

void TapGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  ++generation_;  // a pending wait for this tap is over
  if (touches().size() > static_cast<std::size_t>(touchesRequired_)) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  cg::Point here = locationInView(nullptr);
  // Only the first finger of each tap is checked: on the first tap it sets the anchor, and on
  // later taps it must land within 45 points of that anchor.
  if (mostTouches_ == 0) {
    if (taps_ == 0) {
      start_ = here;
    } else if (distance(here, start_) > 45) {
      setState(GestureRecognizerState::Failed);
      return;
    }
  }
  mostTouches_ = std::max(mostTouches_, touches().size());
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
  for (const auto& touch : touches) {
    // Later taps of a multiple tap may land a little away from the first one.
    double allowed = taps_ == 0 ? kAllowableMovement : 45;
    if (distance(touch->windowLocation(), start_) > allowed) {
      setState(GestureRecognizerState::Failed);
      return;
    }
  }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& ended, const Event&) {
  if (ended.size() < touches().size()) return;  // fingers still down
  // Fails when fewer fingers than required were ever down together, such as a single finger for a
  // two-finger tap; too many fingers already fail in touchesBegan.
  if (mostTouches_ != static_cast<std::size_t>(touchesRequired_)) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  mostTouches_ = 0;
  ++taps_;
  if (taps_ >= tapsRequired_) {
    setState(GestureRecognizerState::Recognized);
  } else {
    waitForNextTap();
  }
}

void TapGestureRecognizer::waitForNextTap() {
  int generation = ++generation_;
  std::weak_ptr<GestureRecognizer> weak =
      std::static_pointer_cast<GestureRecognizer>(shared_from_this());
  // The timer holds the recognizer weakly so it does not keep it alive; after 0.35 s it fails the
  // gesture only if generation_ is unchanged and the state is still Possible.
  dispatch::MainQueue::shared()->after(
      std::chrono::duration_cast<base::Clock::Duration>(
          std::chrono::duration<double>(kMaximumTapInterval)),
      [weak, generation] {
        auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (!self || self->generation_ != generation) return;
        if (self->state() == GestureRecognizerState::Possible) {
          self->setState(GestureRecognizerState::Failed);
        }
      });
}

void TapGestureRecognizer::reset() {
  taps_ = 0;
  mostTouches_ = 0;
  ++generation_;
}

}  // namespace ui
