#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Rect.h"

namespace av {
class PixelBuffer;
}

namespace ci {

class Image;
using ImageRef = std::shared_ptr<const Image>;

// Maps `count` premultiplied ARGB32 words of one row to the same number of output words; may be
// called for several rows at once from different threads.
using RowKernel = std::function<void(const std::uint32_t* in, std::uint32_t* out, int count)>;

// The pixels of `rect` (whole, top row first) of an image made from `input`; it may render any
// part of the input it needs (a neighbourhood). nullptr when nothing can be made.
using AreaKernel = std::function<cg::ImageRef(const ImageRef& input, const cg::Rect& rect)>;

// A recipe for an image: nothing is computed until a context renders a rectangle of it. Space is
// the device's filter space: y up, one unit a pixel, an image from a bitmap covering (0, 0, width,
// height). Extents are whole pixels. Immutable and shared; any thread.
class Image : public std::enable_shared_from_this<Image> {
 public:
  // nullptr for no image.
  static ImageRef imageWithCGImage(cg::ImageRef image);
  // How a frame image takes its pixels: copied when first rendered, or read in place for the
  // image's life when the caller hands over a frame nobody writes any more (an opaque BGRA
  // frame then costs no copy).
  enum class FrameReading { CopyOnFirstRender, InPlace };
  // A video frame, read when a context first renders it and kept from then on; nullptr for no
  // buffer.
  static ImageRef imageWithCVPixelBuffer(std::shared_ptr<const av::PixelBuffer> buffer,
                                         FrameReading reading = FrameReading::CopyOnFirstRender);
  // The same filled colour everywhere inside `extent` (premultiplied ARGB32 word).
  static ImageRef imageWithColor(std::uint32_t premultipliedArgb, const cg::Rect& extent);
  // Each pixel of `input` through `kernel`; the extent stays.
  static ImageRef imageWithRowKernel(ImageRef input, RowKernel kernel);
  // An image of the given extent whose pixels `kernel` computes from `input`.
  static ImageRef imageWithAreaKernel(ImageRef input, const cg::Rect& extent, AreaKernel kernel);

  virtual ~Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  const cg::Rect& extent() const { return extent_; }

  ImageRef imageByApplyingTransform(const cg::AffineTransform& transform) const;
  // The image as it looks under an EXIF orientation (1-8), moved back to the origin.
  ImageRef imageByApplyingOrientation(int exifOrientation) const;
  ImageRef imageByCroppingToRect(const cg::Rect& rect) const;
  // Source-over this image onto `destination`; the extent is the union of both.
  ImageRef imageByCompositingOverImage(const ImageRef& destination) const;
  // The bitmap this image was made from, when it is an unchanged bitmap image.
  const cg::ImageRef& CGImage() const { return source_; }

  // The pixels of `rect` (made whole), its top row first; transparent outside the extent.
  // nullptr for an empty or oversized rectangle. What contexts call.
  cg::ImageRef renderRect(const cg::Rect& rect) const;
  // The same into premultiplied ARGB32 rows the caller owns (`rect`'s size, made whole); false
  // for an empty or oversized rectangle or rows cairo cannot take.
  bool renderRectInto(const cg::Rect& rect, std::uint8_t* pixels, std::size_t bytesPerRow) const;
  // The same into a video frame of `rect`'s size: BGRA, or 4:2:0 converted with the BT.601
  // matrix of its range. A frame with a picture over it is drawn in 4:2:0 directly. False as
  // above or for a frame of another size.
  bool renderRectIntoFrame(const cg::Rect& rect, av::PixelBuffer& frame) const;

 protected:
  enum class Kind { Bitmap, Color, Transform, Kernel, Crop, Over, Frame, Area };
  Image(Kind kind, cg::Rect extent) : kind_(kind), extent_(extent) {}

 private:
  friend struct Renderer;

  Kind kind_;
  cg::Rect extent_;
  cg::ImageRef source_;            // Bitmap
  std::uint32_t color_ = 0;        // Color
  cg::AffineTransform transform_;  // Transform
  RowKernel kernel_;               // Kernel
  AreaKernel area_;                // Area
  ImageRef input_;                 // Transform, Kernel, Area, Crop, Over (the top)
  ImageRef background_;            // Over
  struct FrameSource;
  std::shared_ptr<FrameSource> frame_;  // Frame
  struct Prepared;
  std::shared_ptr<Prepared> prepared_;  // Bitmap: the same ready for 4:2:0 frames
};

}  // namespace ci
