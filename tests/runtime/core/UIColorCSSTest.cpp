/*
 * Tests that UIColorCSS reads hex, rgb()/rgba() and named colours and writes them back in one
 * form: opaque colours as lowercase six-digit hex, and others as rgba() with alpha as a fraction.
 */
#include "runtime/core/UIColorCSS.h"

#include <gtest/gtest.h>

namespace {

TEST(UIColorCSSTest, ReadsAndWritesTheCSSForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"#f80", "#ff8800"},
      {"#FF8000", "#ff8000"},
      {"#00000080", "rgba(0,0,0,0.501961)"},
      {" rgb(255, 0, 10) ", "#ff000a"},
      {"RGBA(0,0,255,0.5)", "rgba(0,0,255,0.5)"},
      {"red", "#ff0000"},
      {"transparent", "rgba(0,0,0,0)"},
  };
  for (const auto& [css, back] : cases) {
    SCOPED_TRACE(css);
    auto color = UIColorCSS::colorWithCSS(css);
    ASSERT_TRUE(color);
    EXPECT_EQ(UIColorCSS::CSSColor(*color), back);
  }
  // Too few hex digits, non-hex digits, a missing component or parenthesis, and unknown names each
  // yield no colour.
  for (const char* bad : {"", "#12", "#ggg", "rgb(1,2)", "rgb(1,2,3", "notacolour"}) {
    EXPECT_FALSE(UIColorCSS::colorWithCSS(bad)) << bad;
  }
}

}  // namespace
