/*
 * Builds large synthetic premultiplied ARGB images and the straight RGBA bytes a PNG writer is
 * expected to produce from them. photoLike fills 32-bit words with colour ramps plus seeded noise,
 * scaled by a caller-supplied alpha; expectedRgba reads those words back, undoes the
 * premultiplication with rounding and emits R, G, B, A bytes; rgbOfRgba drops the alpha for
 * writers of opaque RGB.
 */
#include "tests/platform/graphics/PhotoFixtures.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace graphics_test {

cg::ImageRef photoLike(int width, int height, const std::function<std::uint8_t(int, int)>& alpha) {
  // The fixed seed gives the same noise on every run, so encoded bytes and sizes repeat.
  std::mt19937 random(58);
  std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = words.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const unsigned a = alpha(x, y);
      auto channel = [&](int base) {
        // random() % 25 is 0 to 24, so each channel varies by up to 12 either way and is clamped
        // to 0..255.
        const int v = std::clamp(base + static_cast<int>(random() % 25) - 12, 0, 255);
        // Premultiplies the channel, e.g. v 200 at alpha 128 becomes 25600 / 255 = 100.
        return static_cast<std::uint32_t>(v * a / 255);
      };
      // The channels draw their noise red, green, blue, in that order.
      const std::uint32_t r = channel(255 * x / width);
      const std::uint32_t g = channel(255 * y / height);
      // Blue alternates between 128 and 188 in a checkerboard of 97-column by 61-row blocks.
      const std::uint32_t b = channel(128 + ((x / 97 + y / 61) % 2) * 60);
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Rows are packed with no padding, at 4 bytes per pixel.
  return cg::Image::createWithPixels(width, height,
                                     reinterpret_cast<const std::uint8_t*>(words.data()),
                                     static_cast<std::size_t>(width) * 4);
}

std::vector<std::uint8_t> expectedRgba(const cg::Image& image) {
  const int width = image.width(), height = image.height();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  std::uint8_t* o = out.data();
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by bytesPerRow, which may exceed width * 4.
    const std::uint8_t* row = image.data() + static_cast<std::size_t>(y) * image.bytesPerRow();
    for (int x = 0; x < width; ++x, o += 4) {
      std::uint32_t px;
      std::memcpy(&px, row + 4 * x, 4);
      const unsigned a = px >> 24;
      auto straight = [&](unsigned c) {
        // Rounds to nearest: c 100 at alpha 128 gives (25500 + 64) / 128 = 199. Alpha 0 yields 0
        // in every channel, and min keeps the result within 255.
        return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
      };
      o[0] = straight((px >> 16) & 0xFF);
      o[1] = straight((px >> 8) & 0xFF);
      o[2] = straight(px & 0xFF);
      o[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

std::vector<std::uint8_t> rgbOfRgba(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
  // A trailing group of fewer than 4 bytes is skipped.
  for (std::size_t i = 0, j = 0; i + 3 < rgba.size(); i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}

}  // namespace graphics_test
