/*
 * Implements the spinner as a view that starts hidden, shows while animating and hides on stop
 * when hidesWhenStopped is set. Its side and default colour come from the style, and drawRect
 * paints eight spokes of rising opacity around the centre.
 */
#include "platform/uikit/ActivityIndicatorView.h"

#include <cmath>
#include <numbers>

#include "platform/graphics/ImageContext.h"

namespace ui {
namespace {

double sideFor(ActivityIndicatorViewStyle style) {
  // Large styles are 37 points square, all others 20.
  return style == ActivityIndicatorViewStyle::WhiteLarge ||
                 style == ActivityIndicatorViewStyle::Large
             ? 37
             : 20;
}

}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(cg::Rect{{0, 0}, {sideFor(style), sideFor(style)}}), style_(style) {
  setKitClassName("UIActivityIndicatorView");
  setHidden(true);
}

ActivityIndicatorView::ActivityIndicatorView(const cg::Rect& frame)
    : View(frame), style_(ActivityIndicatorViewStyle::Medium) {
  setKitClassName("UIActivityIndicatorView");
  setHidden(true);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
  style_ = style;
  setNeedsDisplay();
}

Color ActivityIndicatorView::color() const {
  if (color_) return *color_;
  if (style_ == ActivityIndicatorViewStyle::White ||
      style_ == ActivityIndicatorViewStyle::WhiteLarge) {
    return Color::whiteColor();
  }
  return Color::grayColor();
}

void ActivityIndicatorView::setColor(std::optional<Color> color) {
  color_ = color;
  setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // While animating the view stays visible; the setting takes effect at the next stop.
  if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

cg::Size ActivityIndicatorView::sizeThatFits(const cg::Size&) const {
  double side = sideFor(style_);
  return {side, side};
}

void ActivityIndicatorView::drawRect(const cg::Rect&) {
  auto context = GraphicsGetCurrentContext();
  if (!context) return;
  cg::Rect b = bounds();
  double radius = std::min(b.width(), b.height()) / 2;
  Color base = color();
  // A fifth of the radius, at least 1.5: radius 18.5 gives 3.7, radius 5 gives 1.5.
  context->setLineWidth(std::max(1.5, radius / 5));
  context->setLineCap(cg::LineCap::Round);
  for (int i = 0; i < 8; ++i) {
    double angle = i * std::numbers::pi / 4;
    // Spoke alpha runs from 0.3 times the colour's alpha at i = 0 to the full alpha at i = 7.
    context->setStrokeColor(base.colorWithAlphaComponent(base.alpha() * (0.3 + 0.7 * i / 7)));
    context->beginPath();
    // Each spoke runs from 45% to 90% of the radius, one every 45 degrees.
    context->moveToPoint(b.midX() + std::cos(angle) * radius * 0.45,
                         b.midY() + std::sin(angle) * radius * 0.45);
    context->addLineToPoint(b.midX() + std::cos(angle) * radius * 0.9,
                            b.midY() + std::sin(angle) * radius * 0.9);
    context->strokePath();
  }
}

}  // namespace ui
