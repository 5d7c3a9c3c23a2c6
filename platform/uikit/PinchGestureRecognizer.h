#pragma once

#include "platform/uikit/GestureRecognizer.h"

namespace ui {

// Recognises two fingers moving apart or together; the scale is the fingers' distance over
// their distance at the start (or at the last setScale). Continuous. Main thread.
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  PinchGestureRecognizer();
  explicit PinchGestureRecognizer(Action action);

  double scale() const { return scale_; }
  void setScale(double scale);
  // Scale per second.
  double velocity() const { return velocity_; }

 protected:
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  double spread() const;

  double scale_ = 1;
  double baseScale_ = 1;
  double baseSpread_ = 0;
  double startSpread_ = 0;
  double velocity_ = 0;
  double lastTime_ = 0;
};

}  // namespace ui
