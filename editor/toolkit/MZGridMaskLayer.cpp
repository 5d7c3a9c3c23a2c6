/*
 * Builds an even-odd path of the layer's bounds plus the clear shape, so the fill covers only what
 * lies outside that shape.
 */
#include "editor/toolkit/MZGridMaskLayer.h"

#include "platform/graphics/Path.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Screen.h"

MZGridMaskLayer::MZGridMaskLayer() { setContentsScale(ui::Screen::mainScreen()->scale()); }

void MZGridMaskLayer::setMaskColor(std::optional<ui::Color> color) {
  setFillColor(color);
  // Even-odd filling is what turns the inner shape into a hole.
  setFillRule(ca::FillRule::EvenOdd);
}

void MZGridMaskLayer::setMaskRect(const cg::Rect& rect, bool animated) {
  maskRect_ = rect;
  cg::Path path;
  path.addRect(bounds());
  // Even-odd: the bounds drawn twice cancel out, so nothing is dimmed.
  if (rect == cg::Rect::zero()) {
    path.addRect(bounds());
  } else if (circle_) {
    // The circle's diameter is the rect's width, centred on the rect: rect (0, 0, 100, 60) gives
    // the circle in (0, -20, 100, 100).
    double d = rect.size.width;
    path.addEllipseInRect(cg::Rect::make(rect.midX() - d / 2, rect.midY() - d / 2, d, d));
  } else {
    path.addRect(rect);
  }
  // Dropping any running fade first makes a new call restart the fade, and an unanimated call stop
  // it.
  removeAnimationForKey(kOpacityAnimationKey);
  if (animated) {
    auto fade = ca::BasicAnimation::animationWithKeyPath("opacity");
    fade->setDuration(0.25);
    fade->setFromValue(0.0);
    fade->setToValue(1.0);
    addAnimation(fade, kOpacityAnimationKey);
  }
  setPath(std::move(path));
}
