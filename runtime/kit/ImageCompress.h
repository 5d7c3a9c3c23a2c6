#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/foundation/Result.h"
#include "platform/graphics/Size.h"

namespace cg {
class ImageSource;
}
namespace ui {
class Image;
}

// The runtime's image category for compressing pictures pages hand over: when a picture is too
// wide to work on at full size, decoding at a reduced size, turning upright, and scaling with a
// quarter-turn rotation. Images are never enlarged by decoding; they may be by scaling. Any
// thread.
namespace omvi::kit::ImageCompress {

// Widest picture worked on at full size, in pixels.
inline constexpr double kMaxWidth = 4096;

// Whether a picture of this upright pixel size is wider than kMaxWidth.
bool shouldCompress(cg::Size pixelSize);

// The size a picture of `pixelSize` has when decoded `width` wide by imageFromeData.
cg::Size sizeScaledToWidth(cg::Size pixelSize, double width);

// The first image of `data`, upright, at most `width` pixels wide (the aspect kept; JPEG decodes
// at a reduced scale); full size when `width` is 0 or more than the picture's width. nullptr when
// the data does not decode.
std::shared_ptr<ui::Image> imageFromeData(std::span<const std::uint8_t> data, double width);
// The same from an image source already made, without another copy of its data; fails with why
// the decode failed (an image too large to decode among others).
ns::Result<std::shared_ptr<ui::Image>> imageFromSource(const cg::ImageSource& source, double width);

// The upright pixel size of the first image of `source`, from its header.
cg::Size uprightPixelSize(const cg::ImageSource& source);
// The first image of `source` as pictures pages hand over are kept and worked on: upright, at
// full size, or kMaxWidth wide, decoded at a reduced scale, when it is too wide to work on.
ns::Result<std::shared_ptr<ui::Image>> workingImageFromSource(const cg::ImageSource& source);

// The image with its pixels turned upright (orientation up), the same image when it already is.
std::shared_ptr<ui::Image> adjustOrientationUp(const std::shared_ptr<ui::Image>& image);

// The upright image scaled to `zoom` (points of the image's scale), then turned `angle` degrees
// clockwise; a quarter turn swaps the sides. nullptr for an angle that is not a multiple of 90,
// a size without pixels, or a size beyond the decoders' pixel limit.
std::shared_ptr<ui::Image> rotationWithAngle(const std::shared_ptr<ui::Image>& image, double angle,
                                             cg::Size zoom);

}  // namespace omvi::kit::ImageCompress
