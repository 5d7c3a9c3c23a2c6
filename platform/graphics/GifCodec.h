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

// GIF through giflib: frame count, delays and loop count read without decoding pixels; every
// frame composited onto the canvas with its disposal; encoding of animations with one palette per
// frame (exact when a frame has at most 255 colours, median cut otherwise). Stateless; any thread.
class GifCodec {
 public:
  struct Frame {
    ImageRef image;
    double delayTime = 0;  // seconds
  };

  static bool readInfo(std::span<const std::uint8_t> data, SourceInfo& info, ns::Error* error);
  // Every frame at canvas size; `maxFrames` > 0 stops after that many.
  static bool decode(std::span<const std::uint8_t> data, std::size_t maxFrames,
                     std::vector<ImageRef>& frames, ns::Error* error);
  // `loopCount` 0 loops forever. Frames are placed at the top-left of a canvas the size of the
  // first frame.
  static bool encode(const std::vector<Frame>& frames, int loopCount,
                     std::vector<std::uint8_t>& out, ns::Error* error);
};

}  // namespace cg
