#pragma once

#include <cstdint>
#include <span>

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
};

}  // namespace cg
