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

// PNG through libpng: every colour type and bit depth decodes to premultiplied pixels; encoding
// writes 8-bit RGB, or RGBA when the image has alpha. Stateless; any thread.
class PngCodec {
 public:
  static bool readInfo(std::span<const std::uint8_t> data, SourceInfo& info, ns::Error* error);
  static ImageRef decode(std::span<const std::uint8_t> data, ns::Error* error);
  static bool encode(const Image& image, std::vector<std::uint8_t>& out, ns::Error* error);
};

}  // namespace cg
