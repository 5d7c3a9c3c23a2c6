/*
 * Renders a view to an image and crops it to a rectangle, and scans an image's rows for any pixel
 * that is not opaque and near-white.
 */
#include "runtime/core/UIImageSLX.h"

#include <cmath>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/View.h"

namespace UIImageSLX {

namespace {

// Anti-aliasing and colour rounding leave near-white pixels on a white page.
constexpr int kWhiteFloor = 250;

}  // namespace

std::shared_ptr<ui::Image> screenshot(ui::View& view, const cg::Rect& clipRect) {
  if (clipRect.size.width <= 0 || clipRect.size.height <= 0) return nullptr;
  auto image = ui::Renderer::imageOfView(view);
  if (!image || !image->CGImage()) return nullptr;
  const cg::Size size = image->size();
  // The pixel-per-point scale comes from the rendered image: 750 pixels over 375 points gives 2,
  // so a clip of (10, 20, 100×50) points crops pixels (20, 40, 200×100).
  const double scale = size.width > 0 ? image->CGImage()->width() / size.width : 1;
  auto cropped = image->CGImage()->croppedToRect(
      cg::Rect{{clipRect.origin.x * scale, clipRect.origin.y * scale},
               {clipRect.size.width * scale, clipRect.size.height * scale}});
  if (!cropped) return nullptr;
  // The crop keeps that scale, so its point size matches clipRect.
  return ui::Image::imageWithCGImage(cropped, scale);
}

bool checkImageIsPureWhite(const ui::Image& image) {
  return checkImageIsPureWhite(image, PureWhiteMode::Whole);
}

bool checkImageIsPureWhite(const ui::Image& image, PureWhiteMode mode) {
  const auto& cg = image.CGImage();
  if (!cg) return true;
  const int height = cg->height();
  int from = 0, to = height;
  switch (mode) {
    // Each mode takes a third of the rows by integer division: at height 100 a third is 33, so Top
    // scans rows 0–32, Bottom 67–99 and Center 33–66.
    case PureWhiteMode::Top:
      to = height / 3;
      break;
    case PureWhiteMode::Bottom:
      from = height - height / 3;
      break;
    case PureWhiteMode::Center:
      from = height / 3;
      to = height - height / 3;
      break;
    case PureWhiteMode::Whole:
      break;
  }
  for (int y = from; y < to; ++y) {
    for (int x = 0; x < cg->width(); ++x) {
      const cg::Pixel p = cg->pixelAt(x, y);
      // A pixel fails when it is not fully opaque or when any channel is below kWhiteFloor.
      if (p.a != 255 || p.r < kWhiteFloor || p.g < kWhiteFloor || p.b < kWhiteFloor) return false;
    }
  }
  return true;
}

}  // namespace UIImageSLX
