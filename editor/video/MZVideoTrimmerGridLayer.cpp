/*
 * Keeps the layer's path as a single rectangle outline matching the grid rectangle, reapplies both
 * colours on every change, and can animate the path from what is on screen to the new rectangle.
 */
#include "editor/video/MZVideoTrimmerGridLayer.h"

#include <utility>

#include "platform/graphics/Path.h"
#include "platform/uikit/Animation.h"

MZVideoTrimmerGridLayer::MZVideoTrimmerGridLayer() = default;

void MZVideoTrimmerGridLayer::setGridRect(const cg::Rect& rect, bool animated) {
  if (rect == gridRect_) return;
  gridRect_ = rect;
  setFillColor(bgColor_);
  setStrokeColor(gridColor_);
  cg::Path path;
  path.addRect(rect);
  if (animated) {
    auto animation = ca::BasicAnimation::animationWithKeyPath("path");
    animation->setDuration(0.25);
    // Starting from the on-screen path keeps a change made mid-animation from jumping; with no
    // presentation path the from value is left unset.
    if (auto shown = presentationPath()) animation->setFromValue(*shown);
    animation->setToValue(path);
    addAnimation(animation, kPathAnimationKey);
  }
  setPath(std::move(path));
}
