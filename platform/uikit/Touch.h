#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/Point.h"

namespace ui {

class GestureRecognizer;
class View;
class Window;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

// One finger on the screen, from touch-down to lift-off. Its view is the one hit testing found
// when it went down; locations are kept in window coordinates. Main thread.
class Touch {
 public:
  Touch(std::shared_ptr<Window> window, const cg::Point& location, double timestamp);

  TouchPhase phase() const { return phase_; }
  int tapCount() const { return tapCount_; }
  double timestamp() const { return timestamp_; }
  std::shared_ptr<Window> window() const { return window_.lock(); }
  std::shared_ptr<View> view() const { return view_.lock(); }

  // In `view`'s coordinates; nullptr gives window coordinates.
  cg::Point locationInView(const View* view) const;
  cg::Point previousLocationInView(const View* view) const;

  std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers() const;

  // Set by the window as the touch moves through its phases.
  void setPhase(TouchPhase phase) { phase_ = phase; }
  void setTapCount(int count) { tapCount_ = count; }
  void setView(const std::shared_ptr<View>& view) { view_ = view; }
  void moveTo(const cg::Point& location, double timestamp);
  cg::Point windowLocation() const { return location_; }
  void setGestureRecognizers(std::vector<std::weak_ptr<GestureRecognizer>> recognizers) {
    recognizers_ = std::move(recognizers);
  }

 private:
  std::weak_ptr<Window> window_;
  std::weak_ptr<View> view_;
  cg::Point location_;
  cg::Point previous_;
  double timestamp_ = 0;
  TouchPhase phase_ = TouchPhase::Began;
  int tapCount_ = 1;
  std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
};

}  // namespace ui
