/*
 * Lets a sticker's own gestures combine.
 */
#include "editor/toolkit/MZMovingContentView.h"

#include "platform/uikit/GestureRecognizer.h"

MZMovingContentView::MZMovingContentView(const cg::Rect& frame) : ui::View(frame) {}

bool MZMovingContentView::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) {
  // Only pairs where both recognisers sit on this view recognise together.
  return recognizer.rawView() == this && other.rawView() == this;
}
