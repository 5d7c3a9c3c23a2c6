#include "picker/ImageExport.h"

#include <cmath>

#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"

namespace omvi::picker::ImageExport {

namespace {

constexpr double kLimit = 1080;

// Whole numbers that float arithmetic left a hair off (1440.0000000002) would grow a pixel.
double snapped(double value) {
  double nearest = std::round(value);
  return std::fabs(value - nearest) < 1e-6 ? nearest : value;
}

}  // namespace

std::shared_ptr<ui::Image> imageWithOriginalImage(const std::shared_ptr<ui::Image>& image) {
  if (!image) return nullptr;
  cg::Size size = image->size();
  if (size.width < kLimit || size.height < kLimit) return image;
  double ratio = size.width / size.height;
  double width = ratio > 1 ? kLimit * ratio : kLimit;
  double height = ratio > 1 ? kLimit : kLimit / ratio;
  return imageCompressWithImage(image, snapped(height), snapped(width));
}

std::shared_ptr<ui::Image> imageCompressWithImage(const std::shared_ptr<ui::Image>& image,
                                                  double targetHeight, double targetWidth) {
  if (!image) return nullptr;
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

}  // namespace omvi::picker::ImageExport
