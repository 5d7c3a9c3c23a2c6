/*
 * Builds ui::Image values from encoded data, files or existing bitmaps, and keeps a point scale
 * and an EXIF-style orientation beside the bitmap. size() and the drawing transform both account
 * for that orientation, so a sideways image reports and draws with its width and height swapped.
 * uprightImage bakes the orientation into new pixels. The JPEG representation passes the
 * orientation to the encoder, while the PNG one writes upright pixels. File loading takes the
 * scale from an @2x or @3x suffix on the file name.
 */
#include "platform/graphics/UIImage.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

namespace ui {

// Maps EXIF values 2–8; any other value, including 1, 0 and negatives, gives Up.
ImageOrientation imageOrientationFromExif(int exifOrientation) {
  switch (exifOrientation) {
    case 2:
      return ImageOrientation::UpMirrored;
    case 3:
      return ImageOrientation::Down;
    case 4:
      return ImageOrientation::DownMirrored;
    case 5:
      return ImageOrientation::LeftMirrored;
    case 6:
      return ImageOrientation::Right;
    case 7:
      return ImageOrientation::RightMirrored;
    case 8:
      return ImageOrientation::Left;
    default:
      return ImageOrientation::Up;
  }
}

// The inverse of imageOrientationFromExif; the return after the switch covers values outside the
// enum.
int exifOrientationFromImageOrientation(ImageOrientation orientation) {
  switch (orientation) {
    case ImageOrientation::Up:
      return 1;
    case ImageOrientation::UpMirrored:
      return 2;
    case ImageOrientation::Down:
      return 3;
    case ImageOrientation::DownMirrored:
      return 4;
    case ImageOrientation::LeftMirrored:
      return 5;
    case ImageOrientation::Right:
      return 6;
    case ImageOrientation::RightMirrored:
      return 7;
    case ImageOrientation::Left:
      return 8;
  }
  return 1;
}

// The four orientations that turn the picture a quarter turn, which is why width and height swap.
bool isSideways(ImageOrientation o) {
  return o == ImageOrientation::Left || o == ImageOrientation::Right ||
         o == ImageOrientation::LeftMirrored || o == ImageOrientation::RightMirrored;
}

// Failures come back as nullptr, with the reason in error. The first image's orientation comes
// from its properties, and the scale is used as given.
std::shared_ptr<Image> Image::imageWithData(std::span<const std::uint8_t> data, double scale,
                                            ns::Error* error) {
  auto source = cg::ImageSource::createWithData(data, error);
  if (!source) return nullptr;
  cg::ImageRef image = source->createImageAtIndex(0, error);
  if (!image) return nullptr;
  return imageWithCGImage(std::move(image), scale,
                          imageOrientationFromExif(source->propertiesAtIndex(0).orientation));
}

// The result is always given scale 1 and orientation Up, whatever the file's orientation tag says.
std::shared_ptr<Image> Image::reducedImageWithData(std::span<const std::uint8_t> data,
                                                   int minLongSide, ns::Error* error) {
  auto source = cg::ImageSource::createWithData(data, error);
  if (!source) return nullptr;
  cg::ImageRef image = source->createReducedImageAtIndex(0, {minLongSide, true}, error);
  if (!image) return nullptr;
  return imageWithCGImage(std::move(image), 1, ImageOrientation::Up);
}

namespace {

// The regex is a function-local static, so it is built once and its construction is thread-safe.
const std::regex& scaleSuffix() {
  static const std::regex suffix("@([23])x$");
  return suffix;
}

}  // namespace

double imageScaleOfFile(const std::filesystem::path& path) {
  std::smatch match;
  const std::string stem = path.stem().string();
  return std::regex_search(stem, match, scaleSuffix()) ? std::stod(match[1].str()) : 1;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::filesystem::path& path,
                                                      ns::Error* error) {
  auto source = cg::ImageSource::createWithFile(path, error);
  if (!source) return nullptr;
  cg::ImageRef image = source->createImageAtIndex(0, error);
  if (!image) return nullptr;
  auto result =
      imageWithCGImage(std::move(image), imageScaleOfFile(path),
                       imageOrientationFromExif(source->propertiesAtIndex(0).orientation));
  result->resourceName_ = std::regex_replace(path.stem().string(), scaleSuffix(), "");
  return result;
}

// A scale of 0, a negative scale or NaN becomes 1. Every factory creates its Image through a
// shared_ptr, which uprightImage's shared_from_this depends on.
std::shared_ptr<Image> Image::imageWithCGImage(cg::ImageRef image, double scale,
                                               ImageOrientation orientation) {
  if (!image) return nullptr;
  std::shared_ptr<Image> result(new Image);
  result->cgImage_ = std::move(image);
  result->scale_ = scale > 0 ? scale : 1;
  result->orientation_ = orientation;
  return result;
}

// One null frame makes the whole call fail. The result shows the first frame's bitmap, scale and
// orientation, and the duration is stored unchanged.
std::shared_ptr<Image> Image::animatedImageWithImages(
    const std::vector<std::shared_ptr<Image>>& images, double duration) {
  if (images.empty() || !images.front()) return nullptr;
  for (const auto& frame : images) {
    if (!frame) return nullptr;
  }
  std::shared_ptr<Image> result(new Image);
  result->cgImage_ = images.front()->cgImage_;
  result->scale_ = images.front()->scale_;
  result->orientation_ = images.front()->orientation_;
  result->images_ = images;
  result->duration_ = duration;
  return result;
}

// The size in points is the pixel size divided by the scale, with the two swapped when sideways.
// For example, a 300 × 200 bitmap at scale 2 with orientation Right gives 100 × 150.
cg::Size Image::size() const {
  if (!cgImage_) return {};
  double w = cgImage_->width() / scale_;
  double h = cgImage_->height() / scale_;
  return isSideways(orientation_) ? cg::Size{h, w} : cg::Size{w, h};
}

// o places the bitmap in an upright box of wd × hd pixels; the result is then scaled to the rect's
// size and moved to its origin. For example, Right on a 300 × 200 bitmap gives a 200 × 300 box,
// which is then scaled by rect.width / 200 and rect.height / 300. cgImage_ must be non-null, as
// drawInRect checks before calling.
cg::AffineTransform Image::transformForDrawingInRect(const cg::Rect& rect) const {
  double ws = cgImage_->width();
  double hs = cgImage_->height();
  cg::AffineTransform o;
  switch (orientation_) {
    case ImageOrientation::Up:
      break;
    case ImageOrientation::UpMirrored:
      o = {-1, 0, 0, 1, ws, 0};
      break;
    case ImageOrientation::Down:
      o = {-1, 0, 0, -1, ws, hs};
      break;
    case ImageOrientation::DownMirrored:
      o = {1, 0, 0, -1, 0, hs};
      break;
    case ImageOrientation::LeftMirrored:
      o = {0, 1, 1, 0, 0, 0};
      break;
    case ImageOrientation::Right:
      o = {0, 1, -1, 0, hs, 0};
      break;
    case ImageOrientation::RightMirrored:
      o = {0, -1, -1, 0, hs, ws};
      break;
    case ImageOrientation::Left:
      o = {0, -1, 1, 0, 0, ws};
      break;
  }
  double wd = isSideways(orientation_) ? hs : ws;
  double hd = isSideways(orientation_) ? ws : hs;
  return o.concat(cg::AffineTransform::makeScale(rect.size.width / wd, rect.size.height / hd))
      .concat(cg::AffineTransform::makeTranslation(rect.origin.x, rect.origin.y));
}

void Image::drawInRect(cg::Context& context, const cg::Rect& rect, cg::BlendMode blendMode,
                       double alpha) const {
  // Nothing is drawn for a missing bitmap, a null rect, or a rect of zero width or height.
  if (!cgImage_ || rect.isNull() || rect.size.width == 0 || rect.size.height == 0) return;
  // Saving and restoring the graphics state keeps this blend mode and alpha from affecting later
  // drawing.
  context.saveGState();
  context.setBlendMode(blendMode);
  context.setAlpha(alpha);
  context.drawImage(*cgImage_, transformForDrawingInRect(rect));
  context.restoreGState();
}

void Image::drawAtPoint(cg::Context& context, const cg::Point& point) const {
  drawInRect(context, cg::Rect{point, size()});
}

void Image::drawInRect(const cg::Rect& rect) const {
  // Draws nothing when there is no current context; the same holds for the drawAtPoint overload
  // below.
  if (auto context = GraphicsGetCurrentContext()) drawInRect(*context, rect);
}

void Image::drawAtPoint(const cg::Point& point) const {
  if (auto context = GraphicsGetCurrentContext()) drawAtPoint(*context, point);
}

// Returns the image itself when it is already Up or has no bitmap. Otherwise it builds a new
// bitmap with the orientation applied and keeps the same scale.
std::shared_ptr<Image> Image::uprightImage() const {
  if (orientation_ == ImageOrientation::Up || !cgImage_) {
    return std::const_pointer_cast<Image>(shared_from_this());
  }
  cg::ImageRef upright =
      cgImage_->applyingExifOrientation(exifOrientationFromImageOrientation(orientation_));
  return imageWithCGImage(std::move(upright), scale_, ImageOrientation::Up);
}

// The pixels are encoded as stored, and the orientation is passed to the encoder as its EXIF
// value. The result is nullopt when there is no bitmap or when encoding fails.
std::optional<std::vector<std::uint8_t>> ImageJPEGRepresentation(const Image& image,
                                                                 double quality) {
  if (!image.CGImage()) return std::nullopt;
  std::vector<std::uint8_t> out;
  if (!cg::JpegCodec::encode(*image.CGImage(), quality,
                             exifOrientationFromImageOrientation(image.imageOrientation()), out)) {
    return std::nullopt;
  }
  return out;
}

// The PNG encoder takes no orientation, so the pixels are first made upright.
std::optional<std::vector<std::uint8_t>> ImagePNGRepresentation(const Image& image) {
  if (!image.CGImage()) return std::nullopt;
  auto upright = image.uprightImage();
  std::vector<std::uint8_t> out;
  if (!upright || !cg::PngCodec::encode(*upright->CGImage(), out)) return std::nullopt;
  return out;
}

}  // namespace ui
