/*
 * Makes test images from a per-pixel function. `bitmap` packs each pixel into one 32-bit word,
 * alpha in the top bits and then red, green and blue, and passes the buffer to `cg::Image` with a
 * tight row stride. `image` wraps that bitmap in a `ui::Image` with a scale and orientation, and
 * `solid` fills every pixel with one colour.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"

namespace picker_test {

// A bitmap whose pixels (premultiplied) come from `pixel`.
inline cg::ImageRef bitmap(int width, int height,
                           const std::function<cg::Pixel(int x, int y)>& pixel) {
  // Multiplying in size_t keeps width times height from overflowing int.
  std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      cg::Pixel p = pixel(x, y);
      // The word is later read as raw bytes, so the order of A, R, G and B in memory follows the
      // host's byte order.
      words[static_cast<std::size_t>(y) * width + x] =
          (std::uint32_t{p.a} << 24) | (std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b;
    }
  }
  // Row stride is width*4 bytes, with no padding between rows.
  return cg::Image::createWithPixels(width, height,
                                     reinterpret_cast<const std::uint8_t*>(words.data()),
                                     static_cast<std::size_t>(width) * 4);
}

inline std::shared_ptr<ui::Image> image(
    int width, int height, const std::function<cg::Pixel(int x, int y)>& pixel, double scale = 1,
    ui::ImageOrientation orientation = ui::ImageOrientation::Up) {
  return ui::Image::imageWithCGImage(bitmap(width, height, pixel), scale, orientation);
}

inline std::shared_ptr<ui::Image> solid(int width, int height, cg::Pixel colour, double scale = 1) {
  return image(
      width, height, [colour](int, int) { return colour; }, scale);
}

}  // namespace picker_test
