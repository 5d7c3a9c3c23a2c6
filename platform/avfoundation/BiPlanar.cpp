/*
 * Converts between BGRA and 4:2:0 bi-planar frames with fixed-point BT.601 matrices, and draws
 * premultiplied pictures straight onto luma and chroma. The forward path splits row pairs into
 * bands; each pair gives two luma rows and one interleaved Cb/Cr row, and packRowPair exposes that
 * same step. unpackRow goes back one row at a time, interpolating chroma from the two nearest
 * chroma rows. BiPlanarOverlay::make precomputes, for each plane, a per-sample value and keep in
 * 1/256, trimmed to each row's covered span. drawOver checks fits, then splits row pairs into
 * bands, copying frame rows when out differs and blending the covered spans through blendSamples.
 */
#include "platform/avfoundation/BiPlanar.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dispatch/Bands.h"

namespace av {

namespace {

// 8-bit fixed point of the BT.601 matrix: studio swing (luma 16-235, chroma 16-240) or full.
template <bool kVideoRange>
struct Bt601 {
  // Coefficients are the matrix times 256. For luma they sum to 256 in full range (77+150+29), so
  // white gives (256*255+128)>>8 = 255. In video range they sum to 220, so white gives
  // (220*255+128)>>8 = 219, plus 16 = 235.
  static constexpr int yr = kVideoRange ? 66 : 77, yg = kVideoRange ? 129 : 150,
                       yb = kVideoRange ? 25 : 29, yOffset = kVideoRange ? 16 : 0;
  static constexpr int ur = kVideoRange ? -38 : -43, ug = kVideoRange ? -74 : -85,
                       ub = kVideoRange ? 112 : 128;
  static constexpr int vr = kVideoRange ? 112 : 128, vg = kVideoRange ? -94 : -107,
                       vb = kVideoRange ? -18 : -21;
};

// Plain loops over words the compiler turns into vector code.
template <bool kVideoRange>
void lumaRow(const std::uint32_t* __restrict in, std::uint8_t* __restrict out, int width) {
  using M = Bt601<kVideoRange>;
  for (int x = 0; x < width; ++x) {
    // The low byte is blue, then green and red; the top byte (alpha) is ignored.
    const std::uint32_t v = in[x];
    const int b = static_cast<int>(v & 0xFF), g = static_cast<int>((v >> 8) & 0xFF),
              r = static_cast<int>((v >> 16) & 0xFF);
    out[x] =
        static_cast<std::uint8_t>(((M::yr * r + M::yg * g + M::yb * b + 128) >> 8) + M::yOffset);
  }
}

template <bool kVideoRange>
void chromaRow(const std::uint32_t* __restrict top, const std::uint32_t* __restrict bottom,
               std::uint8_t* __restrict out, int pairs) {
  using M = Bt601<kVideoRange>;
  for (int x = 0; x < pairs; ++x) {
    const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x],
                        d = bottom[2 * x + 1];
    auto sum = [&](int shift) {
      return static_cast<int>(((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) +
                              ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF));
    };
    // Sums of four: the shift takes the average with the matrix.
    const int blue = sum(0), green = sum(8), red = sum(16);
    // Full range reaches 255.5 at the blue and red extremes.
    const int cb = ((M::ur * red + M::ug * green + M::ub * blue + 512) >> 10) + 128;
    const int cr = ((M::vr * red + M::vg * green + M::vb * blue + 512) >> 10) + 128;
    out[2 * x] = static_cast<std::uint8_t>(std::min(cb, 255));
    out[2 * x + 1] = static_cast<std::uint8_t>(std::min(cr, 255));
  }
}

template <bool kVideoRange>
void toBiPlanar(const PixelBuffer& bgra, PixelBuffer& out) {
  const int width = bgra.width();
  const std::uint8_t* in = bgra.baseAddressOfPlane(0);
  const std::size_t inStride = bgra.bytesPerRowOfPlane(0);
  std::uint8_t* luma = out.baseAddressOfPlane(0);
  std::uint8_t* chroma = out.baseAddressOfPlane(1);
  const std::size_t lumaStride = out.bytesPerRowOfPlane(0),
                    chromaStride = out.bytesPerRowOfPlane(1);
  // Rows are addressed by the input's stride, not its width, so padded rows read correctly.
  auto row = [&](int y) { return reinterpret_cast<const std::uint32_t*>(in + y * inStride); };
  // Bands of row pairs over [0, height/2); the lambda gets each band as [first, end), and each
  // pair writes only its own three rows.
  dispatch::forEachRowBand(out.height() / 2, 2L * width, [&](int first, int end) {
    for (int pair = first; pair < end; ++pair) {
      lumaRow<kVideoRange>(row(2 * pair), luma + (2 * pair) * lumaStride, width);
      lumaRow<kVideoRange>(row(2 * pair + 1), luma + (2 * pair + 1) * lumaStride, width);
      chromaRow<kVideoRange>(row(2 * pair), row(2 * pair + 1), chroma + pair * chromaStride,
                             width / 2);
    }
  });
}

// 16-bit fixed point of the inverse matrix.
template <bool kVideoRange>
struct Bt601Inverse {
  // A 16.16 fixed-point inverse. Video range stretches luma by 255/219 and chroma by 255/224; for
  // example, the full-range rv is 1.402*65536 rounded, which is 91881.
  static constexpr double scale = 65536.0;
  static constexpr int y = static_cast<int>((kVideoRange ? 255.0 / 219.0 : 1.0) * scale + 0.5);
  static constexpr double c = kVideoRange ? 255.0 / 224.0 : 1.0;
  static constexpr int rv = static_cast<int>(1.402 * c * scale + 0.5);
  static constexpr int gu = static_cast<int>(0.344136 * c * scale + 0.5);
  static constexpr int gv = static_cast<int>(0.714136 * c * scale + 0.5);
  static constexpr int bu = static_cast<int>(1.772 * c * scale + 0.5);
  static constexpr int yOffset = kVideoRange ? 16 : 0;
};

// Clamps to a byte before it is shifted into its channel, so an out-of-range sum cannot spill into
// the next channel.
inline std::uint32_t byteOf(int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); }

