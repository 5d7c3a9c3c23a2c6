/*
 * Tracks the centroid of the recognizer's touches in window coordinates. It keeps a start point
 * and a current point, whose difference is the translation, and a short queue of timed samples
 * from which velocity is derived. touchesBegan sets the start on a fresh first finger and
 * otherwise rebases. touchesMoved samples the new centroid and moves the state from Possible to
 * Began once enough fingers have gone kHysteresis points, then to Changed. touchesEnded either
 * rebases on the fingers still down or ends or fails the gesture. Vectors are converted to a
 * view's coordinates only when asked.
 */
#include "platform/uikit/PanGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Touch.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {
namespace {

// A vector of the window's coordinates expressed in `view`'s coordinates.
cg::Point vectorInView(const cg::Point& v, const View* view) {
  // A null view means the window's own coordinates, so the vector comes back unchanged.
  if (!view) return v;
  const View* window = view->rawWindow();
  // Both the origin and the tip are converted and then subtracted, so the offset between the two
  // coordinate systems cancels and the vector is not shifted the way a point would be.
  cg::Point a = view->convertPointFromView({0, 0}, window);
  cg::Point b = view->convertPointFromView(v, window);
  return {b.x - a.x, b.y - a.y};
}

// The inverse of vectorInView: it takes a vector from the view's coordinates to the window's.
// setTranslation uses it.
cg::Point vectorInWindow(const cg::Point& v, const View* view) {
  if (!view) return v;
  const View* window = view->rawWindow();
  cg::Point a = view->convertPointToView({0, 0}, window);
  cg::Point b = view->convertPointToView(v, window);
  return {b.x - a.x, b.y - a.y};
}

cg::Point centroid(const std::vector<std::shared_ptr<Touch>>& touches) {
  // With no touches this returns the zero point rather than dividing by zero.
  if (touches.empty()) return {};
  double x = 0;
  double y = 0;
  for (const auto& t : touches) {
    x += t->windowLocation().x;
    y += t->windowLocation().y;
  }
  return {x / touches.size(), y / touches.size()};
}

}  // namespace

PanGestureRecognizer::PanGestureRecognizer() { setKitClassName("UIPanGestureRecognizer"); }

PanGestureRecognizer::PanGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {
  setKitClassName("UIPanGestureRecognizer");
}

cg::Point PanGestureRecognizer::windowTranslation() const {
  return {current_.x - start_.x, current_.y - start_.y};
}

cg::Point PanGestureRecognizer::translationInView(const View* view) const {
  return vectorInView(windowTranslation(), view);
}

// Moves start_ and keeps current_, so later moves continue from the given translation; setting
// (0,0) makes start_ equal current_.
void PanGestureRecognizer::setTranslation(const cg::Point& translation, const View* view) {
  cg::Point w = vectorInWindow(translation, view);
  start_ = {current_.x - w.x, current_.y - w.y};
}

cg::Point PanGestureRecognizer::velocityInView(const View* view) const {
  return vectorInView(velocity_, view);
}

void PanGestureRecognizer::rebase(const cg::Point& centroid) {
  // The centroid jumps when a finger comes or goes; the translation carries on from where it was.
  cg::Point t = windowTranslation();
  current_ = centroid;
  start_ = {centroid.x - t.x, centroid.y - t.y};
  // Samples restart at the new centroid so that the jump is not read as speed.
  samples_.clear();
  samples_.push_back({now(), centroid});
}

// Velocity runs from the oldest kept sample to the newest. Samples older than 0.1 s are dropped,
// but at least two are kept. With samples (0.00 s, x 0), (0.05, 5) and (0.12, 12), the first is
// dropped, so the velocity is (12-5)/0.07 = 100 points per second. A dt of zero leaves the
// velocity as it was.
void PanGestureRecognizer::sample(const cg::Point& c) {
  double t = now();
  samples_.push_back({t, c});
  while (samples_.size() > 2 && t - samples_.front().time > 0.1) samples_.pop_front();
  const Sample& first = samples_.front();
  double dt = t - first.time;
  if (dt > 0) velocity_ = {(c.x - first.location.x) / dt, (c.y - first.location.y) / dt};
}

void PanGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  // Extra fingers fail only a gesture that has not begun; a running pan keeps its state and is not
  // rebased.
  if (touches().size() > maximumTouches_) {
    if (state() == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
    return;
  }
  cg::Point c = centroid(touches());
  // The first finger of a fresh gesture makes start and current equal, so translation starts at
  // zero and velocity is cleared.
  if (touches().size() == 1 && state() == GestureRecognizerState::Possible) {
    start_ = c;
    current_ = c;
    samples_.clear();
    samples_.push_back({now(), c});
    velocity_ = {};
    return;
  }
  // A finger added to existing ones keeps the translation rather than restarting it.
  rebase(c);
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  current_ = centroid(touches());
  sample(current_);
  if (state() == GestureRecognizerState::Possible) {
    cg::Point t = windowTranslation();
    // A move of (6,8) has length 10, which meets kHysteresis and begins the pan.
    if (touches().size() >= minimumTouches_ && std::hypot(t.x, t.y) >= kHysteresis) {
      setState(GestureRecognizerState::Began);
    }
  } else if (state() == GestureRecognizerState::Began ||
             state() == GestureRecognizerState::Changed) {
    // Every move of a running pan reports Changed, even one that did not move.
    setState(GestureRecognizerState::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& ended, const Event&) {
  // A finger that rested before lifting leaves no speed.
  sample(current_);
  // The fingers still down are those in touches() but not in `ended`.
  std::vector<std::shared_ptr<Touch>> remaining;
  for (const auto& t : touches()) {
    if (std::find(ended.begin(), ended.end(), t) == ended.end()) remaining.push_back(t);
  }
  // If enough fingers stay down, the gesture carries on from their centroid; otherwise it ends, or
  // fails if it never began.
  if (!remaining.empty() && remaining.size() >= minimumTouches_) {
    rebase(centroid(remaining));
    return;
  }
  if (state() == GestureRecognizerState::Possible) {
    setState(GestureRecognizerState::Failed);
  } else if (state() == GestureRecognizerState::Began ||
             state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Ended);
  }
}

// The touch limits are kept across resets.
void PanGestureRecognizer::reset() {
  start_ = {};
  current_ = {};
  samples_.clear();
  velocity_ = {};
}

}  // namespace ui
