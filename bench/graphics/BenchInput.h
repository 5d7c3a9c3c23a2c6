#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageDestination.h"

namespace graphics_bench {

// A photograph-like picture: smooth colour fields with seeded noise, so it compresses like a
// camera picture rather than a flat test card. Each `variant` has its own colours and noise;
// `grain` is the noise's amplitude.
inline cg::ImageRef makePhotoImage(int width, int height, int variant = 0, int grain = 12) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  std::mt19937 random(12345 + static_cast<unsigned>(variant));
  std::uniform_int_distribution<int> noise(-grain, grain);
  const int blue = 128 + (variant * 37) % 64 - (variant ? 32 : 0);
  const int shift = (variant * 53) % 256;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      int r = (255 * x / width + shift) % 256 + noise(random);
      int g = 255 * y / height + noise(random);
      int b = blue + ((x / 97 + y / 61) % 2) * 60 + noise(random);
      pixels[static_cast<std::size_t>(y) * width + x] =
          0xFF000000u | (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
    }
  }
  return cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()),
      static_cast<std::size_t>(width) * 4, cg::ImageAlphaInfo::NoneSkipFirst);
}

// That picture as a JPEG.
inline std::vector<std::uint8_t> makePhotoJpeg(int width, int height, double quality = 0.9,
                                               int variant = 0) {
  auto dest = cg::ImageDestination::create("public.jpeg", 1);
  dest->addImage(makePhotoImage(width, height, variant), {quality, 0, 1});
  return dest->finalize().value_or(std::vector<std::uint8_t>{});
}

}  // namespace graphics_bench
