#pragma once

#include "platform/uikit/GestureRecognizer.h"

namespace ui {

// Recognises a number of taps with a number of fingers; the next tap must follow within
// 0.35 s and no finger may move more than 10 points. Discrete. Main thread.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kMaximumTapInterval = 0.35;
  static constexpr double kAllowableMovement = 10;

  TapGestureRecognizer();
  explicit TapGestureRecognizer(Action action);

  int numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps > 0 ? taps : 1; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches > 0 ? touches : 1; }

 protected:
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  void waitForNextTap();

  int tapsRequired_ = 1;
  int touchesRequired_ = 1;
  int taps_ = 0;
  std::size_t mostTouches_ = 0;
  cg::Point start_;
  int generation_ = 0;
};

}  // namespace ui
