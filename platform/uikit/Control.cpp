/*
 * Implements a control's target-action list and its touch tracking. Targets are kept with tokens
 * and event masks; the touch handlers follow the first touch, keep the highlighted state in step
 * with whether it is inside, call the overridable tracking hooks, and fire the matching events
 * through sendActionsForControlEvents. A disabled control takes no hits and blocks no ancestor
 * gestures.
 */
#include "platform/uikit/Control.h"

#include <algorithm>

#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Touch.h"

namespace ui {

Control::Control(const cg::Rect& frame) : View(frame) { setKitClassName("UIControl"); }

int Control::addTarget(Action action, ControlEvents events) {
  // Tokens count up per control and are not reused, so removing by token hits only that
  // registration.
  int token = nextToken_++;
  targets_.push_back({token, std::move(action), events});
  return token;
}

void Control::removeTarget(int token) {
  std::erase_if(targets_, [&](const Target& t) { return t.token == token; });
}

void Control::removeTargetsForControlEvents(ControlEvents events) {
  // Clears only the given bits; a target left with no events is dropped.
  for (auto& t : targets_) t.events &= ~events;
  std::erase_if(targets_, [](const Target& t) { return t.events == 0; });
}

ControlEvents Control::allControlEvents() const {
  ControlEvents all = 0;
  for (const auto& t : targets_) all |= t.events;
  return all;
}

void Control::sendActionsForControlEvents(ControlEvents events) {
  // Holds the control alive while actions run, in case one releases it; empty if it is not owned
  // by a shared_ptr.
  auto keep = weak_from_this().lock();
  // Iterates a copy so actions may add or remove targets; removals take effect from the next send.
  auto targets = targets_;
  for (auto& t : targets) {
    if ((t.events & events) && t.action) t.action(*this);
  }
}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Disabling also drops the highlight, reported with the same single state change.
  if (!enabled) highlighted_ = false;
  stateDidChange();
}

void Control::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  stateDidChange();
}

ControlState Control::state() const {
  ControlState s = kControlStateNormal;
  if (highlighted_) s |= kControlStateHighlighted;
  if (!enabled_) s |= kControlStateDisabled;
  if (selected_) s |= kControlStateSelected;
  return s;
}

void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment a) {
  hAlign_ = a;
  setNeedsLayout();
}

void Control::setContentVerticalAlignment(ControlContentVerticalAlignment a) {
  vAlign_ = a;
  setNeedsLayout();
}

bool Control::beginTrackingWithTouch(const Touch&, const Event*) { return true; }
bool Control::continueTrackingWithTouch(const Touch&, const Event*) { return true; }
void Control::endTrackingWithTouch(const Touch&, const Event*) {}
void Control::cancelTrackingWithEvent(const Event*) {}

std::shared_ptr<View> Control::hitTest(const cg::Point& point, const Event* event) {
  if (!enabled_) return nullptr;
  return View::hitTest(point, event);
}

bool Control::blocksGestureRecognizerOfAncestor(const GestureRecognizer& recognizer) const {
  if (!enabled_) return false;
  // Only a single-tap, single-finger tap recognizer of an ancestor is blocked, so double taps
  // still reach it.
  if (auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer)) {
    return tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
  }
  return false;
}

bool Control::isInsideForTracking(const cg::Point& point) const {
  // The device keeps a touch "inside" a little beyond the bounds.
  cg::Rect area = bounds().insetBy(-70, -70);
  return area.contains(point);
}

void Control::touchesBegan(const TouchSet& touches, const Event* event) {
  if (touches.empty()) return;
  auto keep = weak_from_this().lock();
  const Touch& touch = *touches.front();
  touchInside_ = true;
  // If beginTracking returns false, continue and end tracking are not called for this touch.
  tracking_ = beginTrackingWithTouch(touch, event);
  setHighlighted(true);
  ControlEvents events = kControlEventTouchDown;
  if (touch.tapCount() > 1) events |= kControlEventTouchDownRepeat;
  sendActionsForControlEvents(events);
}

void Control::touchesMoved(const TouchSet& touches, const Event* event) {
  if (touches.empty()) return;
  auto keep = weak_from_this().lock();
  const Touch& touch = *touches.front();
  bool wasInside = touchInside_;
  touchInside_ = isInsideForTracking(touch.locationInView(this));
  setHighlighted(touchInside_);
  if (tracking_) tracking_ = continueTrackingWithTouch(touch, event);
  ControlEvents events =
      touchInside_ ? kControlEventTouchDragInside : kControlEventTouchDragOutside;
  // Exit and enter fire only on the move that crosses the edge.
  if (wasInside && !touchInside_) events |= kControlEventTouchDragExit;
  if (!wasInside && touchInside_) events |= kControlEventTouchDragEnter;
  sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event* event) {
  if (touches.empty()) return;
  auto keep = weak_from_this().lock();
  const Touch& touch = *touches.front();
  // Decided by the enlarged area, so a release just outside the bounds still sends TouchUpInside.
  touchInside_ = isInsideForTracking(touch.locationInView(this));
  if (tracking_) endTrackingWithTouch(touch, event);
  tracking_ = false;
  setHighlighted(false);
  if (touchInside_) {
    sendActionsForControlEvents(kControlEventTouchUpInside);
  } else {
    sendActionsForControlEvents(kControlEventTouchUpOutside);
  }
  touchInside_ = false;
}

// Unlike the other handlers, this runs even for an empty touch set, resetting tracking and
// highlight.
void Control::touchesCancelled(const TouchSet&, const Event* event) {
  auto keep = weak_from_this().lock();
  if (tracking_) cancelTrackingWithEvent(event);
  tracking_ = false;
  touchInside_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(kControlEventTouchCancel);
}

}  // namespace ui
