#pragma once

// Drawing into 4:2:0 frames without a trip through BGRA: what video exports do to every frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/avfoundation/PixelBuffer.h"

namespace av {

// A BGRA frame into a 4:2:0 frame of the same size with the BT.601 matrix of the target's range
// (each chroma sample from its 2 x 2 block), rows side by side. False for other formats or sizes.
bool convertToBiPlanar(const PixelBuffer& bgra, PixelBuffer& out);

// Row by row, for work that keeps a frame's rows in cache between steps. Two BGRA rows (a pair
// starting on an even row) into their two luma rows and one chroma row of a 4:2:0 frame of
// `format`, as convertToBiPlanar does; `width` even.
void packRowPair(const std::uint32_t* top, const std::uint32_t* bottom, int width,
                 PixelFormat format, std::uint8_t* lumaTop, std::uint8_t* lumaBottom,
                 std::uint8_t* chroma);
// Row `y` of a 4:2:0 frame as opaque BGRA words with the BT.601 matrix of its range, chroma
// interpolated between the samples around each pixel. False for another format or a row
// outside the frame.
bool unpackRow(const PixelBuffer& frame, int y, std::uint32_t* out);

// `count` samples under a picture's stored values in 1/256 (as BiPlanarOverlay keeps them):
// (value + keep * sample + 128) / 256, kept to 255; `keep` at most 256. `to` may be `samples`.
void blendSamples(const std::uint16_t* value, const std::uint16_t* keep,
                  const std::uint8_t* samples, std::uint8_t* to, int count);

// A premultiplied picture made ready to be drawn source-over onto 4:2:0 frames of one range, the
// blend done on luma and chroma directly (the same result as blending in RGB and converting with
// the BT.601 matrix, chroma from each 2 x 2 block). Immutable; any thread.
class BiPlanarOverlay {
 public:
  // From premultiplied ARGB32 rows (BGRA bytes), top row first; nullptr for an empty picture or
  // a format that is not 4:2:0.
  static std::shared_ptr<const BiPlanarOverlay> make(const std::uint8_t* pixels,
                                                     std::size_t bytesPerRow, int width, int height,
                                                     PixelFormat format);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }

  // `frame` with the picture over it, its top left at (`x`, `y`), into `out` (may be `frame`).
  // False, drawing nothing, unless both frames have the overlay's format and one size, the
  // picture lies inside them and the corner is on even coordinates.
  bool drawOver(const PixelBuffer& frame, int x, int y, PixelBuffer& out) const;
  // Whether drawOver would draw with these arguments.
  bool fits(const PixelBuffer& frame, int x, int y, const PixelBuffer& out) const;
  // What drawOver does on the row pairs [`first`, `end`) alone (chroma rows, two luma rows
  // each), for work that does more to the same rows while they are in cache; the arguments must
  // fit.
  void drawOverRowPairs(const PixelBuffer& frame, int x, int y, PixelBuffer& out, int first,
                        int end) const;

 private:
  BiPlanarOverlay() = default;

  int width_ = 0, height_ = 0;  // even: an odd side gains a transparent row or column
  PixelFormat format_ = PixelFormat::YCbCr420BiPlanarVideoRange;
  // Per plane, in 1/256 for each sample the picture covers: its own value and how much of the
  // frame shows through (out = (value + keep * frame + 128) / 256); chroma interleaved Cb Cr
  // like the frame. Each row keeps only the samples [first, end) it covers at all, stored from
  // `at` on; the rest shows the frame.
  struct Row {
    int first = 0, end = 0;
    std::size_t at = 0;
  };
  struct Layer {
    std::vector<Row> rows;
    std::vector<std::uint16_t> value, keep;
  };
  Layer luma_, chroma_;
};

}  // namespace av