// Chroma sits between its 2 x 2 block's pixels: each pixel takes 9/16 of its own sample, 3/16 of
// each of the two nearest neighbours and 1/16 of the diagonal one (edges repeat). In steps of
// plain loops over arrays, which the compiler turns into vector code.
template <bool kVideoRange>
void unpack(const std::uint8_t* __restrict luma, const std::uint8_t* __restrict near,
            const std::uint8_t* __restrict far, int width, std::uint32_t* __restrict out) {
  using M = Bt601Inverse<kVideoRange>;
  const int pairs = width / 2;
  // A per-thread scratch buffer: two vertical arrays of pairs+2 entries (one repeated edge sample
  // at each end), then u and v with width entries each.
  thread_local std::vector<std::int32_t> work;
  work.resize(2 * static_cast<std::size_t>(pairs + 2) + 2 * static_cast<std::size_t>(width));
  // Vertically 3/4 of the near row and 1/4 of the far one, in quarters, with a repeated sample
  // at each end.
  std::int32_t* __restrict cbV = work.data();
  std::int32_t* __restrict crV = cbV + pairs + 2;
  for (int k = 0; k < pairs; ++k) {
    // Cb sits at even bytes and Cr at odd bytes of the interleaved chroma row; the vertical step
    // is kept in quarters.
    cbV[k + 1] = 3 * near[2 * k] + far[2 * k];
    crV[k + 1] = 3 * near[2 * k + 1] + far[2 * k + 1];
  }
  cbV[0] = cbV[1], crV[0] = crV[1];
  cbV[pairs + 1] = cbV[pairs], crV[pairs + 1] = crV[pairs];
  // Then the same across, in sixteenths around zero.
  std::int32_t* __restrict u = crV + pairs + 2;
  std::int32_t* __restrict v = u + width;
  for (int k = 0; k < pairs; ++k) {
    // Horizontal 3:1 weights on values already in quarters give sixteenths, and subtracting 128*16
    // centres them on zero. Example: every chroma byte 128 makes cbV 512 and u = 3*512+512-2048 =
    // 0.
    u[2 * k] = 3 * cbV[k + 1] + cbV[k] - 128 * 16;
    u[2 * k + 1] = 3 * cbV[k + 1] + cbV[k + 2] - 128 * 16;
    v[2 * k] = 3 * crV[k + 1] + crV[k] - 128 * 16;
    v[2 * k + 1] = 3 * crV[k + 1] + crV[k + 2] - 128 * 16;
  }
  for (int x = 0; x < width; ++x) {
    // The 32768 rounds the final >>16; chroma is in sixteenths, hence the >>4 after each product.
    // Example: full-range luma 255 with neutral chroma gives r = g = b = 255.
    const int l = (luma[x] - M::yOffset) * M::y + 32768;
    const int r = (l + ((M::rv * v[x]) >> 4)) >> 16;
    const int g = (l - ((M::gu * u[x] + M::gv * v[x]) >> 4)) >> 16;
    const int b = (l + ((M::bu * u[x]) >> 4)) >> 16;
    // Every output pixel gets alpha 0xFF.
    out[x] = 0xFF000000u | byteOf(r) << 16 | byteOf(g) << 8 | byteOf(b);
  }
}

}  // namespace

