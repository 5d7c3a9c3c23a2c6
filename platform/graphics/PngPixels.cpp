/*
 * Per-pixel helpers for the PNG codec. For encoding, they turn premultiplied ARGB words into
 * straight RGB or RGBA rows, and rowIsOpaque decides whether alpha is needed. Each row is then
 * filtered with whichever filter scores lowest. For decoding, they premultiply BGRA rows into
 * words, or, when shrinking, add every source row into per-target sums that meanOfBoxes later
 * divides. addRowToBoxes and meanOfBoxes must share one column map and its counts, because the
 * sums hold four entries per target pixel.
 */
#include "platform/graphics/PngPixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/PixelFormat.h"

namespace cg::png_pixels {

bool rowIsOpaque(const std::uint8_t* words, int width) {
  for (int x = 0; x < width; ++x) {
    std::uint32_t px;
    std::memcpy(&px, words + 4 * x, 4);
    // Alpha is the word's top byte; any value below 0xFF is enough to need RGBA.
    if ((px >> 24) != 0xFF) return false;
  }
  return true;
}

void straightRow(const std::uint8_t* words, int width, bool alpha, std::uint8_t* out) {
  const int channels = alpha ? 4 : 3;
  for (int x = 0; x < width; ++x) {
    std::uint32_t px;
    std::memcpy(&px, words + 4 * x, 4);
    // Without alpha, the alpha byte is forced to 0xFF before conversion, so the RGB is taken from
    // an opaque word.
    StraightRGBA c = straightPixel(alpha ? px : (px | 0xFF000000u));
    std::uint8_t* o = out + static_cast<std::size_t>(x) * channels;
    o[0] = c.r;
    o[1] = c.g;
    o[2] = c.b;
    if (alpha) o[3] = c.a;
  }
}

namespace {

// Ties favour a, then b. Example: a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c is returned.
inline std::uint8_t paethPredictor(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Reads the byte as signed, so 200 counts as 56 and outputs near zero in either direction score
// low.
inline unsigned filterMagnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

}  // namespace

void filterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp,
               std::uint8_t* out, std::uint8_t* scratch) {
  std::uint8_t* candidates[4] = {scratch, scratch + length, scratch + 2 * length,
                                 scratch + 3 * length};
  // sums[0] scores the unfiltered row and sums[1..4] score Sub, Up, Average and Paeth, so the
  // winning index is also the filter type byte.
  std::uint64_t sums[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < length; ++i) {
    // Neighbours left of the row start, or above the first row, count as zero.
    const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
    const int b = prior ? prior[i] : 0;
    const int c = prior && i >= static_cast<std::size_t>(bpp) ? prior[i - bpp] : 0;
    const std::uint8_t x = row[i];
    const auto sub = static_cast<std::uint8_t>(x - a);
    const auto up = static_cast<std::uint8_t>(x - b);
    const auto average = static_cast<std::uint8_t>(x - ((a + b) >> 1));
    const auto pa = static_cast<std::uint8_t>(x - paethPredictor(a, b, c));
    candidates[0][i] = sub;
    candidates[1][i] = up;
    candidates[2][i] = average;
    candidates[3][i] = pa;
    sums[0] += filterMagnitude(x);
    sums[1] += filterMagnitude(sub);
    sums[2] += filterMagnitude(up);
    sums[3] += filterMagnitude(average);
    sums[4] += filterMagnitude(pa);
  }
  // min_element returns the first of equal sums, so ties prefer the lower filter type.
  const int best = static_cast<int>(std::min_element(sums, sums + 5) - sums);
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, best == 0 ? row : candidates[best - 1], length);
}

void premultiplyRow(std::uint8_t* bgra, std::size_t width) {
  auto* row = reinterpret_cast<std::uint32_t*>(bgra);
  for (std::size_t x = 0; x < width; ++x) {
    std::uint8_t* b = reinterpret_cast<std::uint8_t*>(row + x);
    // The channel bytes are read as arguments before the store replaces them in place.
    row[x] = premultipliedPixel(b[2], b[1], b[0], b[3]);
  }
}

void addRowToBoxes(const std::uint8_t* bgra, std::size_t width, const std::uint32_t* column,
                   std::uint64_t* sums) {
  const std::uint8_t* in = bgra;
  for (std::size_t x = 0; x < width; ++x, in += 4) {
    // Example: a source 6 wide into 3 targets has column {0,0,1,1,2,2}. The sums are in word byte
    // order: b, g, r, a.
    std::uint64_t* s = sums + 4 * static_cast<std::size_t>(column[x]);
    std::uint32_t px = premultipliedPixel(in[2], in[1], in[0], in[3]);
    s[0] += px & 0xFF;
    s[1] += (px >> 8) & 0xFF;
    s[2] += (px >> 16) & 0xFF;
    s[3] += px >> 24;
  }
}

void meanOfBoxes(const std::uint64_t* sums, std::size_t width, std::uint64_t rows,
                 const std::uint32_t* columnCount, std::uint32_t* out) {
  for (std::size_t x = 0; x < width; ++x) {
    // n is the box area: 2 rows by 3 columns gives 6. Adding n/2 rounds to nearest, so a sum of 9
    // gives (9+3)/6 = 2.
    std::uint64_t n = rows * columnCount[x];
    const std::uint64_t* s = sums + 4 * x;
    auto mean = [n](std::uint64_t v) { return static_cast<std::uint32_t>((v + n / 2) / n); };
    out[x] = (mean(s[3]) << 24) | (mean(s[2]) << 16) | (mean(s[1]) << 8) | mean(s[0]);
  }
}

}  // namespace cg::png_pixels
