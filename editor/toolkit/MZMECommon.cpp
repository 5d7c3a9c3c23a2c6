/*
 * Helpers that act on a view's layer: capture it to an image, read one pixel's colour, round its
 * corners with rasterisation, and set shadow paths. The shadow helpers read shadowRadius, so the
 * radius must be set first, and they need calling again after the bounds change.
 */
#include "editor/toolkit/MZMECommon.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"

namespace MZMECommon {
namespace {

// A radius of 0 or below turns off the corners and rasterisation. When on, rasterisation runs at
// the screen's scale. Masking is touched only when masks is set.
void setCornerRadius(ui::View& view, float radius, bool masks) {
  ca::Layer& layer = *view.layer();
  bool on = radius > 0;
  if (masks) layer.setMasksToBounds(on);
  layer.setCornerRadius(on ? radius : 0);
  layer.setShouldRasterize(on);
  layer.setRasterizationScale(on ? ui::Screen::mainScreen()->scale() : 1);
}

}  // namespace

std::shared_ptr<ui::Image> MZME_captureImage(ui::View& view) {
  return MZME_captureImageAtFrame(view, cg::Rect::zero());
}

std::shared_ptr<ui::Image> MZME_captureImageAtFrame(ui::View& view, const cg::Rect& frame) {
  cg::Size size;
  cg::Point origin;
  // The zero rectangle means the whole bounds.
  if (frame == cg::Rect::zero()) {
    size = view.bounds().size;
    origin = view.bounds().origin;
  } else {
    size = frame.size;
    // The view is drawn shifted so the frame's origin lands at (0, 0). Example: frame (10, 20, 50,
    // 50) draws at (-10, -20).
    origin = {-frame.origin.x, -frame.origin.y};
  }
  ui::GraphicsBeginImageContextWithOptions(size, false, 0);
  view.drawViewHierarchyInRect({origin, view.bounds().size}, true);
  auto image = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  return image;
}

ui::Color MZME_colorOfPoint(ui::View& view, const cg::Point& point) {
  // A single-pixel bitmap; only the wanted point is kept.
  auto context = cg::Context::createBitmap(1, 1);
  // The layer draws top-down; move the wanted point onto the one pixel.
  context->translateCTM(0, 1);
  context->scaleCTM(1, -1);
  // After the flip, this moves the point onto pixel (0, 0).
  context->translateCTM(-point.x, -point.y);
  view.layer()->renderInContext(context);
  cg::Pixel p = context->makeImage()->pixelAt(0, 0);
  // Bytes 0 to 255 are scaled to 0 to 1 without un-premultiplying.
  return ui::Color::colorWithRed(p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0);
}

void MZME_setCornerRadius(ui::View& view, float radius) { setCornerRadius(view, radius, true); }

void MZME_setCornerRadiusWithoutMasks(ui::View& view, float radius) {
  setCornerRadius(view, radius, false);
}

void MZME_updateSquareShadow(ui::View& view) {
  ca::Layer& layer = *view.layer();
  double r = layer.shadowRadius();
  // A zero radius clears the shadow path.
  if (r == 0) {
    layer.setShadowPath(std::nullopt);
    return;
  }
  double w = view.bounds().size.width, h = view.bounds().size.height;
  // Four staggered strips, one per side.
  auto path = ui::BezierPath::bezierPath();
  path.setLineJoinStyle(cg::LineJoin::Round);
  // Strips r thick, moved r/2 outward. Example: w 100, h 60, r 10 gives top (5, -5, 90, 10), left
  // (-5, 0, 10, 50), right (95, 10, 10, 50) and bottom (0, 55, 90, 10).
  path.appendPath(ui::BezierPath::bezierPathWithRect(cg::Rect::make(r / 2, -r / 2, w - r, r)));
  path.appendPath(ui::BezierPath::bezierPathWithRect(cg::Rect::make(-r / 2, 0, r, h - r)));
  path.appendPath(ui::BezierPath::bezierPathWithRect(cg::Rect::make(w - r / 2, r, r, h - r)));
  path.appendPath(ui::BezierPath::bezierPathWithRect(cg::Rect::make(0, h - r / 2, w - r, r)));
  layer.setShadowPath(path.CGPath());
}

void MZME_updateCircleShadow(ui::View& view) {
  ca::Layer& layer = *view.layer();
  double r = layer.shadowRadius();
  if (r == 0) {
    layer.setShadowPath(std::nullopt);
    return;
  }
  cg::Rect b = view.bounds();
  // The bounds grow by r/2 on each side. A corner radius of half the width makes a square view's
  // shadow a circle.
  cg::Rect grown =
      cg::Rect::make(b.minX() - r / 2, b.minY() - r / 2, b.width() + r, b.height() + r);
  auto path = ui::BezierPath::bezierPathWithRoundedRect(grown, b.width() / 2);
  path.setLineJoinStyle(cg::LineJoin::Round);
  layer.setShadowPath(path.CGPath());
}

}  // namespace MZMECommon
