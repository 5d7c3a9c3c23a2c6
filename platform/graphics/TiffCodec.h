#pragma once

#include <cstdint>
#include <span>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/SourceInfo.h"

namespace ns {
struct Error;
}

namespace cg {

// TIFF through libtiff, read from memory: the first directory decodes through libtiff's RGBA
// reader (every photometric and bit depth it knows, flipped by the file's orientation)
// into premultiplied pixels. libtiff's own warnings and errors are kept off stderr; a failure
// comes back as the error. Stateless; any thread.
class TiffCodec {
 public:
  static bool readInfo(std::span<const std::uint8_t> data, SourceInfo& info, ns::Error* error);
  static ImageRef decode(std::span<const std::uint8_t> data, ns::Error* error);
};

}  // namespace cg
