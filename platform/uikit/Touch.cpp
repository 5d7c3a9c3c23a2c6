/*
 * Keeps one touch's current and previous points in window coordinates and converts them on request
 * through the given view's conversion from the window. moveTo shifts the current point into
 * previous before storing the new one, so each move keeps exactly one step of history.
 */
#include "platform/uikit/Touch.h"

#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {

Touch::Touch(std::shared_ptr<Window> window, const cg::Point& location, double timestamp)
    : window_(window), location_(location), previous_(location), timestamp_(timestamp) {}

cg::Point Touch::locationInView(const View* view) const {
  if (!view) return location_;
  auto window = window_.lock();
  return view->convertPointFromView(location_, window.get());
}

cg::Point Touch::previousLocationInView(const View* view) const {
  if (!view) return previous_;
  auto window = window_.lock();
  return view->convertPointFromView(previous_, window.get());
}

// Recognizers that no longer exist are skipped, so the result can be shorter than the list that
// was set.
std::vector<std::shared_ptr<GestureRecognizer>> Touch::gestureRecognizers() const {
  std::vector<std::shared_ptr<GestureRecognizer>> result;
  for (const auto& weak : recognizers_) {
    if (auto recognizer = weak.lock()) result.push_back(recognizer);
  }
  return result;
}

void Touch::moveTo(const cg::Point& location, double timestamp) {
  previous_ = location_;
  location_ = location;
  timestamp_ = timestamp;
}

}  // namespace ui
