#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/SourceInfo.h"

namespace cg {

// GIF through giflib: frame count, delays and loop count read without decoding pixels; every
// frame composited onto the canvas with its disposal; encoding of animations with one palette per
// frame (exact when a frame has at most 255 colours, median cut otherwise). The
// functions are stateless, for any thread.
class GifCodec {
 public:
  struct Frame {
    ImageRef image;
    double delayTime = 0;  // seconds
  };

  // Composites frames one at a time, holding only the canvas whatever the frame count: frames
  // asked for in order cost one frame's work each, a frame before the last one asked for starts
  // over from the first. The canvas is the logical screen's size, or, with `canvasLongSide`
  // smaller than its longer side, reduced to that longer side (each pixel the screen pixel at
  // its centre). `data` must outlive the reader. Not thread-safe.
  class FrameReader {
   public:
    explicit FrameReader(std::span<const std::uint8_t> data, int canvasLongSide = 0);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Fails for malformed data or an index past the last frame.
    ns::Result<ImageRef> frameAt(std::size_t index);

   private:
    struct State;
    std::span<const std::uint8_t> data_;
    int canvasLongSide_ = 0;
    std::unique_ptr<State> state_;
    ImageRef last_;
    std::size_t lastIndex_ = 0;
  };

  static ns::Result<SourceInfo> readInfo(std::span<const std::uint8_t> data);
  // `loopCount` 0 loops forever. Frames are placed at the top-left of a canvas the size of the
  // first frame.
  static ns::Result<void> encode(const std::vector<Frame>& frames, int loopCount,
                                 std::vector<std::uint8_t>& out);
};

}  // namespace cg
