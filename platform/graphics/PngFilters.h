#pragma once

// Internal to the PNG codec: the per-pixel work of the encoder, compiled optimised in every
// build type since it runs over every byte of every screenshot.

#include <cstddef>
#include <cstdint>

namespace cg::png_filters {

// Whether every premultiplied word of a row has full alpha.
bool rowIsOpaque(const std::uint8_t* words, int width);

// The straight RGB (or RGBA with `alpha`) bytes of a row of premultiplied words.
void straightRow(const std::uint8_t* words, int width, bool alpha, std::uint8_t* out);

// Filters one row of `length` bytes with the filter whose output has the smallest sum of
// magnitudes (the usual heuristic), writing the filter byte and the row to `out` (length + 1
// bytes). `prior` is the row above, null for the first; `scratch` holds 4 * length bytes.
void filterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp,
               std::uint8_t* out, std::uint8_t* scratch);

}  // namespace cg::png_filters
