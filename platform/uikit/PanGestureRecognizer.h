#pragma once

#include <deque>
#include <limits>

#include "platform/uikit/GestureRecognizer.h"

namespace ui {

// Recognises fingers dragged more than 10 points; continuous. Translation and velocity are
// measured on the centroid of the fingers, velocity over the last tenth of a second of the
// process clock. Main thread.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 10;

  PanGestureRecognizer();
  explicit PanGestureRecognizer(Action action);

  std::size_t minimumNumberOfTouches() const { return minimumTouches_; }
  void setMinimumNumberOfTouches(std::size_t n) { minimumTouches_ = n > 0 ? n : 1; }
  std::size_t maximumNumberOfTouches() const { return maximumTouches_; }
  void setMaximumNumberOfTouches(std::size_t n) { maximumTouches_ = n; }

  // In `view`'s coordinate system (nullptr: the window's).
  cg::Point translationInView(const View* view) const;
  void setTranslation(const cg::Point& translation, const View* view);
  // Points per second.
  cg::Point velocityInView(const View* view) const;

 protected:
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  struct Sample {
    double time;
    cg::Point location;
  };
  cg::Point windowTranslation() const;
  void rebase(const cg::Point& centroid);
  void sample(const cg::Point& centroid);

  std::size_t minimumTouches_ = 1;
  std::size_t maximumTouches_ = std::numeric_limits<std::size_t>::max();
  cg::Point start_;
  cg::Point current_;
  std::deque<Sample> samples_;
  cg::Point velocity_;
};

}  // namespace ui
