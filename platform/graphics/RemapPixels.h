#pragma once

// Internal to CGImage: the per-pixel copy of a turn, a flip or a crop-and-turn, compiled optimised
// in every build type since it runs over every pixel of every camera photo stored turned.

#include <cstddef>
#include <cstdint>

namespace cg::remap_pixels {

// Where destination pixel (x, y) is read from: (x0 + xx * x + xy * y, y0 + yx * x + yy * y).
// Every turn and flip is such a map.
struct Affine {
  int x0 = 0, xx = 0, xy = 0;
  int y0 = 0, yx = 0, yy = 0;
};

// Fills the `width` x `height` 32-bit pixels of `out` (rows `outStride` bytes apart) from `in`
// (rows `inStride` bytes apart) through `map`, which must stay inside the source.
void remap(const std::uint8_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride,
           int width, int height, const Affine& map);

}  // namespace cg::remap_pixels
