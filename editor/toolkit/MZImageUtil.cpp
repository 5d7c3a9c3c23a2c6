/*
 * Tints images by drawing them into a bitmap context and running each pixel's four 8-bit channels
 * through a 4×5 colour matrix; MZColorMatrixApplyToImage picks one of seventeen stored matrices by
 * type.
 */
#include "editor/toolkit/MZImageUtil.h"

#include <algorithm>
#include <cstdint>

#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"

namespace {

// Type k uses entry k - 1; each matrix is read as four rows of five, for red, green, blue, then
// alpha.
constexpr std::array<MZImageUtil::ColorMatrix, 17> kMatrices = {{
    {1.7f, 0.1f, 0.1f, 0, -73.1f, 0, 1.7f, 0.1f, 0, -73.1f,
     0,    0.1f, 1.6f, 0, -73.1f, 0, 0,    0,    1, 0},
    {0.8f, 1.6f, 0.2f, 0, -163.9f, 0.8f, 1.6f, 0.2f, 0, -163.9f,
     0.8f, 1.6f, 0.2f, 0, -163.9f, 0,    0,    0,    1, 0},
    {0.2f, 0.5f, 0.1f, 0, 40.8f, 0.2f, 0.5f, 0.1f, 0, 40.8f,
     0.2f, 0.5f, 0.1f, 0, 40.8f, 0,    0,    0,    1, 0},
    {1.9f,  -0.3f, -0.2f, 0, -87, -0.2f, 1.7f, -0.1f, 0, -87,
     -0.1f, -0.6f, 2,     0, -87, 0,     0,    0,     1, 0},
    {4.8f,  -1, -0.1f, 0, -388.4f, -0.5f, 4.4f, -0.1f, 0, -388.4f,
     -0.5f, -1, 5.2f,  0, -388.4f, 0,     0,    0,     1, 0},
    {0.6f, 0.3f, 0.1f, 0, 73.3f, 0.2f, 0.7f, 0.1f, 0, 73.3f,
     0.2f, 0.3f, 0.4f, 0, 73.3f, 0,    0,    0,    1, 0},
    {1.2f, 0, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0, 0.8f, 0, 0, 0, 0, 0, 1, 0},
    {0.9f, 0, 0, 0, 0, 0, 1.1f, 0, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0, 1, 0},
    {0.9f, 0, 0, 0, 63, 0, 0.9f, 0, 0, 63, 0, 0, 0.9f, 0, 63, 0, 0, 0, 1, 0},
    {0.394f, 0.769f, 0.189f, 0, 0, 0.349f, 0.6856f, 0.168f, 0, 0,
     0.272f, 0.534f, 0.131f, 0, 0, 0,      0,       0,      1, 0},
    {2.1f, -1.4f, 0.6f, 0, -31, -0.3f, 2, -0.3f, 0, -31, -1.1f, -0.2f, 2.6f, 0, -31, 0, 0, 0, 1, 0},
    {0.8f, 0.3f, 0.1f, 0, 46.5f, 0.1f, 0.9f, 0, 0, 46.5f,
     0.1f, 0.3f, 0.7f, 0, 46.5f, 0,    0,    0, 1, 0},
    {1, 0, 0, 0, -66.6f, 0, 1.1f, 0, 0, -66.6f, 0, 0, 1, 0, -66.6f, 0, 0, 0, 1, 0},
    {0.33f, 0.59f, 0.11f, 0, 0, 0.33f, 0.59f, 0.11f, 0, 0,
     0.33f, 0.59f, 0.11f, 0, 0, 0,     0,     0,     1, 0},
    {-1, 0, 0, 1, 1, 0, -1, 0, 1, 1, 0, 0, -1, 1, 1, 0, 0, 0, 1, 0},
    {1.438f,  -0.122f, -0.016f, 0, -0.03f, -0.062f, 1.378f, -0.016f, 0, 0.05f,
     -0.062f, -0.122f, 1.483f,  0, -0.02f, 0,       0,      0,       1, 0},
    {1.5f, 1.5f, 1.5f, 0, -1, 1.5f, 1.5f, 1.5f, 0, -1,
     1.5f, 1.5f, 1.5f, 0, -1, 1.5f, 1.5f, 1.5f, 1, 0},
}};

// Drops the fraction, then clamps into 0-255, so 264.3 gives 255 and -12.7 gives 0.
std::uint8_t truncatedByte(float v) {
  int i = static_cast<int>(v);
  return static_cast<std::uint8_t>(std::clamp(i, 0, 255));
}

}  // namespace

std::shared_ptr<ui::Image> MZImageUtil::mz_imageWithImage(const std::shared_ptr<ui::Image>& image,
                                                          const ColorMatrix& m) {
  // No image or no bitmap behind it gives null, as does a context that cannot be made.
  if (!image || !image->CGImage()) return nullptr;
  const cg::Image& bitmap = *image->CGImage();
  // The context is sized to the bitmap's pixel dimensions, and the image is drawn at its point
  // size times scale to fill it.
  auto context = cg::Context::createBitmap(bitmap.width(), bitmap.height());
  if (!context) return nullptr;
  context->drawImage(cg::Rect::make(0, 0, image->size().width * image->scale(),
                                    image->size().height * image->scale()),
                     bitmap);
  std::uint8_t* data = context->data();
  std::size_t stride = context->bytesPerRow();
  for (int y = 0; y < context->height(); ++y) {
    // Steps rows by bytesPerRow rather than width times four.
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < context->width(); ++x) {
      std::uint32_t p = row[x];
      // Each 32-bit pixel is unpacked with alpha in the top byte, then red, green and blue, and is
      // packed back the same way below.
      float in[4] = {float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF),
                     float(p >> 24)};
      std::uint8_t out[4];
      for (int k = 0; k < 4; ++k) {
        const float* r = &m[k * 5];
        // Row k gives output channel k: four weights times the inputs plus the offset; with type
        // 7's first row (1.2, 0, 0, 0, 0), red 200 becomes 240 and red 220 becomes 264, clamped to
        // 255.
        out[k] = truncatedByte(r[0] * in[0] + r[1] * in[1] + r[2] * in[2] + r[3] * in[3] + r[4]);
      }
      // Colour never exceeds alpha, so every pixel stays valid premultiplied (a matrix with an
      // alpha weight would otherwise give colour to clear pixels).
      for (int k = 0; k < 3; ++k) out[k] = std::min(out[k], out[3]);
      row[x] = (std::uint32_t(out[3]) << 24) | (std::uint32_t(out[0]) << 16) |
               (std::uint32_t(out[1]) << 8) | out[2];
    }
  }
  context->markDirty();
  // The tinted result is a new image; the input is only read.
  return ui::Image::imageWithCGImage(context->makeImage());
}

std::shared_ptr<ui::Image> MZColorMatrixApplyToImage(const std::shared_ptr<ui::Image>& image,
                                                     unsigned long type) {
  if (type < 1 || type > kMatrices.size()) return image;
  return MZImageUtil::mz_imageWithImage(image, kMatrices[type - 1]);
}
