/*
 * Per-pixel loops for the colour filters, the two-pass blur and per-channel linear maps. The
 * colour maps share one helper that unpremultiplies each pixel, calls the filter's lambda on
 * straight red, green and blue, and premultiplies the result with the old alpha. The blur sums
 * rows across into a float buffer, then sums that buffer down into premultiplied words.
 * PlaneLine::map applies a 16.16 fixed-point gain and offset to each byte, with an SSE2 path for
 * lines whose parts fit 16 bits.
 */
#include "platform/coreimage/PixelKernels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/coreimage/ChannelLineKernel.h"
#include "platform/graphics/PixelFormat.h"

namespace ci::pixel_kernels {
namespace {

// Colour filters work on straight values; alpha passes through, so opaque pixels skip the
// unpremultiply and a clear pixel stays clear.
template <typename Map>
inline void mapStraightPixels(const std::uint32_t* in, std::uint32_t* out, int count,
                              const Map& map) {
  for (int i = 0; i < count; ++i) {
    std::uint32_t p = in[i];
    unsigned a = p >> 24;
    // A clear pixel skips the map and the unpremultiply entirely.
    if (a == 0) {
      out[i] = 0;
      continue;
    }
    unsigned r, g, b;
    // With alpha 255 premultiplied and straight values are equal, so no division is needed.
    if (a == 255) {
      r = (p >> 16) & 0xFF;
      g = (p >> 8) & 0xFF;
      b = p & 0xFF;
    } else {
      cg::StraightRGBA s = cg::straightPixel(p);
      r = s.r;
      g = s.g;
      b = s.b;
    }
    std::uint8_t rgb[3];
    map(r, g, b, rgb);
    out[i] = cg::premultipliedPixel(rgb[0], rgb[1], rgb[2], a);
  }
}

}  // namespace

void mapThroughTable(const Table& table, const std::uint32_t* in, std::uint32_t* out, int count) {
  mapStraightPixels(in, out, count, [&](unsigned r, unsigned g, unsigned b, std::uint8_t* o) {
    o[0] = table[r];
    o[1] = table[g];
    o[2] = table[b];
  });
}

void mapThroughLook(const LookTables& t, const std::uint32_t* in, std::uint32_t* out, int count) {
  mapStraightPixels(in, out, count, [&](unsigned r, unsigned g, unsigned b, std::uint8_t* o) {
    for (int c = 0; c < 3; ++c) {
      // The weights are in 1/256 steps, so the shift brings the sum back to 0-255: a sum of 32768
      // gives 128. The clamp keeps negative weights or offsets inside the curve.
      std::int32_t v =
          (t.weights[c][0][r] + t.weights[c][1][g] + t.weights[c][2][b] + t.offsets[c]) >> 8;
      o[c] = t.curve[static_cast<std::size_t>(std::clamp(v, 0, 255))];
    }
  });
}

void mapThroughMonochrome(const MonochromeTables& t, const std::uint32_t* in, std::uint32_t* out,
                          int count) {
  mapStraightPixels(in, out, count, [&](unsigned r, unsigned g, unsigned b, std::uint8_t* o) {
    // Adding 128 rounds to nearest before the shift: 200 becomes 328, which gives 1.
    int lum = std::clamp((t.lr[r] + t.lg[g] + t.lb[b] + 128) >> 8, 0, 255);
    unsigned src[3] = {r, g, b};
    for (int ch = 0; ch < 3; ++ch) {
      // The kept part is indexed by this channel's own source value, the tinted part by the
      // channel and the luminance.
      int v = (t.kept[src[ch]] + t.tinted[ch][static_cast<std::size_t>(lum)] + 128) >> 8;
      o[ch] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
  });
}

void blurRowsAcross(const std::uint8_t* pixels, std::size_t bytesPerRow, int first, int end,
                    int width, const float* weights, int taps, float* across) {
  for (int y = first; y < end; ++y) {
    // Rows are addressed in bytes since a row may be wider than width * 4. Each row is read up to
    // column width + taps - 2, so the source must have that many pixels.
    const auto* src = reinterpret_cast<const std::uint32_t*>(pixels + y * bytesPerRow);
    float* out = across + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int i = 0; i < taps; ++i) {
        std::uint32_t p = src[x + i];
        // An all-zero pixel adds nothing to any channel.
        if (!p) continue;
        float w = weights[i];
        // The sums are stored as a, r, g, b, taken from the top byte down.
        acc[0] += w * (p >> 24);
        acc[1] += w * ((p >> 16) & 0xFF);
        acc[2] += w * ((p >> 8) & 0xFF);
        acc[3] += w * (p & 0xFF);
      }
      std::copy(acc, acc + 4, out + x * 4);
    }
  }
}

