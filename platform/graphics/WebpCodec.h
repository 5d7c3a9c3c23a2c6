#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/SourceInfo.h"

namespace cg {

// WebP through libwebp: still images decode straight into premultiplied pixels, at a reduced
// size when asked; animations are read through the demuxer (frame count, durations, loop count)
// and decoded frame by frame onto the canvas. An embedded ICC profile is converted to sRGB.
// Stateless; any thread.
class WebpCodec {
 public:
  static ns::Result<SourceInfo> readInfo(std::span<const std::uint8_t> data);
  static ns::Result<ImageRef> decodeStill(std::span<const std::uint8_t> data);
  // `minLongSide` > 0 lets libwebp scale while decoding to a size whose longer side is that long
  // when the image is larger; the decode limits apply to the size decoded.
  static ns::Result<ImageRef> decodeStill(std::span<const std::uint8_t> data, int minLongSide);
  // Every frame of an animation at canvas size; `maxFrames` > 0 stops after that many.
  static ns::Result<void> decodeFrames(std::span<const std::uint8_t> data, std::size_t maxFrames,
                                       std::vector<ImageRef>& frames);
};

}  // namespace cg
