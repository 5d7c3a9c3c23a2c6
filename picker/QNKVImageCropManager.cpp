/*
 * Draws the crop shade and cuts crops out of a zoomed and panned image view. cropImageView
 * measures where the image view sits in the container and turns that offset and the zoom into a
 * transform. newTransformedImage then redraws the source at its point size through newScaledImage
 * and draws it through the transform into a bitmap sized to the crop times the screen scale. The
 * image manager fixes the result's orientation. circularClipImage works on a finished image.
 */
#include "picker/QNKVImageCropManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "picker/QNKVImageManager.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/View.h"

namespace {

// Bitmap contexts take whole pixels; a size that rounds to nothing still gets one.
int pixels(double value) { return std::max(1, static_cast<int>(value)); }

}  // namespace

void QNKVImageCropManager::overlayClippingWithView(ui::View& view, const cg::Rect& cropRect,
                                                   const ui::View& containerView,
                                                   bool needCircleCrop) {
  cg::Path path;
  // The screen rectangle and the inner shape are filled even-odd, so the inner shape becomes a
  // hole and only its surround is shaded.
  path.addRect(ui::Screen::mainScreen()->bounds());
  if (needCircleCrop) {
    const cg::Point centre = containerView.center();
    // Starting at the circle's rightmost point, where an arc from angle 0 begins, keeps a stray
    // line from joining the arc to the earlier point.
    path.moveTo(centre.x + cropRect.size.width / 2, centre.y);
    path.addArc(centre.x, centre.y, cropRect.size.width / 2, 0, 2 * std::numbers::pi, false);
    path.closeSubpath();
  } else {
    path.addRect(cropRect);
  }
  auto layer = ca::ShapeLayer::layer();
  layer->setPath(path);
  layer->setFillRule(ca::FillRule::EvenOdd);
  layer->setFillColor(ui::Color::blackColor());
  layer->setOpacity(0.5);
  view.layer()->addSublayer(layer);
}

std::shared_ptr<ui::Image> QNKVImageCropManager::cropImageView(const ui::ImageView& imageView,
                                                               const cg::Rect& rect,
                                                               double zoomScale,
                                                               const ui::View& containerView) {
  auto image = imageView.image();
  if (!image || !image->CGImage()) return nullptr;
  const cg::Rect r = imageView.convertRectToView(imageView.bounds(), &containerView);
  // The image view's centre is measured from the crop rectangle's centre horizontally and from the
  // container's centre vertically.
  const double tx = r.midX() - rect.midX();
  const double ty = r.midY() - containerView.center().y;
  const auto transform =
      cg::AffineTransform::identity().translatedBy(tx, ty).scaledBy(zoomScale, zoomScale);
  // The output width is the crop width in pixels: a 300-point crop at screen scale 3 gives 900.
  auto bitmap = newTransformedImage(transform, image->CGImage(), image->size(),
                                    rect.size.width * ui::Screen::mainScreen()->scale(), rect.size,
                                    imageView.frame().size);
  if (!bitmap) return nullptr;
  return QNKVImageManager::manager()->fixOrientation(ui::Image::imageWithCGImage(bitmap));
}

cg::ImageRef QNKVImageCropManager::newTransformedImage(const cg::AffineTransform& transform,
                                                       const cg::ImageRef& sourceImage,
                                                       cg::Size sourceSize, double outputWidth,
                                                       cg::Size cropSize, cg::Size imageViewSize) {
  if (!sourceImage || cropSize.width <= 0 || cropSize.height <= 0) return nullptr;
  auto scaled = newScaledImage(sourceImage, sourceSize);
  if (!scaled) return nullptr;
  // The height keeps the crop's aspect: a 300 × 200 crop at width 900 gives 600 pixels.
  const double outputHeight = cropSize.height / cropSize.width * outputWidth;
  auto context = cg::Context::createBitmap(pixels(outputWidth), pixels(outputHeight));
  context->clearRect(
      {{0, 0}, {static_cast<double>(context->width()), static_cast<double>(context->height())}});
  // Maps crop points to output pixels, moves the origin to the crop's centre and flips y on both
  // sides of the transform so it applies in view coordinates; the image is then drawn at the image
  // view's size, centred on that origin.
  context->scaleCTM(outputWidth / cropSize.width, outputHeight / cropSize.height);
  context->translateCTM(cropSize.width / 2, cropSize.height / 2);
  context->scaleCTM(1, -1);
  context->concatCTM(transform);
  context->scaleCTM(1, -1);
  context->drawImage({{-imageViewSize.width / 2, -imageViewSize.height / 2},
                      {imageViewSize.width, imageViewSize.height}},
                     *scaled);
  return context->makeImage();
}

// Redraws the source at the given point size in whole pixels, with no smoothing; the crop draws
// from this copy.
cg::ImageRef QNKVImageCropManager::newScaledImage(const cg::ImageRef& source, cg::Size size) {
  if (!source) return nullptr;
  const int w = pixels(size.width);
  const int h = pixels(size.height);
  auto context = cg::Context::createBitmap(w, h);
  context->setInterpolationQuality(cg::InterpolationQuality::None);
  context->translateCTM(w / 2.0, h / 2.0);
  context->drawImage({{-w / 2.0, -h / 2.0}, {static_cast<double>(w), static_cast<double>(h)}},
                     *source);
  return context->makeImage();
}

std::shared_ptr<ui::Image> QNKVImageCropManager::circularClipImage(
    const std::shared_ptr<ui::Image>& image) {
  if (!image) return nullptr;
  const cg::Size size = image->size();
  // Rendered at the screen's scale, so a 100-point image comes out 300 pixels wide at scale 3.
  ui::GraphicsBeginImageContextWithOptions(size, false, ui::Screen::mainScreen()->scale());
  auto context = ui::GraphicsGetCurrentContext();
  if (!context) return nullptr;
  const cg::Rect rect{{0, 0}, size};
  context->addEllipseInRect(rect);
  context->clip();
  image->drawInRect(rect);
  auto result = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  return result;
}