void blurRowDown(const float* across, int width, int y, const float* weights, int taps,
                 std::uint32_t* row) {
  auto byte = [](float v) {
    return static_cast<std::uint32_t>(std::clamp(static_cast<int>(v + 0.5f), 0, 255));
  };
  for (int x = 0; x < width; ++x) {
    float acc[4] = {0, 0, 0, 0};
    for (int i = 0; i < taps; ++i) {
      // Reads rows y to y + taps - 1, so `across` must hold at least y + taps rows.
      const float* p = across + (static_cast<std::size_t>(y + i) * width + x) * 4;
      float w = weights[i];
      for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
    }
    // Rounding may leave a colour above its alpha, e.g. alpha 100 and red 101. Capping red at 100
    // keeps the word a valid premultiplied pixel.
    std::uint32_t a = byte(acc[0]);
    row[x] = (a << 24) | (std::min(byte(acc[1]), a) << 16) | (std::min(byte(acc[2]), a) << 8) |
             std::min(byte(acc[3]), a);
  }
}

}  // namespace ci::pixel_kernels

namespace ci {

// Each output is clamp((gain * v + offset) >> 16): gain 0x18000 (1.5) with offset 0 maps 100 to
// 150 and 200 to 255.
void ChannelLineKernel::PlaneLine::map(std::int32_t offset, const std::uint8_t* in,
                                       std::uint8_t* out, int count) const {
  int x = 0;
#if defined(__SSE2__)
  // In 16-bit lanes, exactly as the 32-bit sum below: with the gain and the offset split into a
  // whole and a 1/65536 part, (g * v + o) >> 16 = gh * v + oh + ((gl * v + ol) >> 16), whose last
  // term is the high half of gl * v plus the carry out of its low half plus ol. Lines steep or
  // far enough off to leave 16 bits take the plain loop.
  const std::int32_t gh = gain >> 16, oh = offset >> 16;
  if (gh >= -64 && gh <= 64 && oh >= -8192 && oh <= 8192) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i whole = _mm_set1_epi16(static_cast<short>(gh));
    const __m128i part = _mm_set1_epi16(static_cast<short>(gain & 0xFFFF));
    const __m128i base = _mm_set1_epi16(static_cast<short>(oh));
    const __m128i rest = _mm_set1_epi16(static_cast<short>(offset & 0xFFFF));
    auto half = [&](__m128i v) {
      const __m128i low = _mm_mullo_epi16(v, part);
      const __m128i sum = _mm_add_epi16(low, rest);
      // Unsigned sum < low: a carry, as -1.
      const __m128i carry = _mm_cmplt_epi16(_mm_xor_si128(sum, sign), _mm_xor_si128(low, sign));
      __m128i r = _mm_add_epi16(_mm_mullo_epi16(v, whole), base);
      r = _mm_add_epi16(r, _mm_mulhi_epu16(v, part));
      // The carry mask is -1 where a carry happened, so subtracting it adds one.
      return _mm_sub_epi16(r, carry);
    };
    // Sixteen bytes per step, widened into two halves of eight 16-bit lanes.
    for (; x + 16 <= count; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      // The pack keeps each result to 0-255.
      const __m128i r =
          _mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
    }
  }
#endif
  // Finishes the tail, or every byte when the SSE2 path is off or the line is out of its range.
  for (; x < count; ++x) {
    out[x] = static_cast<std::uint8_t>(std::clamp((gain * in[x] + offset) >> 16, 0, 255));
  }
}

}  // namespace ci
