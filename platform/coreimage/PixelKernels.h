#pragma once

// Internal to the filters: their per-pixel loops, compiled optimised in every build type since
// they run over every pixel of each filtered picture. Pixels are premultiplied 0xAARRGGBB words.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ci::pixel_kernels {

using Table = std::array<std::uint8_t, 256>;

// Straight red, green and blue each through `table`; alpha kept, a clear pixel stays clear.
void mapThroughTable(const Table& table, const std::uint32_t* in, std::uint32_t* out, int count);

// A colour matrix in 1/256 steps (each weight times each 8-bit value, plus an offset with the
// rounding folded in), then one curve.
struct LookTables {
  std::array<std::array<std::array<std::int32_t, 256>, 3>, 3> weights;
  std::array<std::int32_t, 3> offsets;
  Table curve;
};
void mapThroughLook(const LookTables& look, const std::uint32_t* in, std::uint32_t* out, int count);

// The luminance laid over a tint, mixed with the source, in 1/256 steps.
struct MonochromeTables {
  std::array<std::int32_t, 256> lr, lg, lb;
  std::array<std::array<std::int32_t, 256>, 3> tinted;  // by luminance, times intensity
  std::array<std::int32_t, 256> kept;                   // source times (1 - intensity)
};
void mapThroughMonochrome(const MonochromeTables& tables, const std::uint32_t* in,
                          std::uint32_t* out, int count);

// The horizontal pass of a separable blur: rows [first, end) of the source pixels, each output
// column x the weighted sum of source columns x .. x + taps - 1, as four floats (a, r, g, b) per
// pixel into `across` (width * 4 floats a row).
void blurRowsAcross(const std::uint8_t* pixels, std::size_t bytesPerRow, int first, int end,
                    int width, const float* weights, int taps, float* across);

// The vertical pass for output row y: rows y .. y + taps - 1 of `across`, rounded to bytes with
// each colour kept at most the alpha.
void blurRowDown(const float* across, int width, int y, const float* weights, int taps,
                 std::uint32_t* row);

}  // namespace ci::pixel_kernels
