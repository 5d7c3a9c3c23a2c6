/*
 * Inline helpers that make small images with known colours and check sampled or edge pixels of
 * rendered or decoded images within a per-channel tolerance. The images are built as native 32-bit
 * 0xAARRGGBB words and handed to cg::Image::createWithPixels with packed rows; the checks compare
 * cg::Pixel values against the colour constants at the end.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/CGImage.h"

namespace graphics_test {

// An opaque image whose four quadrants have distinct colours (top-left red, top-right green,
// bottom-left blue, bottom-right white), so any turn or flip shows.
inline cg::ImageRef quadrantImage(int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Halving with integer division gives any odd column or row to the right or bottom half,
      // e.g. width 5 puts columns 2 to 4 on the right.
      bool right = x >= width / 2;
      bool bottom = y >= height / 2;
      std::uint32_t c =
          !bottom ? (right ? 0xFF00FF00u : 0xFFFF0000u) : (right ? 0xFFFFFFFFu : 0xFF0000FFu);
      pixels[static_cast<std::size_t>(y) * width + x] = c;
    }
  }
  // Unlike solidImage, this passes NoneSkipFirst rather than the default alpha info.
  return cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()),
      static_cast<std::size_t>(width) * 4, cg::ImageAlphaInfo::NoneSkipFirst);
}

// A solid image of one premultiplied 0xAARRGGBB colour.
inline cg::ImageRef solidImage(int width, int height, std::uint32_t argb) {
  // argb is copied unchanged into every word, so it must already be premultiplied.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, argb);
  return cg::Image::createWithPixels(width, height,
                                     reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                     static_cast<std::size_t>(width) * 4);
}

// A smooth colour ramp, a fair stand-in for a photograph in lossy round trips.
inline cg::ImageRef gradientImage(int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // max(1, width - 1) avoids dividing by zero for width 1 and lets the last column reach 255,
      // e.g. x 255 of width 256.
      std::uint32_t r = static_cast<std::uint32_t>(255 * x / std::max(1, width - 1));
      std::uint32_t g = static_cast<std::uint32_t>(255 * y / std::max(1, height - 1));
      pixels[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | (r << 16) | (g << 8) | 0x80;
    }
  }
  return cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()),
      static_cast<std::size_t>(width) * 4, cg::ImageAlphaInfo::NoneSkipFirst);
}

inline bool near(const cg::Pixel& a, const cg::Pixel& b, int tolerance) {
  // Compares absolute differences per channel. The bound is inclusive, so tolerance 0 means an
  // exact match.
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance &&
         d(a.a, b.a) <= tolerance;
}

inline void expectQuadrants(const cg::Image& image, cg::Pixel tl, cg::Pixel tr, cg::Pixel bl,
                            cg::Pixel br, int tolerance) {
  int w = image.width(), h = image.height();
  // Samples sit 3 pixels in from each corner, so both dimensions must be at least 4 for w - 4 to
  // be a valid column.
  EXPECT_TRUE(near(image.pixelAt(3, 3), tl, tolerance)) << "top-left";
  EXPECT_TRUE(near(image.pixelAt(w - 4, 3), tr, tolerance)) << "top-right";
  EXPECT_TRUE(near(image.pixelAt(3, h - 4), bl, tolerance)) << "bottom-left";
  EXPECT_TRUE(near(image.pixelAt(w - 4, h - 4), br, tolerance)) << "bottom-right";
}

// Every pixel of the outermost rows and columns is `colour`: a crop or a turn that leaves a
// border of background fails here.
inline void expectEdges(const cg::Image& image, cg::Pixel colour, int tolerance) {
  const int w = image.width(), h = image.height();
  int wrong = 0;
  std::string first;
  auto check = [&](int x, int y) {
    if (near(image.pixelAt(x, y), colour, tolerance)) return;
    // Every mismatch is counted, but only the first one's coordinates are kept for the message.
    if (wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
  };
  for (int x = 0; x < w; ++x) {
    check(x, 0);
    // For one-row images the guard keeps row 0 from being checked twice.
    if (h > 1) check(x, h - 1);
  }
  // The side columns skip the top and bottom rows, which the first loop already checked.
  for (int y = 1; y + 1 < h; ++y) {
    check(0, y);
    if (w > 1) check(w - 1, y);
  }
  EXPECT_EQ(wrong, 0) << "edge pixels of another colour, the first at " << first;
}

constexpr cg::Pixel kRed{255, 0, 0, 255};
constexpr cg::Pixel kGreen{0, 255, 0, 255};
constexpr cg::Pixel kBlue{0, 0, 255, 255};
constexpr cg::Pixel kWhite{255, 255, 255, 255};
constexpr cg::Pixel kBlack{0, 0, 0, 255};
// All zero, the premultiplied form of full transparency.
constexpr cg::Pixel kClear{0, 0, 0, 0};

}  // namespace graphics_test
