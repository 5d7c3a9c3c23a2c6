#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/SourceInfo.h"

namespace cg {

// JPEG through libjpeg-turbo: header and EXIF orientation (libexif), decoding with the library's
// DCT scaling for thumbnails, and encoding with an optional EXIF orientation. Stateless; any
// thread.
class JpegCodec {
 public:
  static ns::Result<SourceInfo> readInfo(std::span<const std::uint8_t> data);
  // `minLongSide` > 0 lets the decoder shrink by a factor of 8/M (M = 1..8) as long as the longer
  // side stays at least that long; 0 decodes at full size. An `orientation` (EXIF, 2-8) turns the
  // pixels upright as they are decoded.
  static ns::Result<ImageRef> decode(std::span<const std::uint8_t> data, int minLongSide,
                                     int orientation = 1);
  // The same read from an open file at its current position, so a large photo's bytes are never
  // held whole.
  static ns::Result<SourceInfo> readInfo(std::FILE* file);
  static ns::Result<ImageRef> decode(std::FILE* file, int minLongSide, int orientation = 1);
  // Quality 0-1. Transparent pixels end up over black; `exifOrientation` other than 1 is written
  // as an EXIF orientation tag.
  static ns::Result<void> encode(const Image& image, double quality, int exifOrientation,
                                 std::vector<std::uint8_t>& out);
};

}  // namespace cg
