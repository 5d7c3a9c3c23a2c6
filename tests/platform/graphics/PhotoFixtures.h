#pragma once

// Camera-size pictures for the codec tests, and what a codec must write for them. Built pixel by
// pixel, so the file is compiled optimised in every build type.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/graphics/CGImage.h"

namespace graphics_test {

// Premultiplied ARGB words: smooth colour fields with seeded noise, alpha as given per pixel.
cg::ImageRef photoLike(int width, int height, const std::function<std::uint8_t(int, int)>& alpha);

// The straight RGBA bytes of each premultiplied pixel, as an encoder must write them.
std::vector<std::uint8_t> expectedRgba(const cg::Image& image);

// RGBA bytes without their alpha.
std::vector<std::uint8_t> rgbOfRgba(const std::vector<std::uint8_t>& rgba);

}  // namespace graphics_test
