#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/SourceInfo.h"

namespace cg {

// PNG through libpng: every colour type and bit depth decodes to premultiplied sRGB pixels (an
// iCCP profile or gAMA/cHRM chunks are converted); encoding writes 8-bit RGB, or RGBA when a
// pixel is not opaque, filtered (adaptively) and deflated at the fastest level in bands on
// several cores. Stateless; any thread.
class PngCodec {
 public:
  static ns::Result<SourceInfo> readInfo(std::span<const std::uint8_t> data);
  static ns::Result<ImageRef> decode(std::span<const std::uint8_t> data);
  // `minLongSide` > 0 decodes a larger image row by row, averaging areas, straight into a size
  // whose longer side is that long (the aspect kept), so the full-size pixels never exist; the
  // decode limits then apply to the reduced size. Interlaced images decode at full size.
  static ns::Result<ImageRef> decode(std::span<const std::uint8_t> data, int minLongSide);
  // The same read from an open file at its current position, so a large image's bytes are never
  // held whole.
  static ns::Result<SourceInfo> readInfo(std::FILE* file);
  static ns::Result<ImageRef> decode(std::FILE* file, int minLongSide);
  static ns::Result<void> encode(const Image& image, std::vector<std::uint8_t>& out);
};

}  // namespace cg
