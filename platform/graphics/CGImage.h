#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/graphics/Rect.h"

typedef struct _cairo_surface cairo_surface_t;

namespace cg {

// How the source of an image stored alpha, with the device's values. Pixels are always held
// premultiplied; this only records what the image came from (a JPEG has no alpha, a PNG may).
enum class ImageAlphaInfo {
  None = 0,
  PremultipliedLast = 1,
  PremultipliedFirst = 2,
  Last = 3,
  First = 4,
  NoneSkipLast = 5,
  NoneSkipFirst = 6,
  Only = 7,
};

// One premultiplied pixel, components 0-255.
struct Pixel {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Pixel& other) const = default;
};

// A new zeroed ARGB32 image surface, as cairo_image_surface_create makes it (check its status).
// A large one lies on huge pages, so that filling it costs far fewer page faults.
cairo_surface_t* createImageSurface(int width, int height);

class Image;
using ImageRef = std::shared_ptr<const Image>;

// An immutable bitmap: 32-bit premultiplied pixels in a cairo ARGB32 surface (native-endian
// 0xAARRGGBB words, the layout of the device's 32-bit premultiplied bitmaps), shared by pointer.
// Safe to read from any thread.
class Image : public std::enable_shared_from_this<Image> {
 public:
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Copies `height` rows of `width` native-endian ARGB32 premultiplied words from `pixels`.
  // nullptr for a zero or oversized side.
  static ImageRef createWithPixels(int width, int height, const std::uint8_t* pixels,
                                   std::size_t bytesPerRow,
                                   ImageAlphaInfo alphaInfo = ImageAlphaInfo::PremultipliedFirst);
  // Takes over a finished ARGB32 image surface (the caller's reference moves into the image).
  static ImageRef adoptSurface(cairo_surface_t* surface, ImageAlphaInfo alphaInfo);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t bytesPerRow() const { return stride_; }
  const std::uint8_t* data() const { return data_; }
  ImageAlphaInfo alphaInfo() const { return alphaInfo_; }
  bool hasAlpha() const;
  Pixel pixelAt(int x, int y) const;  // (0, 0) is the top-left pixel

  // For drawing only: the surface must not be written to.
  cairo_surface_t* cairoSurface() const { return surface_; }

  // The pixels inside `rect` (pixel units, made integral and intersected with the bounds), or
  // nullptr when nothing is left.
  ImageRef croppedToRect(const Rect& rect) const;
  // Resampled to a new pixel size with good interpolation (area averaging when shrinking).
  ImageRef scaledToSize(int width, int height) const;
  // Quarter turns clockwise (negative turns go counter-clockwise).
  ImageRef rotatedQuarterTurns(int turns) const;
  ImageRef flippedHorizontally() const;
  ImageRef flippedVertically() const;
  // The pixels as they look under an EXIF orientation (1-8): a sideways orientation swaps the
  // sides. Values outside 1-8 count as 1.
  ImageRef applyingExifOrientation(int orientation) const;

 private:
  Image() = default;

  cairo_surface_t* surface_ = nullptr;
  const std::uint8_t* data_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  ImageAlphaInfo alphaInfo_ = ImageAlphaInfo::PremultipliedFirst;
};

}  // namespace cg
