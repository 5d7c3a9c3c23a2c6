#pragma once

#include "platform/uikit/GestureRecognizerDelegate.h"
#include "platform/uikit/View.h"

// The bordered frame of a sticker that carries its display view and gestures; recognisers on it
// recognise together.
class MZMovingContentView : public ui::View, public ui::GestureRecognizerDelegate {
 public:
  explicit MZMovingContentView(const cg::Rect& frame = {});
  bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;
};
