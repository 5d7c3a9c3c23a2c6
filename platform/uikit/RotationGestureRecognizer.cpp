/*
 * Measures the angle of the line from the first tracked touch to the second and adds up how much
 * it turns. The baseline is set when exactly two touches are down. A third touch fails the gesture
 * only while it is still Possible. Each move adds the wrapped angle change to both turned_ and
 * rotation_ and updates the velocity. The gesture begins once the total turn exceeds 0.07 radians.
 * Lifting a finger fails the gesture if it never began and ends it if it did.
 */
#include "platform/uikit/RotationGestureRecognizer.h"

#include <cmath>
#include <numbers>

#include "platform/uikit/Touch.h"

namespace ui {

RotationGestureRecognizer::RotationGestureRecognizer() {
  setKitClassName("UIRotationGestureRecognizer");
}

RotationGestureRecognizer::RotationGestureRecognizer(Action action)
    : GestureRecognizer(std::move(action)) {
  setKitClassName("UIRotationGestureRecognizer");
}

// With a at (0,0) and b at (10,10), atan2 gives pi/4. The result lies in (-pi, pi], which is why
// touchesMoved has to unwrap the step.
double RotationGestureRecognizer::angle() const {
  if (touches().size() < 2) return 0;
  cg::Point a = touches()[0]->windowLocation();
  cg::Point b = touches()[1]->windowLocation();
  return std::atan2(b.y - a.y, b.x - a.x);
}

void RotationGestureRecognizer::setRotation(double rotation) { rotation_ = rotation; }

void RotationGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  // Extra touches after the gesture has begun are ignored here rather than failing it.
  if (touches().size() > 2) {
    if (state() == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
    return;
  }
  if (touches().size() == 2) {
    // This sets a new baseline so the first move measures from where the two fingers are now, not
    // from an earlier gesture.
    lastAngle_ = angle();
    turned_ = 0;
    lastTime_ = now();
  }
}

void RotationGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  if (touches().size() != 2) return;
  double a = angle();
  // Example: the last angle was 3.1 and the new one is -3.1. The raw step is -6.2, and adding 2*pi
  // turns it into about +0.083.
  double step = a - lastAngle_;
  // The angle wraps at pi; take the short way round.
  while (step > std::numbers::pi) step -= 2 * std::numbers::pi;
  while (step < -std::numbers::pi) step += 2 * std::numbers::pi;
  lastAngle_ = a;
  turned_ += step;
  // The turn made before the gesture began also counts toward rotation_, so the reported rotation
  // starts from the original finger positions.
  rotation_ += step;
  double t = now();
  // Velocity is updated only when the clock has advanced, which avoids dividing by zero; otherwise
  // the previous velocity stays.
  if (t > lastTime_) velocity_ = step / (t - lastTime_);
  lastTime_ = t;
  if (state() == GestureRecognizerState::Possible) {
    if (std::abs(turned_) > 0.07) setState(GestureRecognizerState::Began);
  } else if (state() == GestureRecognizerState::Began ||
             state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Changed);
  }
}

void RotationGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  if (state() == GestureRecognizerState::Possible) {
    setState(GestureRecognizerState::Failed);
  } else if (state() == GestureRecognizerState::Began ||
             state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Ended);
  }
}

// lastAngle_ and lastTime_ are not cleared here; touchesBegan sets them again when the second
// touch arrives.
void RotationGestureRecognizer::reset() {
  rotation_ = 0;
  turned_ = 0;
  velocity_ = 0;
}

}  // namespace ui
