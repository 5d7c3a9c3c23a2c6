#include "platform/coreimage/PixelKernels.h"

#include <algorithm>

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
    if (a == 0) {
      out[i] = 0;
      continue;
    }
    unsigned r, g, b;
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
      std::int32_t v =
          (t.weights[c][0][r] + t.weights[c][1][g] + t.weights[c][2][b] + t.offsets[c]) >> 8;
      o[c] = t.curve[static_cast<std::size_t>(std::clamp(v, 0, 255))];
    }
  });
}

void mapThroughMonochrome(const MonochromeTables& t, const std::uint32_t* in, std::uint32_t* out,
                          int count) {
  mapStraightPixels(in, out, count, [&](unsigned r, unsigned g, unsigned b, std::uint8_t* o) {
    int lum = std::clamp((t.lr[r] + t.lg[g] + t.lb[b] + 128) >> 8, 0, 255);
    unsigned src[3] = {r, g, b};
    for (int ch = 0; ch < 3; ++ch) {
      int v = (t.kept[src[ch]] + t.tinted[ch][static_cast<std::size_t>(lum)] + 128) >> 8;
      o[ch] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
  });
}

void blurRowsAcross(const std::uint8_t* pixels, std::size_t bytesPerRow, int first, int end,
                    int width, const float* weights, int taps, float* across) {
  for (int y = first; y < end; ++y) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(pixels + y * bytesPerRow);
    float* out = across + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int i = 0; i < taps; ++i) {
        std::uint32_t p = src[x + i];
        if (!p) continue;
        float w = weights[i];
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
      const float* p = across + (static_cast<std::size_t>(y + i) * width + x) * 4;
      float w = weights[i];
      for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
    }
    std::uint32_t a = byte(acc[0]);
    row[x] = (a << 24) | (std::min(byte(acc[1]), a) << 16) | (std::min(byte(acc[2]), a) << 8) |
             std::min(byte(acc[3]), a);
  }
}

}  // namespace ci::pixel_kernels
