/*
 * Implements the progress bar: setters store the style, the clamped progress or a tint and ask for
 * a redraw, and drawRect paints the whole bounds in the track colour, then a left-anchored
 * rectangle whose width is the bounds width times the progress.
 */
#include "platform/uikit/ProgressView.h"

#include <algorithm>

#include "platform/graphics/ImageContext.h"

namespace ui {

// The default frame is 150 points wide and kHeight tall. The view is not opaque because the Bar
// style's track is clear.
ProgressView::ProgressView(ProgressViewStyle style)
    : View(cg::Rect{{0, 0}, {150, kHeight}}), style_(style) {
  setKitClassName("UIProgressView");
  setOpaque(false);
}

ProgressView::ProgressView(const cg::Rect& frame)
    : View(frame), style_(ProgressViewStyle::Default) {
  setKitClassName("UIProgressView");
  setOpaque(false);
}

void ProgressView::setProgressViewStyle(ProgressViewStyle style) {
  style_ = style;
  setNeedsDisplay();
}

void ProgressView::setProgress(float progress) { setProgress(progress, false); }

void ProgressView::setProgress(float progress, bool) {
  // 1.3 becomes 1 and -0.2 becomes 0, so the fill never runs past the bounds.
  progress_ = std::clamp(progress, 0.0f, 1.0f);
  setNeedsDisplay();
}

void ProgressView::setProgressTintColor(std::optional<Color> color) {
  progressTint_ = color;
  setNeedsDisplay();
}

void ProgressView::setTrackTintColor(std::optional<Color> color) {
  trackTint_ = color;
  setNeedsDisplay();
}

cg::Size ProgressView::sizeThatFits(const cg::Size& size) const { return {size.width, kHeight}; }

void ProgressView::drawRect(const cg::Rect&) {
  auto context = GraphicsGetCurrentContext();
  if (!context) return;
  const cg::Rect b = bounds();
  // A track tint that was set wins; otherwise Bar draws a clear track and Default a light grey
  // one.
  Color track = trackTint_.value_or(style_ == ProgressViewStyle::Bar
                                        ? Color::clearColor()
                                        : Color::colorWithRed(0.89, 0.89, 0.91, 1));
  context->setFillColor(track);
  context->fillRect(b);
  context->setFillColor(progressTint_.value_or(tintColor()));
  // Bounds 200 wide at progress 0.25 give a filled rectangle 50 wide.
  context->fillRect({b.origin, {b.width() * progress_, b.height()}});
}

}  // namespace ui
