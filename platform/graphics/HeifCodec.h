#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/SourceInfo.h"

namespace cg {

// HEIF and HEIC through libheif: the primary image, with its rotation and mirroring already
// applied (so its orientation reads as 1). Stateless; any thread.
class HeifCodec {
 public:
  static ns::Result<SourceInfo> readInfo(std::span<const std::uint8_t> data);
  static ns::Result<ImageRef> decode(std::span<const std::uint8_t> data);
  // A picture whose longer side is at least `minLongSide` (0: full size), from the file's own
  // thumbnail when one is large enough, else decoded and reduced by a power of two.
  static ns::Result<ImageRef> decode(std::span<const std::uint8_t> data, int minLongSide);
  // What decode(data, minLongSide) holds at its peak: the picture it decodes (the file's
  // thumbnail when one is large enough), libheif's planes and conversions of it, and the result.
  static ns::Result<std::uint64_t> decodeBytes(std::span<const std::uint8_t> data, int minLongSide);
  // The primary image's EXIF block as "Exif\0\0" and the TIFF data; empty when it has none.
  static std::vector<std::uint8_t> exifData(std::span<const std::uint8_t> data);
};

}  // namespace cg
