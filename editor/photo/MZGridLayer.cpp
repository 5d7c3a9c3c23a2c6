/*
 * Strokes the crop grid on a shape layer. drawGrid builds the path from gridRect_ and the circle
 * flag and applies the colours. setGridRect stores the rectangle and either sets the path at once
 * or animates to it. pathAnimationStopped passes the stored completion its finished flag, but only
 * for the animation that is still current. Between a set and that stop the completion waits in
 * callback_.
 */
#include "editor/photo/MZGridLayer.h"

#include <memory>
#include <numbers>
#include <utility>

#include "platform/uikit/Animation.h"
#include "platform/uikit/Screen.h"

MZGridLayer::MZGridLayer() {
  // Matches the screen scale so strokes stay sharp on dense screens.
  setContentsScale(ui::Screen::mainScreen()->scale());
  setShadowColor(ui::Color::blackColor());
  setShadowRadius(3);
  setShadowOffset({0, 0});
  setShadowOpacity(0.5);
}

cg::Path MZGridLayer::drawGrid() {
  setFillColor(bgColor_);
  setStrokeColor(gridColor_);
  const cg::Rect& r = gridRect_;
  cg::Path path;
  if (circle_) {
    // The radius is half the width alone, so the circle fills the rectangle only when it is
    // square.
    path.addArc(r.midX(), r.midY(), r.size.width / 2, 0, 2 * std::numbers::pi, true);
    return path;
  }
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  // Four lines each way, both edges and the two thirds: x = 0, w = 300 puts them at 0, 100, 200
  // and 300.
  for (int k = 0; k <= 3; ++k) {
    path.moveTo(x + k * w / 3, y);
    path.addLineTo(x + k * w / 3, y + h);
  }
  for (int k = 0; k <= 3; ++k) {
    path.moveTo(x, y + k * h / 3);
    path.addLineTo(x + w, y + k * h / 3);
  }
  // Corner marks sit on the rectangle grown by a point, so they frame the lines.
  constexpr double arm = 15;
  const double x0 = x - 1, y0 = y - 1, x1 = x + w + 1, y1 = y + h + 1;
  path.moveTo(x0, y0 + arm);
  path.addLineTo(x0, y0);
  path.addLineTo(x0 + arm, y0);
  path.moveTo(x1 - arm, y0);
  path.addLineTo(x1, y0);
  path.addLineTo(x1, y0 + arm);
  path.moveTo(x1, y1 - arm);
  path.addLineTo(x1, y1);
  path.addLineTo(x1 - arm, y1);
  path.moveTo(x0 + arm, y1);
  path.addLineTo(x0, y1);
  path.addLineTo(x0, y1 - arm);
  return path;
}

void MZGridLayer::setGridRect(const cg::Rect& rect, bool animated, Completion completion) {
  gridRect_ = rect;
  // With no completion given, the pending one is kept and still runs when this change settles.
  if (completion) callback_ = std::move(completion);
  cg::Path path = drawGrid();
  if (!animated) {
    setPath(std::move(path));
    if (auto callback = std::exchange(callback_, nullptr)) std::move(callback)(true);
    return;
  }
  auto animation = ca::BasicAnimation::animationWithKeyPath("path");
  animation->setDuration(0.25);
  // From what the screen shows now, so a change during a change carries on from there.
  if (auto shown = presentationPath()) animation->setFromValue(*shown);
  animation->setToValue(path);
  // Stays on the layer after it ends; pathAnimationStopped removes it.
  animation->setRemovedOnCompletion(false);
  std::weak_ptr<MZGridLayer> weak = std::static_pointer_cast<MZGridLayer>(shared_from_this());
  // Used only as an identity to recognise this animation when it stops.
  const ca::Animation* raw = animation.get();
  animation->setDidStop([weak, raw](bool finished) {
    if (auto self = weak.lock()) self->pathAnimationStopped(raw, finished);
  });
  // Set first, so the animation this one replaces is no longer the current one when it stops.
  pathAnimation_ = raw;
  addAnimation(animation, kPathAnimationKey);
  // The model path takes the final value, so nothing jumps once the animation is removed.
  setPath(std::move(path));
}

void MZGridLayer::pathAnimationStopped(const ca::Animation* animation, bool finished) {
  // An older animation's stop is ignored, so the completion waits for the latest one.
  if (animation != pathAnimation_) return;
  pathAnimation_ = nullptr;
  if (auto callback = std::exchange(callback_, nullptr)) std::move(callback)(finished);
  auto current = animationForKey(kPathAnimationKey);
  // Removed only while the key still holds this animation.
  if (current.get() == animation) removeAnimationForKey(kPathAnimationKey);
}