void packRowPair(const std::uint32_t* top, const std::uint32_t* bottom, int width,
                 PixelFormat format, std::uint8_t* lumaTop, std::uint8_t* lumaBottom,
                 std::uint8_t* chroma) {
  // Any format other than video range takes the full-range matrix; the format is not checked
  // further here.
  if (format == PixelFormat::YCbCr420BiPlanarVideoRange) {
    lumaRow<true>(top, lumaTop, width);
    lumaRow<true>(bottom, lumaBottom, width);
    chromaRow<true>(top, bottom, chroma, width / 2);
  } else {
    lumaRow<false>(top, lumaTop, width);
    lumaRow<false>(bottom, lumaBottom, width);
    chromaRow<false>(top, bottom, chroma, width / 2);
  }
}

bool unpackRow(const PixelBuffer& frame, int y, std::uint32_t* out) {
  if (!isBiPlanar(frame.pixelFormatType()) || y < 0 || y >= frame.height()) return false;
  const int chromaRows = frame.height() / 2;
  const int pair = y / 2;
  // The chroma row nearer the pixel's centre beyond its own: above for an even row.
  const int other = std::clamp(y % 2 ? pair + 1 : pair - 1, 0, chromaRows - 1);
  const std::uint8_t* luma = frame.baseAddressOfPlane(0) + y * frame.bytesPerRowOfPlane(0);
  const std::uint8_t* near = frame.baseAddressOfPlane(1) + pair * frame.bytesPerRowOfPlane(1);
  const std::uint8_t* far = frame.baseAddressOfPlane(1) + other * frame.bytesPerRowOfPlane(1);
  if (frame.pixelFormatType() == PixelFormat::YCbCr420BiPlanarVideoRange) {
    unpack<true>(luma, near, far, frame.width(), out);
  } else {
    unpack<false>(luma, near, far, frame.width(), out);
  }
  return true;
}

bool convertToBiPlanar(const PixelBuffer& bgra, PixelBuffer& out) {
  // Both frames must have one size and the right formats; nothing is written when a check fails.
  if (bgra.pixelFormatType() != PixelFormat::BGRA32 || !isBiPlanar(out.pixelFormatType()) ||
      bgra.width() != out.width() || bgra.height() != out.height()) {
    return false;
  }
  if (out.pixelFormatType() == PixelFormat::YCbCr420BiPlanarVideoRange) {
    toBiPlanar<true>(bgra, out);
  } else {
    toBiPlanar<false>(bgra, out);
  }
  return true;
}

namespace {

// A runtime copy of the matrix, so make can choose the range once and run a single loop body.
struct Matrix {
  int yr, yg, yb, yOffset, ur, ug, ub, vr, vg, vb;
};

template <bool kVideoRange>
constexpr Matrix matrixOf() {
  using M = Bt601<kVideoRange>;
  return {M::yr, M::yg, M::yb, M::yOffset, M::ur, M::ug, M::ub, M::vr, M::vg, M::vb};
}

// (value + keep * sample) in 1/256, rounded and kept to a byte.
inline std::uint8_t blend(std::uint32_t value, std::uint32_t keep, std::uint8_t sample) {
  return static_cast<std::uint8_t>(
      std::min<std::uint32_t>((value + keep * sample + 128) >> 8, 255));
}

// A value in 1/256 as stored: valid premultiplied colours stay within 0-255 after the blend.
std::uint16_t stored(int value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 65535)); }

}  // namespace

