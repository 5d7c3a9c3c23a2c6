#pragma once

#include <cstdint>
#include <span>

#include "platform/foundation/Result.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/SourceInfo.h"

namespace cg {

// TIFF through libtiff, read from memory: the first directory decodes through libtiff's RGBA
// reader (every photometric and bit depth it knows, flipped by the file's orientation)
// into premultiplied pixels. libtiff's own warnings and errors are kept off stderr; a failure
// comes back as the error. Stateless; any thread.
class TiffCodec {
 public:
  static ns::Result<SourceInfo> readInfo(std::span<const std::uint8_t> data);
  static ns::Result<ImageRef> decode(std::span<const std::uint8_t> data);
};

}  // namespace cg
