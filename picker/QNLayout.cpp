/*
 * Gives views getters and setters by edge, size and centre, each setter doing one
 * read-change-write of the frame or centre. It also gives a three-step scale pulse on a layer,
 * chained through animation completions, each step starting from the layer's current state.
 */
#include "picker/QNLayout.h"

#include "platform/graphics/AffineTransform.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

namespace QNLayout {

namespace {

// The frame is read once and written once, so a setter changes only the part its lambda touches.
template <typename Change>
void changeFrame(ui::View& view, Change change) {
  cg::Rect frame = view.frame();
  change(frame);
  view.setFrame(frame);
}

void scaleStep(const std::shared_ptr<ca::Layer>& layer, double duration, double scale,
               ui::View::Completion completion) {
  // No delay; BeginFromCurrentState lets a step start from wherever an interrupted step left the
  // layer.
  ui::View::animateWithDuration(
      duration, 0, ui::kViewAnimationOptionBeginFromCurrentState,
      [layer, scale] { layer->setAffineTransform(cg::AffineTransform::makeScale(scale, scale)); },
      std::move(completion));
}

}  // namespace

double qnkv_left(const ui::View& view) { return view.frame().origin.x; }
void setQnkv_left(ui::View& view, double left) {
  changeFrame(view, [&](cg::Rect& frame) { frame.origin.x = left; });
}
double qnkv_top(const ui::View& view) { return view.frame().origin.y; }
void setQnkv_top(ui::View& view, double top) {
  changeFrame(view, [&](cg::Rect& frame) { frame.origin.y = top; });
}
double qnkv_right(const ui::View& view) { return view.frame().origin.x + view.frame().size.width; }
void setQnkv_right(ui::View& view, double right) {
  // The width is kept: with width 80, right 200 puts origin x at 120.
  changeFrame(view, [&](cg::Rect& frame) { frame.origin.x = right - frame.size.width; });
}
double qnkv_bottom(const ui::View& view) {
  return view.frame().origin.y + view.frame().size.height;
}
void setQnkv_bottom(ui::View& view, double bottom) {
  // The height is kept: with height 30, bottom 100 puts origin y at 70.
  changeFrame(view, [&](cg::Rect& frame) { frame.origin.y = bottom - frame.size.height; });
}
double qnkv_width(const ui::View& view) { return view.frame().size.width; }
void setQnkv_width(ui::View& view, double width) {
  changeFrame(view, [&](cg::Rect& frame) { frame.size.width = width; });
}
double qnkv_height(const ui::View& view) { return view.frame().size.height; }
void setQnkv_height(ui::View& view, double height) {
  changeFrame(view, [&](cg::Rect& frame) { frame.size.height = height; });
}
double qnkv_centerX(const ui::View& view) { return view.center().x; }
// Goes through the centre rather than the frame, so the size stays and the origin moves.
void setQnkv_centerX(ui::View& view, double centerX) { view.setCenter({centerX, view.center().y}); }
double qnkv_centerY(const ui::View& view) { return view.center().y; }
void setQnkv_centerY(ui::View& view, double centerY) { view.setCenter({view.center().x, centerY}); }
cg::Point qnkv_origin(const ui::View& view) { return view.frame().origin; }
void setQnkv_origin(ui::View& view, cg::Point origin) {
  changeFrame(view, [&](cg::Rect& frame) { frame.origin = origin; });
}
cg::Size qnkv_size(const ui::View& view) { return view.frame().size; }
void setQnkv_size(ui::View& view, cg::Size size) {
  changeFrame(view, [&](cg::Rect& frame) { frame.size = size; });
}

void showOscillatoryAnimationWithLayer(const std::shared_ptr<ca::Layer>& layer, long type) {
  // A null layer does nothing.
  if (!layer) return;
  double first = type == 0 ? 1.15 : 0.5;
  double second = type == 0 ? 0.92 : 1.15;
  // Each completion ignores its finished flag and starts the next step; the last step has no
  // completion.
  scaleStep(layer, 0.15, first, [layer, second](bool) {
    scaleStep(layer, 0.15, second, [layer](bool) { scaleStep(layer, 0.1, 1.0, nullptr); });
  });
}

}  // namespace QNLayout
