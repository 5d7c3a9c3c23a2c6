/*
 * A switch control drawn at a fixed kWidth by kHeight: a rounded track in the on tint or a default
 * colour when on and light grey when off, with a round thumb at the right end when on and the left
 * when off. A touch lifted inside the control flips the state and sends value-changed.
 */
#include "platform/uikit/Switch.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/ImageContext.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/Touch.h"

namespace ui {

// Only the frame's origin is kept; the size is always kWidth by kHeight.
Switch::Switch(const cg::Rect& frame) : Control(cg::Rect{frame.origin, {kWidth, kHeight}}) {
  setKitClassName("UISwitch");
}

void Switch::setOn(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}

void Switch::setOnTintColor(std::optional<Color> color) {
  onTint_ = color;
  setNeedsDisplay();
}

void Switch::setThumbTintColor(std::optional<Color> color) {
  thumbTint_ = color;
  setNeedsDisplay();
}

void Switch::endTrackingWithTouch(const Touch& touch, const Event*) {
  // A touch lifted outside changes nothing; the animated flag passed to setOn has no effect.
  if (!isInsideForTracking(touch.locationInView(this))) return;
  setOn(!on_, true);
  sendActionsForControlEvents(kControlEventValueChanged);
}

bool Switch::blocksGestureRecognizerOfAncestor(const GestureRecognizer& recognizer) const {
  if (!isEnabled()) return false;
  if (dynamic_cast<const PanGestureRecognizer*>(&recognizer)) return true;
  return Control::blocksGestureRecognizerOfAncestor(recognizer);
}

cg::Size Switch::sizeThatFits(const cg::Size&) const { return {kWidth, kHeight}; }

void Switch::drawRect(const cg::Rect&) {
  auto context = GraphicsGetCurrentContext();
  if (!context) return;
  cg::Rect b{{0, 0}, {kWidth, kHeight}};
  auto track = BezierPath::bezierPathWithRoundedRect(b, kHeight / 2);
  context->setFillColor(
      on_ ? onTint_.value_or(Color::colorWithRed(52 / 255.0, 199 / 255.0, 89 / 255.0, 1))
          : Color::colorWithWhite(0.9, 1));
  track.fill(*context);
  double d = kHeight - 4;
  // The thumb is 4 points smaller than the height, leaving a 2-point margin around it in either
  // position.
  cg::Rect thumb{{on_ ? kWidth - d - 2 : 2, 2}, {d, d}};
  context->setFillColor(thumbTint_.value_or(Color::whiteColor()));
  context->fillEllipseInRect(thumb);
}

}  // namespace ui
