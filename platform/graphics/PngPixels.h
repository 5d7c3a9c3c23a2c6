#pragma once

// Internal to the PNG codec: its per-pixel work, compiled optimised in every build type since it
// runs over every byte of every screenshot and picture.

#include <cstddef>
#include <cstdint>

namespace cg::png_pixels {

// Whether every premultiplied word of a row has full alpha.
bool rowIsOpaque(const std::uint8_t* words, int width);

// The straight RGB (or RGBA with `alpha`) bytes of a row of premultiplied words.
void straightRow(const std::uint8_t* words, int width, bool alpha, std::uint8_t* out);

// Filters one row of `length` bytes with the filter whose output has the smallest sum of
// magnitudes (the usual heuristic), writing the filter byte and the row to `out` (length + 1
// bytes). `prior` is the row above, null for the first; `scratch` holds 4 * length bytes.
void filterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp,
               std::uint8_t* out, std::uint8_t* scratch);

// Decoded BGRA bytes of a row premultiplied in place into native 0xAARRGGBB words.
void premultiplyRow(std::uint8_t* bgra, std::size_t width);

// Adds the premultiplied components of a decoded BGRA row to the sums (b, g, r, a per target
// pixel) of the target pixel `column[x]` that each source pixel x falls in.
void addRowToBoxes(const std::uint8_t* bgra, std::size_t width, const std::uint32_t* column,
                   std::uint64_t* sums);

// The rounded means of the boxes, each `rows` rows high and `columnCount[x]` wide, as
// premultiplied words.
void meanOfBoxes(const std::uint64_t* sums, std::size_t width, std::uint64_t rows,
                 const std::uint32_t* columnCount, std::uint32_t* out);

}  // namespace cg::png_pixels
