/*
 * Decides when a picture is too wide and decodes it upright through the image source's thumbnail
 * path, reduced so that its upright width fits the asked width. sizeScaledToWidth predicts the
 * size that reduction gives for a known pixel size. workingImageFromSource asks for kMaxWidth only
 * when shouldCompress says the upright picture is too wide. rotationWithAngle first turns an image
 * upright, then rescales it to pixel sides and turns it by quarter turns.
 */
#include "runtime/kit/ImageCompress.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"

namespace omvi::kit::ImageCompress {

bool shouldCompress(cg::Size pixelSize) { return pixelSize.width > kMaxWidth; }

cg::Size sizeScaledToWidth(cg::Size pixelSize, double width) {
  // A width that is not positive, a picture already narrow enough, or a picture with no height
  // keeps the size as it is, so this never enlarges.
  if (!(width > 0 && pixelSize.width > width && pixelSize.height > 0)) return pixelSize;
  // The same steps as a thumbnail of the image's longer side.
  double longSide = std::max(pixelSize.width, pixelSize.height);
  // Example: 8000×6000 at width 4096 gives long side 8000, target 4096 and factor 0.512, so
  // 4096×3072. A tall 3000×9000 at width 1500 gives target 4500 and factor 0.5, so 1500×4500.
  double target = std::max(1.0, std::round(longSide * width / pixelSize.width));
  double factor = target / longSide;
  return {std::max(1.0, std::round(pixelSize.width * factor)),
          std::max(1.0, std::round(pixelSize.height * factor))};
}

std::shared_ptr<ui::Image> imageFromeData(std::span<const std::uint8_t> data, double width) {
  auto source = cg::ImageSource::createWithData(data);
  if (!source) return nullptr;
  // Any decode failure becomes nullptr here, and its error is dropped.
  return ns::valueOr(imageFromSource(*source, width), std::shared_ptr<ui::Image>());
}

ns::Result<std::shared_ptr<ui::Image>> imageFromSource(const cg::ImageSource& source,
                                                       double width) {
  if (source.count() == 0) {
    return cg::makeImageError(cg::ImageErrorCode::EmptyData, "the source holds no image");
  }
  cg::ImageProperties properties = source.propertiesAtIndex(0);
  // The thumbnail bound applies to the longer side, so the asked width is turned into a long-side
  // limit through the ratio width / upright width.
  double uprightWidth = uprightPixelSize(source).width;
  int longSide = std::max(properties.pixelWidth, properties.pixelHeight);
  cg::ThumbnailOptions options;
  options.createWithTransform = true;
  if (width > 0 && uprightWidth > width) {
    options.maxPixelSize =
        std::max(1, static_cast<int>(std::lround(longSide * width / uprightWidth)));
  }
  // The error is preset so that a failed thumbnail call that sets none still reports a malformed
  // image.
  ns::Error error = cg::makeImageError(cg::ImageErrorCode::Malformed, "the image does not decode");
  cg::ImageRef pixels = source.createThumbnailAtIndex(0, options, &error);
  if (!pixels) return error;
  return ui::Image::imageWithCGImage(std::move(pixels));
}

cg::Size uprightPixelSize(const cg::ImageSource& source) {
  cg::ImageProperties properties = source.propertiesAtIndex(0);
  // Orientations 5 to 8 are the transposed ones, whose shown width is the stored height.
  bool sideways = properties.orientation >= 5 && properties.orientation <= 8;
  return sideways ? cg::Size{static_cast<double>(properties.pixelHeight),
                             static_cast<double>(properties.pixelWidth)}
                  : cg::Size{static_cast<double>(properties.pixelWidth),
                             static_cast<double>(properties.pixelHeight)};
}

ns::Result<std::shared_ptr<ui::Image>> workingImageFromSource(const cg::ImageSource& source) {
  // A width of 0 asks imageFromSource for the full size.
  return imageFromSource(source, shouldCompress(uprightPixelSize(source)) ? kMaxWidth : 0);
}

std::shared_ptr<ui::Image> adjustOrientationUp(const std::shared_ptr<ui::Image>& image) {
  if (!image) return nullptr;
  return image->uprightImage();
}

std::shared_ptr<ui::Image> rotationWithAngle(const std::shared_ptr<ui::Image>& image, double angle,
                                             cg::Size zoom) {
  // Only whole multiples of 90 are accepted; negative multiples pass as well.
  if (!image || !std::isfinite(angle) || std::fmod(angle, 90) != 0) return nullptr;
  auto upright = image->uprightImage();
  if (!upright || !upright->CGImage()) return nullptr;
  double scale = upright->scale();
  // Zoom is in points, so the image scale turns it into pixel sides; e.g. 100×50 points at scale 2
  // gives 200×100 pixels.
  double w = std::round(zoom.width * scale);
  double h = std::round(zoom.height * scale);
  // Sides are bounded before the conversion; the limit itself is the decoders'.
  if (!(w >= 1 && h >= 1 && w <= 1e9 && h <= 1e9) ||
      !cg::DecodeLimits::allowsFrame(static_cast<std::uint64_t>(w),
                                     static_cast<std::uint64_t>(h))) {
    return nullptr;
  }
  cg::ImageRef pixels = upright->CGImage();
  // Pixels are rescaled only when their size differs from the target.
  if (pixels->width() != w || pixels->height() != h) {
    pixels = pixels->scaledToSize(static_cast<int>(w), static_cast<int>(h));
  }
  // fmod keeps the sign, so -90 gives -1 turn and 450 gives 1.
  int turns = static_cast<int>(std::fmod(angle / 90, 4));
  if (pixels && turns != 0) pixels = pixels->rotatedQuarterTurns(turns);
  if (!pixels) return nullptr;
  // The upright image's scale is kept, so the result's point size is zoom, with the sides swapped
  // by an odd number of turns.
  return ui::Image::imageWithCGImage(std::move(pixels), scale);
}

}  // namespace omvi::kit::ImageCompress
