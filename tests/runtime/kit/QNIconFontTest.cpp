/*
 * Loads the icon font from its path and checks that the family name it reports matches its
 * metadata. It then draws three named glyphs into a small bitmap to prove each one puts ink on the
 * page. Empty and missing paths must fail.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/UIImage.h"
#include "runtime/core/H5CoreTool.h"
#include "runtime/kit/QNIconFont.h"

namespace {

// How many pixels of a 40 x 40 picture the glyph inks, drawn black on white at 26 points.
int inked(const std::string& glyph, const std::string& family) {
  // An opaque context at scale 1, so the bitmap is exactly 40x40 pixels, filled white so that only
  // glyph ink is dark.
  ui::GraphicsBeginImageContextWithOptions(cg::Size{40, 40}, true, 1);
  auto context = ui::GraphicsGetCurrentContext();
  context->setFillColor(ui::Color::whiteColor());
  context->fillRect(cg::Rect{{0, 0}, {40, 40}});
  ui::TextAttributes attributes;
  // If no font can be made from `family`, the system font at the same size is used instead.
  attributes.font = ui::Font::fontWithName(family, 26).value_or(ui::Font::systemFontOfSize(26));
  attributes.foregroundColor = ui::Color::blackColor();
  ui::TextLayout::drawAtPoint(ns::AttributedString(glyph, attributes), *context, cg::Point{4, 2});
  auto image = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  int count = 0;
  const auto& cg = image->CGImage();
  for (int y = 0; y < static_cast<int>(cg->height()); ++y) {
    for (int x = 0; x < static_cast<int>(cg->width()); ++x) {
      // A red channel below 128 marks a pixel as inked, which is enough for black on white.
      if (cg->pixelAt(x, y).r < 128) ++count;
    }
  }
  return count;
}

TEST(QNIconFontTest, TheIconFontLoadsAndDrawsItsGlyphs) {
  const std::string& path = QNIconFont::sharedInstance()->iconFontPath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::exists(path));
  auto family = H5CoreTool::dynamicLoadFont(path);
  ASSERT_TRUE(family);
  EXPECT_EQ(H5CoreTool::dynamicLoadFontMeta(path).value("name", ""), *family);
  for (const char* glyph : {kQNIconTextCodeBack, kQNIconTextCodeClose, kQNIconTextCodeForward}) {
    SCOPED_TRACE(glyph);
    // More than 10 of the 1600 pixels must be inked.
    EXPECT_GT(inked(glyph, *family), 10);
  }
  // An empty path yields no family, and a missing file yields empty metadata.
  EXPECT_FALSE(H5CoreTool::dynamicLoadFont(""));
  EXPECT_TRUE(H5CoreTool::dynamicLoadFontMeta("/no/such/font.ttf").empty());
}

}  // namespace
