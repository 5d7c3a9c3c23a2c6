/*
 * Tests UIImageSLX::checkImageIsPureWhite on tiny generated images. It checks that each mode looks
 * only at its own horizontal third, and that near-white passes while transparency does not.
 */
#include "runtime/core/UIImageSLX.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"

namespace {

// A 3 x 9 image, white but for row `dark` (none when -1), drawn in `argb`.
std::shared_ptr<ui::Image> rows(int dark, std::uint32_t argb = 0xFF000000) {
  // The nine rows of three pixels split into thirds: rows 0-2 are top, 3-5 center and 6-8 bottom.
  // Each row is 3 pixels of 4 bytes, which gives the 12-byte stride.
  std::vector<std::uint32_t> pixels(3 * 9, 0xFFFFFFFF);
  if (dark >= 0) {
    for (int x = 0; x < 3; ++x) pixels[dark * 3 + x] = argb;
  }
  return ui::Image::imageWithCGImage(cg::Image::createWithPixels(
      3, 9, reinterpret_cast<const std::uint8_t*>(pixels.data()), 3 * 4));
}

TEST(UIImageSLXTest, EachModeLooksAtItsOwnThird) {
  using Mode = UIImageSLX::PureWhiteMode;
  struct Case {
    int darkRow;
    bool top, bottom, center, whole;
  };
  // Worked example: dark row 1 lies in the top third, so only Top and the whole-image check fail.
  // Row 4 fails Center, and row 8 fails Bottom.
  const Case cases[] = {
      {-1, true, true, true, true},
      {1, false, true, true, false},
      {4, true, true, false, false},
      {8, true, false, true, false},
  };
  for (const auto& c : cases) {
    auto image = rows(c.darkRow);
    EXPECT_EQ(UIImageSLX::checkImageIsPureWhite(*image, Mode::Top), c.top) << c.darkRow;
    EXPECT_EQ(UIImageSLX::checkImageIsPureWhite(*image, Mode::Bottom), c.bottom) << c.darkRow;
    EXPECT_EQ(UIImageSLX::checkImageIsPureWhite(*image, Mode::Center), c.center) << c.darkRow;
    EXPECT_EQ(UIImageSLX::checkImageIsPureWhite(*image), c.whole) << c.darkRow;
  }
}

TEST(UIImageSLXTest, NearWhiteCountsAsWhiteButSeeThroughDoesNot) {
  EXPECT_TRUE(UIImageSLX::checkImageIsPureWhite(*rows(4, 0xFFFCFBFD)));
  EXPECT_FALSE(UIImageSLX::checkImageIsPureWhite(*rows(4, 0xFFF0FFFF)));
  // A row with zero alpha fails, so transparency is not read as white.
  EXPECT_FALSE(UIImageSLX::checkImageIsPureWhite(*rows(4, 0x00000000)));
}

}  // namespace
