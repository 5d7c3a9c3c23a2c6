#include "platform/graphics/RemapPixels.h"

#include <algorithm>
#include <cstring>

namespace cg::remap_pixels {

void remap(const std::uint8_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride,
           int width, int height, const Affine& map) {
  // In tiles: a turn reads the source down its columns, and a tile's worth of source rows stays
  // in the cache.
  constexpr int kTile = 32;
  for (int ty = 0; ty < height; ty += kTile) {
    const int yEnd = std::min(ty + kTile, height);
    for (int tx = 0; tx < width; tx += kTile) {
      const int xEnd = std::min(tx + kTile, width);
      for (int y = ty; y < yEnd; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * outStride);
        for (int x = tx; x < xEnd; ++x) {
          const int sx = map.x0 + map.xx * x + map.xy * y;
          const int sy = map.y0 + map.yx * x + map.yy * y;
          std::uint32_t px;
          std::memcpy(&px, in + static_cast<std::size_t>(sy) * inStride + 4 * sx, 4);
          row[x] = px;
        }
      }
    }
  }
}

}  // namespace cg::remap_pixels
