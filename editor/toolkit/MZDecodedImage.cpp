/*
 * Redraws a bitmap image upright into a new bitmap context, optionally scaled to fit or fill a
 * target pixel size, so the result holds decoded pixels. The orientation number picks a turn and a
 * mirror, and orientations 2, 3, 6 and 7 swap the output's width and height. The copy and
 * from-image helpers call the redraw with no target and orientation 0, which no switch case
 * matches. MZDecodedImage rewraps the input's bitmap without redrawing it.
 */
#include "editor/toolkit/MZDecodedImage.h"

#include <cmath>
#include <numbers>

#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"

namespace {

bool isSidewaysOrientation(int orientation) {
  return orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
}

bool keepsAlpha(cg::ImageAlphaInfo info) {
  switch (info) {
    case cg::ImageAlphaInfo::PremultipliedLast:
    case cg::ImageAlphaInfo::PremultipliedFirst:
    case cg::ImageAlphaInfo::Last:
    case cg::ImageAlphaInfo::First:
      return true;
    default:
      return false;
  }
}

}  // namespace

cg::ImageRef MZCGImageCreateRedrawn(const cg::ImageRef& source, unsigned long mode, int orientation,
                                    double targetWidth, double targetHeight) {
  if (!source || source->width() == 0 || source->height() == 0) return nullptr;
  bool sideways = isSidewaysOrientation(orientation);
  double W = sideways ? source->height() : source->width();
  double H = sideways ? source->width() : source->height();
  // The factors are taken against the upright size. For a 400x300 source with no swap and a
  // 200x200 target, fit gives 0.5 (200x150), and fill, mode 2, gives 0.667 (267x200).
  if (targetWidth > 0 && targetHeight > 0) {
    float heightRatio = static_cast<float>(targetHeight / H);
    float widthRatio = static_cast<float>(targetWidth / W);
    float factor =
        mode == 2 ? std::max(heightRatio, widthRatio) : std::min(heightRatio, widthRatio);
    W = std::lround(factor * static_cast<float>(W));
    H = std::lround(factor * static_cast<float>(H));
  }
  // A factor small enough to round a side to 0 yields no image.
  if (W < 1 || H < 1) return nullptr;

  cg::AffineTransform t;
  switch (orientation) {
    case 1:
    case 5:
      t = t.translatedBy(W, H).rotatedBy(std::numbers::pi);
      break;
    case 2:
    case 6:
      t = t.translatedBy(W, 0).rotatedBy(std::numbers::pi / 2);
      break;
    case 3:
    case 7:
      t = t.translatedBy(0, H).rotatedBy(-std::numbers::pi / 2);
      break;
    default:
      break;
  }
  switch (orientation) {
    case 4:
    case 5:
      t = t.translatedBy(W, 0).scaledBy(-1, 1);
      break;
    case 6:
    case 7:
      t = t.translatedBy(H, 0).scaledBy(-1, 1);
      break;
    default:
      break;
  }

  // The last argument is set when the source's alpha kind is none of the four that keepsAlpha
  // lists.
  auto context = cg::Context::createBitmap(static_cast<int>(W), static_cast<int>(H),
                                           !keepsAlpha(source->alphaInfo()));
  if (!context) return nullptr;
  context->concatCTM(t);
  context->setInterpolationQuality(cg::InterpolationQuality::High);
  // For swapped orientations the image is drawn at the source's own proportions, H by W, and the
  // transform turns it into the W by H bitmap.
  context->drawImage(sideways ? cg::Rect::make(0, 0, H, W) : cg::Rect::make(0, 0, W, H), *source);
  return context->makeImage();
}

cg::ImageRef MZCGImageCreateDecodedCopy(const cg::ImageRef& source) {
  return MZCGImageCreateRedrawn(source, 1, 0, 0, 0);
}

cg::ImageRef MZCGImageCreateDecodedFromImage(const std::shared_ptr<ui::Image>& image) {
  if (!image || image->images().size() >= 2 || !image->CGImage()) return nullptr;
  return MZCGImageCreateDecodedCopy(image->CGImage());
}

std::shared_ptr<ui::Image> MZDecodedImage(const std::shared_ptr<ui::Image>& image) {
  if (!image || image->images().size() >= 2 || !image->CGImage()) return image;
  // A bitmap here is decoded pixels already: a redraw would only be a second copy of a picture
  // that may be hundreds of megabytes, so the new image shares them.
  return ui::Image::imageWithCGImage(image->CGImage(), image->scale(), image->imageOrientation());
}
