/*
 * Turns an ARGB32 image into a shadow in three steps called in order: alphaOfImage copies each
 * pixel's alpha into a packed float buffer, blurAlpha softens that buffer in place, and
 * paintShadowPixels writes it out as a premultiplied image of one colour. The float buffer, width
 * * height values with `width` per row, is the only state the steps share; the images are
 * addressed by `stride` bytes per row.
 */
#include "platform/uikit/ShadowBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ui::shadow_blur {

void alphaOfImage(const unsigned char* data, int width, int height, int stride, float* alpha) {
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    float* out = alpha + static_cast<std::size_t>(y) * width;
    // The alpha is the top byte of each 32-bit word in the machine's byte order, so 255 gives 1.0
    // and 128 about 0.502.
    for (int x = 0; x < width; ++x) out[x] = (row[x] >> 24) / 255.0f;
  }
}

void blurAlpha(float* alpha, int width, int height, int radius) {
  if (radius <= 0) return;
  std::vector<float> scratch(static_cast<std::size_t>(width) * height);
  float* tmp = scratch.data();
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) {
      const float* in = alpha + static_cast<std::size_t>(y) * width;
      float* out = tmp + static_cast<std::size_t>(y) * width;
      double sum = 0;
      int count = 2 * radius + 1;
      // The window starts centred on x = 0 with indices clamped, so for radius 2 it holds in[0]
      // three times plus in[1] and in[2].
      for (int x = -radius; x <= radius; ++x) sum += in[std::clamp(x, 0, width - 1)];
      for (int x = 0; x < width; ++x) {
        out[x] = static_cast<float>(sum / count);
        int leaving = std::clamp(x - radius, 0, width - 1);
        int entering = std::clamp(x + radius + 1, 0, width - 1);
        // Slides the window one step by adding the next value and dropping the oldest, so each row
        // costs one pass whatever the radius.
        sum += in[entering] - in[leaving];
      }
    }
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      int count = 2 * radius + 1;
      for (int y = -radius; y <= radius; ++y) {
        sum += tmp[static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * width + x];
      }
      for (int y = 0; y < height; ++y) {
        alpha[static_cast<std::size_t>(y) * width + x] = static_cast<float>(sum / count);
        auto leaving = static_cast<std::size_t>(std::clamp(y - radius, 0, height - 1));
        auto entering = static_cast<std::size_t>(std::clamp(y + radius + 1, 0, height - 1));
        sum += tmp[entering * width + x] - tmp[leaving * width + x];
      }
    }
  }
}

void paintShadowPixels(const float* alpha, int width, int height, double strength, double red,
                       double green, double blue, unsigned char* out, int stride) {
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(out + y * stride);
    const float* in = alpha + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // With blurred alpha 0.5 and strength 0.8, a is 0.4: the alpha byte is 102, and a red
      // component of 1 also gives 102, since every channel is scaled by a.
      double a = in[x] * strength;
      auto channel = [&](double c) { return static_cast<std::uint32_t>(std::lround(c * a * 255)); };
      row[x] = (static_cast<std::uint32_t>(std::lround(a * 255)) << 24) | (channel(red) << 16) |
               (channel(green) << 8) | channel(blue);
    }
  }
}

}  // namespace ui::shadow_blur