void blendSamples(const std::uint16_t* value, const std::uint16_t* keep,
                  const std::uint8_t* samples, std::uint8_t* to, int count) {
  int i = 0;
#if defined(__SSE2__)
  // In 16-bit lanes: keep (at most 256) times a sample fits, and the sums saturate exactly where
  // the result reaches 255.
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  auto lanes = [&](__m128i s, int at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + at));
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + at));
    // keep (at most 256) times a sample (at most 255) is at most 65280, so mullo's low 16 bits are
    // exact. The saturating adds clip at 65535, which shifts down to 255, matching the min in
    // blend.
    const __m128i sum = _mm_adds_epu16(_mm_adds_epu16(v, _mm_mullo_epi16(k, s)), half);
    return _mm_srli_epi16(sum, 8);
  };
  // Sixteen samples per step, widened to two halves of eight 16-bit lanes and packed back to bytes
  // with unsigned saturation.
  for (; i + 16 <= count; i += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
    const __m128i r = _mm_packus_epi16(lanes(_mm_unpacklo_epi8(s, zero), i),
                                       lanes(_mm_unpackhi_epi8(s, zero), i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), r);
  }
#endif
  // Handles the tail, and the whole count when SSE2 is not available.
  for (; i < count; ++i) to[i] = blend(value[i], keep[i], samples[i]);
}

std::shared_ptr<const BiPlanarOverlay> BiPlanarOverlay::make(const std::uint8_t* pixels,
                                                             std::size_t bytesPerRow, int width,
                                                             int height, PixelFormat format) {
  if (!pixels || width <= 0 || height <= 0 || !isBiPlanar(format)) return nullptr;
  const Matrix m =
      format == PixelFormat::YCbCr420BiPlanarVideoRange ? matrixOf<true>() : matrixOf<false>();
  std::shared_ptr<BiPlanarOverlay> o(new BiPlanarOverlay);
  o->format_ = format;
  // Odd sides round up, for example a width of 5 becomes 6, so every chroma block of the picture
  // is whole.
  o->width_ = width + (width & 1);
  o->height_ = height + (height & 1);
  const int w = o->width_, h = o->height_;
  // Outside the picture (an odd side's extra row or column): transparent.
  auto at = [&](int x, int y) -> std::uint32_t {
    if (x >= width || y >= height) return 0;
    std::uint32_t word;
    // memcpy reads an unaligned word from an arbitrary row stride.
    std::memcpy(&word, pixels + y * bytesPerRow + 4 * static_cast<std::size_t>(x), 4);
    return word;
  };
  // Alpha on 0-256, so that opaque keeps nothing of the frame.
  auto alpha = [](std::uint32_t word) {
    const int a = static_cast<int>(word >> 24);
    // Maps 0-255 onto 0-256: 255 becomes 256 and 128 becomes 129, while 127 stays 127, so an
    // opaque pixel keeps 0 of the frame.
    return a + (a >> 7);
  };
  auto channel = [](std::uint32_t word, int shift) {
    // A colour above its alpha is no valid premultiplied value: held to the alpha.
    return std::min(static_cast<int>((word >> shift) & 0xFF), static_cast<int>(word >> 24));
  };
  // One row at a time, kept only over its covered samples.
  std::vector<std::uint16_t> value(w), keep(w);
  // A row with no coverage still pushes an empty Row, so rows stays indexed by picture row, and
  // blending it touches zero samples.
  auto keepRow = [&](Layer& layer, int first, int end) {
    Row row;
    if (first < end) {
      row = {first, end, layer.value.size()};
      layer.value.insert(layer.value.end(), value.begin() + first, value.begin() + end);
      layer.keep.insert(layer.keep.end(), keep.begin() + first, keep.begin() + end);
    }
    layer.rows.push_back(row);
  };
  for (int y = 0; y < h; ++y) {
    int first = w, end = 0;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t word = at(x, y);
      const int a = alpha(word);
      // Because the channels are premultiplied, the luma offset is scaled by coverage too.
      // Example, video-range opaque white: 220*255+256*16 = 60196 with keep 0, which blends to
      // 235.
      value[x] = stored(m.yr * channel(word, 16) + m.yg * channel(word, 8) +
                        m.yb * channel(word, 0) + a * m.yOffset);
      keep[x] = static_cast<std::uint16_t>(256 - a);
      if (a) {
        first = std::min(first, x);
        end = x + 1;
      }
    }
    keepRow(o->luma_, first, end);
  }
  for (int pairRow = 0; pairRow < h / 2; ++pairRow) {
    int first = w, end = 0;
    for (int pair = 0; pair < w / 2; ++pair) {
      int red = 0, green = 0, blue = 0, a = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const std::uint32_t word = at(2 * pair + dx, 2 * pairRow + dy);
          red += channel(word, 16);
          green += channel(word, 8);
          blue += channel(word, 0);
          a += alpha(word);
        }
      }
      // Sums of four: a quarter of each in 1/256, the offset carried by the coverage.
      value[2 * pair] = stored((m.ur * red + m.ug * green + m.ub * blue + 128 * a + 2) >> 2);
      value[2 * pair + 1] = stored((m.vr * red + m.vg * green + m.vb * blue + 128 * a + 2) >> 2);
      keep[2 * pair] = keep[2 * pair + 1] = static_cast<std::uint16_t>(256 - ((a + 2) >> 2));
      if (a) {
        first = std::min(first, 2 * pair);
        // Spans are counted in interleaved bytes, so end covers both the Cb and the Cr of the
        // block.
        end = 2 * pair + 2;
      }
    }
    keepRow(o->chroma_, first, end);
  }
  return o;
}

