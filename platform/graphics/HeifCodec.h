#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/SourceInfo.h"

namespace ns {
struct Error;
}

namespace cg {

// HEIF and HEIC through libheif: the primary image, with its rotation and mirroring already
// applied (so its orientation reads as 1). Stateless; any thread.
class HeifCodec {
 public:
  static bool readInfo(std::span<const std::uint8_t> data, SourceInfo& info, ns::Error* error);
  static ImageRef decode(std::span<const std::uint8_t> data, ns::Error* error);
  // A picture whose longer side is at least `minLongSide` (0: full size), from the file's own
  // thumbnail when one is large enough, else decoded and reduced by a power of two.
  static ImageRef decode(std::span<const std::uint8_t> data, int minLongSide, ns::Error* error);
  // The primary image's EXIF block as "Exif\0\0" and the TIFF data; empty when it has none.
  static std::vector<std::uint8_t> exifData(std::span<const std::uint8_t> data);
};

}  // namespace cg
