#pragma once

#include "platform/uikit/GestureRecognizer.h"

namespace ui {

// Recognises fingers held still (within the allowable movement) for the minimum duration;
// continuous: began when the time is up, changed as the fingers move, ended when they lift.
// Main thread.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  LongPressGestureRecognizer();
  explicit LongPressGestureRecognizer(Action action);

  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double points) { allowableMovement_ = points; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches > 0 ? touches : 1; }

 protected:
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  double minimumPressDuration_ = 0.5;
  double allowableMovement_ = 10;
  int touchesRequired_ = 1;
  cg::Point start_;
  int generation_ = 0;
};

}  // namespace ui
