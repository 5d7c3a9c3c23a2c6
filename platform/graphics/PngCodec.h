#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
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

  // Takes the file's bytes in order; false stops the encode. Called from one thread at a time.
  using Sink = std::function<bool(std::span<const std::uint8_t>)>;
  // The same encode handed out piece by piece as it is made, so the file is never held whole.
  static ns::Result<void> encode(const Image& image, const Sink& sink);

  // A picture made band by band while it is encoded, so it never exists whole.
  struct Rows {
    int width = 0;
    int height = 0;
    // Written as RGBA; without it every pixel must be opaque, or the encode fails.
    bool alpha = false;
    // Fills rows [first, end) with premultiplied ARGB words, `bytesPerRow` apart; false fails
    // the encode. Called for several bands at once, from any thread, and may be asked for a few
    // rows more than once.
    std::function<bool(int first, int end, std::uint8_t* pixels, std::size_t bytesPerRow)> fill;
  };
  static ns::Result<void> encode(const Rows& rows, const Sink& sink);
  // Whether an image needs an alpha channel in a PNG: some pixel is not opaque.
  static bool needsAlpha(const Image& image);
};

}  // namespace cg
