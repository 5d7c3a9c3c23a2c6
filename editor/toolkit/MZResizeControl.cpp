/*
 * Turns a pan on a transparent view into resize events. The control first stores the rounded
 * offset, and then the gesture's state decides which delegate method is called. The static action
 * reaches the control through the recogniser's view, and the enabled flag is the recogniser's own.
 */
#include "editor/toolkit/MZResizeControl.h"

#include <cmath>

#include "platform/uikit/PanGestureRecognizer.h"

MZResizeControl::MZResizeControl(const cg::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  // The action finds the control through the recogniser's view, so it never outlives it.
  pan_ = std::make_shared<ui::PanGestureRecognizer>(&MZResizeControl::handlePan);
  addGestureRecognizer(pan_);
}

bool MZResizeControl::isEnabled() const { return pan_->isEnabled(); }

void MZResizeControl::setEnabled(bool enabled) { pan_->setEnabled(enabled); }

void MZResizeControl::handlePan(ui::GestureRecognizer& recognizer) {
  auto* self = dynamic_cast<MZResizeControl*>(recognizer.rawView());
  if (!self) return;
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  auto superview = self->superview();
  cg::Point t = pan.translationInView(superview.get());
  auto delegate = self->delegate();
  switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
      // Only x is rounded here; y is stored exactly as measured.
      self->startPoint_ = {std::round(t.x), t.y};
      if (delegate) delegate->mz_resizeConrolDidBeginResizing(*self);
      break;
    case ui::GestureRecognizerState::Changed:
      // The pan's translation already counts the distance moved before it began.
      self->translation_ = {std::round(t.x), std::round(t.y)};
      if (delegate) delegate->mz_resizeConrolDidResizing(*self);
      break;
    case ui::GestureRecognizerState::Ended:
    // Cancelled ends the resize the same way as Ended, so the delegate cannot tell them apart, and
    // translation keeps the last Changed value.
    case ui::GestureRecognizerState::Cancelled:
      if (delegate) delegate->mz_resizeConrolDidEndResizing(*self);
      break;
    // Any other state reports nothing to the delegate.
    default:
      break;
  }
}
