#pragma once

#include "platform/uikit/GestureRecognizer.h"

namespace ui {

// Recognises two fingers turning around each other; the rotation in radians (clockwise on
// screen is positive) since the start or the last setRotation. Continuous. Main thread.
class RotationGestureRecognizer : public GestureRecognizer {
 public:
  RotationGestureRecognizer();
  explicit RotationGestureRecognizer(Action action);

  double rotation() const { return rotation_; }
  void setRotation(double rotation);
  // Radians per second.
  double velocity() const { return velocity_; }

 protected:
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  double angle() const;

  double rotation_ = 0;
  double lastAngle_ = 0;
  double turned_ = 0;
  double velocity_ = 0;
  double lastTime_ = 0;
};

}  // namespace ui
