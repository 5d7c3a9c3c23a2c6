#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Rect.h"

namespace ui {
class Image;
}

// The file and codec work of a bitmap, apart from its state, so a benchmark can time exactly
// what `load` and `save` do. Any thread.
namespace bitmap_codec {

// "jpeg", "png", "gif", "tiff" or "webp" by the data's first bytes; nothing for others.
std::optional<std::string> contentType(std::span<const std::uint8_t> data);

struct Loaded {
  long code = 0;  // 0, -4 no file, 10 not an image
  // With code 10: an image, but too large to decode within the app's limits.
  bool tooLarge = false;
  std::shared_ptr<ui::Image> image;
  std::optional<std::string> type;  // by the data's first bytes
};

// Decoded as the app keeps and works on pictures (omvi::kit::ImageCompress::
// workingImageFromSource): upright and no wider than it works on, at `scale`; a large file is
// read as it decodes.
Loaded readImageFile(const std::string& path, double scale = 1);

// Base64 text, or a data URL whose Base64 follows ";base64,", decoded the same way at scale 1:
// code 9 for other text, 10 when the bytes are no image. `type` stays empty.
Loaded decodePageText(std::string_view text);

// JPEG at `quality` (0-1) or PNG of the image, cropped to `clip` (points, on the upright image,
// only where it meets it) when given; nothing when the clip misses the image or encoding fails.
// `encodedSize`, when given, receives the size in points of the picture encoded.
std::optional<std::vector<std::uint8_t>> encode(const ui::Image& image, bool png, double quality,
                                                const std::optional<cg::Rect>& clip,
                                                cg::Size* encodedSize = nullptr);

}  // namespace bitmap_codec
