/*
 * The tint is set once, at construction: Dark takes the first colour, and every other style takes
 * the second.
 */
#include "platform/uikit/VisualEffectView.h"

namespace ui {

VisualEffectView::VisualEffectView(BlurEffectStyle style, const cg::Rect& frame)
    : View(frame), style_(style) {
  setKitClassName("UIVisualEffectView");
  setBackgroundColor(style == BlurEffectStyle::Dark ? Color::colorWithWhite(0.11, 0.73)
                                                    : Color::colorWithWhite(0.97, 0.8));
}

}  // namespace ui
