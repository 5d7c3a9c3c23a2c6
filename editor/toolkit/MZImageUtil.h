#pragma once

#include <array>
#include <memory>

namespace ui {
class Image;
}

// Colour-matrix tints on 8-bit premultiplied pixels. Any thread.
class MZImageUtil {
 public:
  // 4 rows of 5 values (r, g, b, a weights and an offset on 0-255 values), row by row.
  using ColorMatrix = std::array<float, 20>;
  // nullptr for no image.
  static std::shared_ptr<ui::Image> mz_imageWithImage(const std::shared_ptr<ui::Image>& image,
                                                      const ColorMatrix& colorMatrix);
};

// Types 1-17 tint with their matrix; any other type answers the image unchanged.
std::shared_ptr<ui::Image> MZColorMatrixApplyToImage(const std::shared_ptr<ui::Image>& image,
                                                     unsigned long type);
