#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/SourceInfo.h"

namespace ns {
struct Error;
}

namespace cg {

// JPEG through libjpeg-turbo: header and EXIF orientation (libexif), decoding with the library's
// DCT scaling for thumbnails, and encoding with an optional EXIF orientation. Stateless; any
// thread.
class JpegCodec {
 public:
  static bool readInfo(std::span<const std::uint8_t> data, SourceInfo& info, ns::Error* error);
  // `minLongSide` > 0 lets the decoder shrink by a factor of 8/M (M = 1..8) as long as the longer
  // side stays at least that long; 0 decodes at full size.
  static ImageRef decode(std::span<const std::uint8_t> data, int minLongSide, ns::Error* error);
  // The same read from an open file at its current position, so a large photo's bytes are never
  // held whole.
  static bool readInfo(std::FILE* file, SourceInfo& info, ns::Error* error);
  static ImageRef decode(std::FILE* file, int minLongSide, ns::Error* error);
  // Quality 0-1. Transparent pixels end up over black; `exifOrientation` other than 1 is written
  // as an EXIF orientation tag.
  static bool encode(const Image& image, double quality, int exifOrientation,
                     std::vector<std::uint8_t>& out, ns::Error* error);
};

}  // namespace cg
