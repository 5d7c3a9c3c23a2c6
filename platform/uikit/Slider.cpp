/*
 * A slider control that maps its value linearly onto a horizontal track inset by half the thumb
 * size, so the thumb's centre runs from one end of the track to the other. Tracking starts only on
 * the thumb, turns the finger's x back into a value through valueAt, and sends value-changed on
 * each change or, when not continuous, once at the end. Drawing splits the track at the thumb's
 * centre into two tinted parts and draws an image thumb or a round one.
 */
#include "platform/uikit/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/ImageContext.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Touch.h"

namespace ui {

Slider::Slider(const cg::Rect& frame) : Control(frame) { setKitClassName("UISlider"); }

void Slider::setValue(double value, bool) {
  // The value is held in the range, the upper bound taken as the minimum if they cross; `animated`
  // is not used, and the view is redrawn.
  value_ = std::clamp(value, minimum_, std::max(minimum_, maximum_));
  setNeedsDisplay();
}

void Slider::setMinimumValue(double value) {
  minimum_ = value;
  // Moving a bound past the other drags the other along, then the value is clamped again: with 0-1
  // and value 0.5, setMinimumValue(2) leaves 2-2 and value 2.
  if (maximum_ < minimum_) maximum_ = minimum_;
  setValue(value_);
}

void Slider::setMaximumValue(double value) {
  maximum_ = value;
  if (minimum_ > maximum_) minimum_ = maximum_;
  setValue(value_);
}

void Slider::setMinimumTrackTintColor(std::optional<Color> color) {
  minimumTrackTint_ = color;
  setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(std::optional<Color> color) {
  maximumTrackTint_ = color;
  setNeedsDisplay();
}

void Slider::setThumbTintColor(std::optional<Color> color) {
  thumbTint_ = color;
  setNeedsDisplay();
}

void Slider::setThumbImage(std::shared_ptr<Image> image, ControlState state) {
  if (image) {
    thumbImages_[state] = std::move(image);
  } else {
    thumbImages_.erase(state);
  }
  setNeedsDisplay();
}

std::shared_ptr<Image> Slider::thumbImageForState(ControlState state) const {
  if (auto it = thumbImages_.find(state); it != thumbImages_.end()) return it->second;
  // A state without its own image uses the normal state's image.
  if (auto it = thumbImages_.find(kControlStateNormal); it != thumbImages_.end()) return it->second;
  return nullptr;
}

cg::Rect Slider::trackRect() const {
  cg::Rect b = bounds();
  double inset = kThumbSize / 2;
  // Insetting by half of kThumbSize keeps the thumb inside the bounds at either end; the track is
  // 2 points high, centred vertically, and never of negative width.
  return {{b.minX() + inset, b.midY() - 1}, {std::max(0.0, b.width() - 2 * inset), 2}};
}

cg::Rect Slider::thumbRect() const {
  cg::Rect track = trackRect();
  double range = maximum_ - minimum_;
  // With bounds 228 wide the track runs from 14 over 200 points; value 0.25 in 0-1 puts the
  // thumb's centre at 64 and, at the default size, its origin x at 50. An empty range puts it at
  // the start.
  double t = range > 0 ? (value_ - minimum_) / range : 0;
  double x = track.minX() + t * track.width();
  cg::Size size{kThumbSize, kThumbSize};
  if (auto image = thumbImageForState(state())) size = image->size();
  return {{x - size.width / 2, bounds().midY() - size.height / 2}, size};
}

double Slider::valueAt(double x) const {
  cg::Rect track = trackRect();
  double t = track.width() > 0 ? (x - track.minX()) / track.width() : 0;
  return minimum_ + std::clamp(t, 0.0, 1.0) * (maximum_ - minimum_);
}

bool Slider::beginTrackingWithTouch(const Touch& touch, const Event*) {
  cg::Point p = touch.locationInView(this);
  cg::Rect thumb = thumbRect().insetBy(-10, -10);
  // The touch counts if within 10 points around the thumb; a touch elsewhere refuses tracking, so
  // the value never jumps to where the track was touched.
  thumbTracking_ = !thumb.isNull() && thumb.contains(p);
  changedWhileTracking_ = false;
  // The finger's distance from the thumb's centre is kept so a drag moves the thumb without
  // snapping its centre under the finger.
  if (thumbTracking_) grabOffset_ = p.x - thumbRect().midX();
  return thumbTracking_;
}

bool Slider::continueTrackingWithTouch(const Touch& touch, const Event*) {
  if (!thumbTracking_) return false;
  cg::Point p = touch.locationInView(this);
  double next = valueAt(p.x - grabOffset_);
  if (next != value_) {
    setValue(next);
    changedWhileTracking_ = true;
    if (continuous_) sendActionsForControlEvents(kControlEventValueChanged);
  }
  return true;
}

void Slider::endTrackingWithTouch(const Touch& touch, const Event* event) {
  // The lift position is applied first, so a final move counts before the single non-continuous
  // value-changed is sent.
  continueTrackingWithTouch(touch, event);
  if (!continuous_ && changedWhileTracking_) sendActionsForControlEvents(kControlEventValueChanged);
  thumbTracking_ = false;
}

bool Slider::blocksGestureRecognizerOfAncestor(const GestureRecognizer& recognizer) const {
  // While enabled the slider blocks every pan recogniser of an ancestor, so dragging the thumb
  // does not scroll a containing view; a disabled one blocks nothing.
  if (!isEnabled()) return false;
  if (dynamic_cast<const PanGestureRecognizer*>(&recognizer)) return true;
  return Control::blocksGestureRecognizerOfAncestor(recognizer);
}

cg::Size Slider::sizeThatFits(const cg::Size& size) const {
  return {size.width > 0 ? size.width : bounds().width(), 34};
}

void Slider::drawRect(const cg::Rect&) {
  auto context = GraphicsGetCurrentContext();
  if (!context) return;
  cg::Rect track = trackRect();
  cg::Rect thumb = thumbRect();
  // The minimum side is filled up to the thumb's centre in its tint or the view's tint colour, the
  // rest in the maximum tint or light grey.
  double split = thumb.midX();
  context->setFillColor(minimumTrackTint_.value_or(tintColor()));
  context->fillRect({track.origin, {std::max(0.0, split - track.minX()), track.height()}});
  context->setFillColor(maximumTrackTint_.value_or(Color::colorWithWhite(0.85, 1)));
  context->fillRect({{split, track.minY()}, {std::max(0.0, track.maxX() - split), track.height()}});
  if (auto image = thumbImageForState(state())) {
    image->drawInRect(*context, thumb);
    return;
  }
  context->setFillColor(thumbTint_.value_or(Color::whiteColor()));
  context->fillEllipseInRect(thumb);
  context->setStrokeColor(Color::colorWithWhite(0.8, 1));
  context->setLineWidth(0.5);
  // Insetting by half the 0.5 line width keeps the outline inside the thumb rectangle.
  context->strokeEllipseInRect(thumb.insetBy(0.25, 0.25));
}

}  // namespace ui
