#pragma once

#include <cstdint>

namespace cg {

// Conversions between straight RGBA and the premultiplied native-endian 0xAARRGGBB words that
// images hold.
inline std::uint32_t premultipliedPixel(unsigned r, unsigned g, unsigned b, unsigned a) {
  if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  if (a == 0) return 0;
  auto mul = [a](unsigned c) {
    unsigned t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// Straight-alpha components of a premultiplied pixel, each rounded.
struct StraightRGBA {
  std::uint8_t r, g, b, a;
};

inline StraightRGBA straightPixel(std::uint32_t px) {
  unsigned a = px >> 24;
  unsigned r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
  if (a == 255 || a == 0) {
    return {static_cast<std::uint8_t>(a ? r : 0), static_cast<std::uint8_t>(a ? g : 0),
            static_cast<std::uint8_t>(a ? b : 0), static_cast<std::uint8_t>(a)};
  }
  auto div = [a](unsigned c) {
    unsigned v = (c * 255 + a / 2) / a;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
  };
  return {div(r), div(g), div(b), static_cast<std::uint8_t>(a)};
}

}  // namespace cg
