/*
 * Measures the distance between the first two touches. The scale is baseScale_ times the current
 * distance over baseSpread_, and velocity is the change in scale per second between moves. The
 * pinch begins once the distance has changed by more than 8 points from where the two fingers
 * started. setScale rebases the ratio, and a third finger fails a pinch that has not begun.
 */
#include "platform/uikit/PinchGestureRecognizer.h"

#include <cmath>

#include "platform/uikit/Touch.h"

namespace ui {

PinchGestureRecognizer::PinchGestureRecognizer() { setKitClassName("UIPinchGestureRecognizer"); }

PinchGestureRecognizer::PinchGestureRecognizer(Action action)
    : GestureRecognizer(std::move(action)) {
  setKitClassName("UIPinchGestureRecognizer");
}

double PinchGestureRecognizer::spread() const {
  // Fewer than two fingers gives 0, which touchesMoved takes as having no base.
  if (touches().size() < 2) return 0;
  cg::Point a = touches()[0]->windowLocation();
  cg::Point b = touches()[1]->windowLocation();
  return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::setScale(double scale) {
  scale_ = scale;
  baseScale_ = scale;
  // Rebases so the present spread maps to the new scale: set 1 at a spread of 200, and a spread of
  // 300 then gives 1.5.
  baseSpread_ = spread();
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  if (touches().size() > 2) {
    if (state() == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
    return;
  }
  if (touches().size() == 2) {
    baseSpread_ = spread();
    startSpread_ = baseSpread_;
    // The scale carries on from its present value rather than starting again at 1.
    baseScale_ = scale_;
    lastTime_ = now();
  }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  // A zero base would divide by zero, so moves are ignored until two fingers have set one.
  if (touches().size() != 2 || baseSpread_ <= 0) return;
  double s = spread();
  double next = baseScale_ * s / baseSpread_;
  double t = now();
  // With no time elapsed, the velocity keeps its last value.
  if (t > lastTime_) velocity_ = (next - scale_) / (t - lastTime_);
  lastTime_ = t;
  scale_ = next;
  if (state() == GestureRecognizerState::Possible) {
    if (std::abs(s - startSpread_) > 8) setState(GestureRecognizerState::Began);
  } else if (state() == GestureRecognizerState::Began ||
             state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Changed);
  }
}

// Lifting any finger ends the pinch, whatever number of fingers remains.
void PinchGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  if (state() == GestureRecognizerState::Possible) {
    setState(GestureRecognizerState::Failed);
  } else if (state() == GestureRecognizerState::Began ||
             state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Ended);
  }
}

void PinchGestureRecognizer::reset() {
  scale_ = 1;
  baseScale_ = 1;
  baseSpread_ = 0;
  startSpread_ = 0;
  velocity_ = 0;
}

}  // namespace ui
