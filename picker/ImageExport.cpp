/*
 * Shrinks images whose sides both reach 1080 so that the shorter side becomes exactly 1080 pixels,
 * for images in memory and for encoded data. reducedSize picks the target size, and
 * imageCompressWithImage redraws to it at scale 1. The JPEG variants encode that result. The data
 * variant first decodes only as much as the target needs, then redraws.
 */
#include "picker/ImageExport.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"

namespace omvi::picker::ImageExport {

namespace {

constexpr double kLimit = 1080;

// Whole numbers that float arithmetic left a hair off (1440.0000000002) would grow a pixel.
double snapped(double value) {
  double nearest = std::round(value);
  return std::fabs(value - nearest) < 1e-6 ? nearest : value;
}

// The size the rule gives an image of `size` points, or nothing when it stays as it is.
std::optional<cg::Size> reducedSize(cg::Size size) {
  // Both sides must be at least 1080. A square image of exactly 1080 still gets a size and is
  // redrawn at 1080 x 1080.
  if (size.width < kLimit || size.height < kLimit) return std::nullopt;
  double ratio = size.width / size.height;
  // Example: 4032 x 3024 gives a ratio of 1.333…, so the width is 1080 x 1.333… (about 1440,
  // snapped) and the height is 1080. A portrait image keeps width 1080 and takes the longer
  // height.
  double width = ratio > 1 ? kLimit * ratio : kLimit;
  double height = ratio > 1 ? kLimit : kLimit / ratio;
  return cg::Size{snapped(width), snapped(height)};
}

}  // namespace

std::shared_ptr<ui::Image> imageWithOriginalImage(const std::shared_ptr<ui::Image>& image) {
  if (!image) return nullptr;
  auto size = reducedSize(image->size());
  if (!size) return image;
  // This call takes the height before the width.
  return imageCompressWithImage(image, size->height, size->width);
}

std::shared_ptr<ui::Image> imageCompressWithImage(const std::shared_ptr<ui::Image>& image,
                                                  double targetHeight, double targetWidth) {
  if (!image) return nullptr;
  // Scale 1 makes the target sizes pixel counts.
  ui::GraphicsBeginImageContextWithOptions({targetWidth, targetHeight}, false, 1);
  image->drawInRect(cg::Rect{{0, 0}, {targetWidth, targetHeight}});
  auto result = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  return result;
}

std::shared_ptr<ui::Image> imageWithOriginalImage(const std::shared_ptr<ui::Image>& image,
                                                  double quality) {
  auto data = dataWithOriginalImage(image, quality);
  if (!data) return nullptr;
  return ui::Image::imageWithData(*data);
}

std::optional<std::vector<std::uint8_t>> dataWithOriginalImage(
    const std::shared_ptr<ui::Image>& image, double quality) {
  auto smaller = imageWithOriginalImage(image);
  if (!smaller) return std::nullopt;
  return ui::ImageJPEGRepresentation(*smaller, quality);
}

std::optional<std::vector<std::uint8_t>> dataWithOriginalImage(
    const std::shared_ptr<ui::Image>& image) {
  return dataWithOriginalImage(image, 1.0);
}

std::optional<std::vector<std::uint8_t>> dataWithOriginalImageData(
    std::span<const std::uint8_t> data, double quality) {
  auto source = cg::ImageSource::createWithData(data);
  if (!source || source->count() == 0) return std::nullopt;
  const cg::ImageProperties properties = source->propertiesAtIndex(0);
  const cg::Size stored{static_cast<double>(properties.pixelWidth),
                        static_cast<double>(properties.pixelHeight)};
  // The rule works on the upright size; the shorter side is the same either way.
  const auto size = reducedSize(properties.orientation >= 5 && properties.orientation <= 8
                                    ? cg::Size{stored.height, stored.width}
                                    : stored);
  // The long side of the reduced size, rounded up with a small allowance so that 1440.0000001
  // stays 1440. It is 0 when the size stays. Example: stored 4032 x 3024 with orientation 6
  // becomes 3024 x 4032 upright, reduces to 1080 x 1440, and gives 1440.
  const int minLongSide =
      size ? static_cast<int>(std::ceil(std::max(size->width, size->height) - 1e-6)) : 0;
  // Turned upright as it decodes.
  auto image =
      ui::Image::imageWithCGImage(source->createReducedImageAtIndex(0, {minLongSide, true}));
  if (!image) return std::nullopt;
  // The decode is at least the requested size, not exactly it, so the image is redrawn to the
  // exact reduced size.
  if (size) image = imageCompressWithImage(image, size->height, size->width);
  if (!image) return std::nullopt;
  return ui::ImageJPEGRepresentation(*image, quality);
}

}  // namespace omvi::picker::ImageExport
