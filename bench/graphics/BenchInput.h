#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageDestination.h"

namespace graphics_bench {

// A photograph-like JPEG: smooth colour fields with seeded noise, so it compresses like a camera
// picture rather than a flat test card.
inline std::vector<std::uint8_t> makePhotoJpeg(int width, int height, double quality = 0.9) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      int r = 255 * x / width + noise(random);
      int g = 255 * y / height + noise(random);
      int b = 128 + ((x / 97 + y / 61) % 2) * 60 + noise(random);
      pixels[static_cast<std::size_t>(y) * width + x] =
          0xFF000000u | (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
    }
  }
  auto image = cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()),
      static_cast<std::size_t>(width) * 4, cg::ImageAlphaInfo::NoneSkipFirst);
  auto dest = cg::ImageDestination::create("public.jpeg", 1);
  dest->addImage(image, {quality, 0, 1});
  return dest->finalize().value_or(std::vector<std::uint8_t>{});
}

}  // namespace graphics_bench
