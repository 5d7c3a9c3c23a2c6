#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Rect.h"

namespace ns {
struct Error;
}

namespace ui {

// The device's image orientations, with its numbering.
enum class ImageOrientation {
  Up = 0,
  Down = 1,
  Left = 2,
  Right = 3,
  UpMirrored = 4,
  DownMirrored = 5,
  LeftMirrored = 6,
  RightMirrored = 7,
};

ImageOrientation imageOrientationFromExif(int exifOrientation);  // 1-8; others give Up
// 2 or 3 for a file whose base name ends in "@2x" or "@3x", 1 for any other: the scale
// Image::imageWithContentsOfFile gives its image.
double imageScaleOfFile(const std::filesystem::path& path);
int exifOrientationFromImageOrientation(ImageOrientation orientation);
bool isSideways(ImageOrientation orientation);  // Left, Right and their mirrored forms

// An image as the app sees it: pixels (`cg::Image`) with a scale and an orientation, or, for an
// animated image, frames with a total duration. Immutable and shared; any thread.
class Image : public std::enable_shared_from_this<Image> {
 public:
  // The first image of the data, with the EXIF orientation of a JPEG. An animated GIF or WebP
  // gives its first frame as a still image, as on the device. nullptr when nothing decodes.
  static std::shared_ptr<Image> imageWithData(std::span<const std::uint8_t> data, double scale = 1,
                                              ns::Error* error = nullptr);
  // The same, decoded no larger than needed (cg::ImageSource::createReducedImageAtIndex): the
  // stored pixels' longer side at least `minLongSide`, 0 for full size; where the decode limits
  // refuse that, the largest reduction they allow. Turned upright by its EXIF orientation as it
  // is decoded (orientation Up), scale 1.
  static std::shared_ptr<Image> reducedImageWithData(std::span<const std::uint8_t> data,
                                                     int minLongSide, ns::Error* error = nullptr);
  // The scale comes from an "@2x" or "@3x" at the end of the file's base name.
  static std::shared_ptr<Image> imageWithContentsOfFile(const std::filesystem::path& path,
                                                        ns::Error* error = nullptr);
  // The image "NAME.png" (or its "@2x"/"@3x" variant; NAME may carry a folder part such as
  // "SolluxApi.bundle/") in the main bundle, else in the resource folders added below; nullptr
  // when there is none.
  static std::shared_ptr<Image> imageNamed(const std::string& name);
  // A further folder imageNamed looks in after the main bundle (the page runtime's resources).
  static void addResourceFolder(const std::filesystem::path& folder);
  static std::shared_ptr<Image> imageWithCGImage(
      cg::ImageRef image, double scale = 1, ImageOrientation orientation = ImageOrientation::Up);
  // Frames share the first frame's size and scale; nullptr for no frames.
  static std::shared_ptr<Image> animatedImageWithImages(
      const std::vector<std::shared_ptr<Image>>& images, double duration);

  // Points: pixels divided by the scale, width and height swapped for a sideways orientation.
  cg::Size size() const;
  double scale() const { return scale_; }
  ImageOrientation imageOrientation() const { return orientation_; }
  const cg::ImageRef& CGImage() const { return cgImage_; }
  // Frames of an animated image; empty for a still one.
  const std::vector<std::shared_ptr<Image>>& images() const { return images_; }
  double duration() const { return duration_; }

  // The map from the bitmap's pixels to a rectangle of a top-down user space that shows the
  // image upright there.
  cg::AffineTransform transformForDrawingInRect(const cg::Rect& rect) const;
  // Draws upright into a top-down context (an image context), as the device's image drawing
  // does; a y-up bitmap context shows it upside down, as on the device.
  void drawInRect(cg::Context& context, const cg::Rect& rect,
                  cg::BlendMode blendMode = cg::BlendMode::Normal, double alpha = 1) const;
  void drawAtPoint(cg::Context& context, const cg::Point& point) const;
  // The same into the current context (see ImageContext.h); nothing without one.
  void drawInRect(const cg::Rect& rect) const;
  void drawAtPoint(const cg::Point& point) const;

  // The name of the resource file it was read from, without folder, scale suffix and
  // extension ("EditImagePenToolBtn"); empty for an image made otherwise.
  const std::string& resourceName() const { return resourceName_; }

  // The pixels turned upright, orientation Up, same scale; this image when already upright.
  std::shared_ptr<Image> uprightImage() const;

 private:
  Image() = default;

  cg::ImageRef cgImage_;
  double scale_ = 1;
  ImageOrientation orientation_ = ImageOrientation::Up;
  std::vector<std::shared_ptr<Image>> images_;
  double duration_ = 0;
  std::string resourceName_;
};

// JPEG data of the bitmap as it is stored, at a quality of 0-1, with the orientation written as
// an EXIF orientation tag (so decoders that honour it see the image upright), as the device does.
std::optional<std::vector<std::uint8_t>> ImageJPEGRepresentation(const Image& image,
                                                                 double quality);
// PNG data of the image turned upright: PNG has no orientation the device's readers honour, so
// writing the stored pixels would lose it.
std::optional<std::vector<std::uint8_t>> ImagePNGRepresentation(const Image& image);

}  // namespace ui