bool BiPlanarOverlay::fits(const PixelBuffer& frame, int x, int y, const PixelBuffer& out) const {
  const int W = frame.width(), H = frame.height();
  // An even corner lines the picture's 2 x 2 blocks up with the frame's chroma samples, and the
  // whole picture must lie inside the frame.
  return frame.pixelFormatType() == format_ && out.pixelFormatType() == format_ &&
         out.width() == W && out.height() == H && x >= 0 && y >= 0 && !(x & 1) && !(y & 1) &&
         x + width_ <= W && y + height_ <= H;
}

void BiPlanarOverlay::drawOverRowPairs(const PixelBuffer& frame, int x, int y, PixelBuffer& out,
                                       int first, int end) const {
  const int W = frame.width();
  // When drawing in place, the copy is skipped and the blend reads and writes the same bytes.
  const bool copy = &frame != &out;
  // One plane's row: the frame's row, then the picture blended over its covered samples.
  auto blendRow = [&](int plane, int r, int offset, const Layer* layer, int pictureRow) {
    const std::uint8_t* in = frame.baseAddressOfPlane(plane) + r * frame.bytesPerRowOfPlane(plane);
    std::uint8_t* to = out.baseAddressOfPlane(plane) + r * out.bytesPerRowOfPlane(plane);
    // W bytes is a full row for both planes, because the interleaved chroma row has two bytes per
    // two pixels.
    if (copy) std::memcpy(to, in, static_cast<std::size_t>(W));
    if (!layer) return;
    const Row& row = layer->rows[pictureRow];
    // The same x offset serves both planes: pixel x's chroma pair begins at byte x of the chroma
    // row when x is even.
    blendSamples(layer->value.data() + row.at, layer->keep.data() + row.at, in + offset + row.first,
                 to + offset + row.first, row.end - row.first);
  };
  for (int pairRow = first; pairRow < end; ++pairRow) {
    // Because y is even, py is even too, and py/2 is the picture's chroma row; row pairs outside
    // the picture are only copied.
    const int py = 2 * pairRow - y;
    const bool inside = py >= 0 && py < height_;
    blendRow(0, 2 * pairRow, x, inside ? &luma_ : nullptr, py);
    blendRow(0, 2 * pairRow + 1, x, inside ? &luma_ : nullptr, py + 1);
    blendRow(1, pairRow, x, inside ? &chroma_ : nullptr, py / 2);
  }
}

bool BiPlanarOverlay::drawOver(const PixelBuffer& frame, int x, int y, PixelBuffer& out) const {
  if (!fits(frame, x, y, out)) return false;
  // Splits the frame's row pairs into bands; the bands' rows do not overlap, so in-place drawing
  // stays within each band.
  dispatch::forEachRowBand(frame.height() / 2, 3L * frame.width(), [&](int first, int end) {
    drawOverRowPairs(frame, x, y, out, first, end);
  });
  return true;
}

}  // namespace av
