#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics/Size.h"

namespace ui {
class Image;
}

// The decoding half of the data category `NSData(CompressDecodedImage)`. Any thread.
namespace CompressDecodedImage {

// The first image of the encoded data, turned upright by its EXIF orientation and redrawn at
// `size` pixels (see MZCGImageCreateRedrawn for the mode), with the main screen's scale;
// nullptr when nothing decodes.
std::shared_ptr<ui::Image> dataDecodedImageWithSize(std::span<const std::uint8_t> data,
                                                    cg::Size size, unsigned long mode);

}  // namespace CompressDecodedImage
