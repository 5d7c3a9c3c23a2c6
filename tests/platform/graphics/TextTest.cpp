#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Framesetter.h"
#include "platform/graphics/TextLayout.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace {

using cg::Rect;
using ui::Font;
using ui::LineBreakMode;
using ui::ParagraphStyle;
using ui::TextAlignment;
using ui::TextAttributes;

ns::AttributedString text(std::string s, double size = 20, ParagraphStyle style = {}) {
  return ns::AttributedString(
      std::move(s),
      TextAttributes{Font::systemFontOfSize(size), ui::Color::blackColor(), std::nullopt, style});
}

// The box around every pixel that is not transparent; null when there is none.
Rect inkBox(const cg::Image& image) {
  Rect box = Rect::null();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelAt(x, y).a > 0) box = box.unionWith(Rect{double(x), double(y), 1, 1});
    }
  }
  return box;
}

TEST(UIFontTest, SystemFontIsDejaVuSansWithItsFaces) {
  Font regular = Font::systemFontOfSize(17);
  EXPECT_EQ(regular.familyName(), "DejaVu Sans");
  EXPECT_EQ(regular.fontName(), "DejaVuSans");
  EXPECT_EQ(Font::boldSystemFontOfSize(17).fontName(), "DejaVuSans-Bold");
  EXPECT_EQ(Font::italicSystemFontOfSize(17).fontName(), "DejaVuSans-Oblique");
  EXPECT_EQ(regular.pointSize(), 17);
  EXPECT_EQ(regular.fontWithSize(30).pointSize(), 30);
}

TEST(UIFontTest, FontsAreFoundByFamilyOrPostScriptName) {
  auto serif = Font::fontWithName("dejavu serif", 12);
  ASSERT_TRUE(serif);
  EXPECT_EQ(serif->familyName(), "DejaVu Serif");
  auto bold = Font::fontWithName("DejaVuSans-Bold", 14);
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->familyName(), "DejaVu Sans");
  EXPECT_EQ(bold->weight(), ui::FontWeight::Bold);
  EXPECT_EQ(bold->pointSize(), 14);
  EXPECT_FALSE(Font::fontWithName("No Such Typeface", 12));
  auto families = Font::familyNames();
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans Mono"), families.end());
}

TEST(UIFontTest, MetricsScaleWithTheSize) {
  Font small = Font::systemFontOfSize(10);
  Font large = Font::systemFontOfSize(40);
  EXPECT_GT(small.ascender(), 0);
  EXPECT_LT(small.descender(), 0);
  EXPECT_GE(small.lineHeight(), small.ascender() - small.descender() - 1e-9);
  EXPECT_NEAR(large.ascender(), 4 * small.ascender(), 0.05);
  EXPECT_NEAR(large.lineHeight(), 4 * small.lineHeight(), 0.05);
}

TEST(UIFontTest, RegisteringAFontFileAnswersItsFamily) {
  auto copy = omvi::testing::sandbox() / "Custom.ttf";
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", copy);
  EXPECT_EQ(Font::registerFontFile(copy), "DejaVu Sans Mono");
  auto notAFont = omvi::testing::sandbox() / "notes.ttf";
  std::ofstream(notAFont) << "not a font";
  ns::Error error;
  EXPECT_FALSE(Font::registerFontFile(notAFont, &error));
  EXPECT_NE(error.code, 0);
}

TEST(UITextLayoutTest, MeasurementIsStableAndWrapsToTheWidth) {
  auto s = text("The quick brown fox jumps over the lazy dog", 20);
  Rect wide = ui::TextLayout::boundingRectWithSize(s, {10000, 0});
  EXPECT_EQ(wide, ui::TextLayout::boundingRectWithSize(s, {10000, 0}));
  EXPECT_EQ(wide.origin, (cg::Point{0, 0}));
  ui::TextLayout one(s, {10000, 0});
  EXPECT_EQ(one.lineCount(), 1u);
  EXPECT_NEAR(wide.size.height, Font::systemFontOfSize(20).lineHeight(), 0.5);

  ui::TextLayout narrow(s, {120, 0});
  EXPECT_GT(narrow.lineCount(), 3u);
  auto used = narrow.lineFragmentUsedRects();
  ASSERT_EQ(used.size(), narrow.lineCount());
  for (std::size_t i = 0; i < used.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(used[i].maxX(), 120 + 1e-6);
    if (i > 0) {
      EXPECT_NEAR(used[i].minY(), used[i - 1].maxY(), 1e-6);
    }
  }
  EXPECT_EQ(narrow.usedRect().maxY(), used.back().maxY());
  EXPECT_EQ(ui::TextLayout(ns::AttributedString(), {100, 0}).usedRect(), Rect::zero());
}

TEST(UITextLayoutTest, LineBreakModes) {
  std::string paragraph = "one two three four five six seven eight nine ten";
  struct Case {
    LineBreakMode mode;
    int maxLines;
    std::size_t lines;
  };
  const Case cases[] = {
      {LineBreakMode::ByWordWrapping, 0, 0},  // 0: more than one line
      {LineBreakMode::ByCharWrapping, 0, 0},   {LineBreakMode::ByTruncatingTail, 0, 1},
      {LineBreakMode::ByTruncatingHead, 0, 1}, {LineBreakMode::ByTruncatingMiddle, 0, 1},
      {LineBreakMode::ByClipping, 0, 1},       {LineBreakMode::ByTruncatingTail, 2, 2},
      {LineBreakMode::ByWordWrapping, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.maxLines);
    ui::TextLayout layout(text(paragraph, 16, {TextAlignment::Left, c.mode, 0}), {100, 0},
                          c.maxLines);
    if (c.lines == 0) {
      EXPECT_GT(layout.lineCount(), 2u);
    } else {
      EXPECT_EQ(layout.lineCount(), c.lines);
    }
    if (c.mode != LineBreakMode::ByClipping) {
      EXPECT_LE(layout.usedRect().maxX(), 100 + 1e-6);
    }
  }
  // Truncation keeps one line per paragraph.
  ui::TextLayout three(
      text("a\nb\nc", 16, {TextAlignment::Left, LineBreakMode::ByTruncatingTail, 0}), {100, 0});
  EXPECT_EQ(three.lineCount(), 3u);
}

TEST(UITextLayoutTest, LineSpacingAlignmentAndContainerHeight) {
  std::string lines = "first\nsecond\nthird";
  ui::TextLayout tight(text(lines, 16), {200, 0});
  ui::TextLayout spaced(text(lines, 16, {TextAlignment::Left, LineBreakMode::ByWordWrapping, 10}),
                        {200, 0});
  ASSERT_EQ(tight.lineCount(), 3u);
  EXPECT_NEAR(spaced.usedRect().size.height - tight.usedRect().size.height, 20, 0.01);
  auto fragments = spaced.lineFragmentRects();
  EXPECT_NEAR(fragments[0].size.height - fragments[2].size.height, 10, 0.01);
  EXPECT_EQ(fragments[0].size.width, 200);

  ui::TextLayout centred(text("mid", 16, {TextAlignment::Center, LineBreakMode::ByWordWrapping, 0}),
                         {200, 0});
  Rect used = centred.usedRect();
  EXPECT_NEAR(used.midX(), 100, 0.5);
  ui::TextLayout right(text("end", 16, {TextAlignment::Right, LineBreakMode::ByClipping, 0}),
                       {200, 0});
  EXPECT_NEAR(right.usedRect().maxX(), 200, 0.5);

  double lineHeight = tight.lineFragmentUsedRects()[0].size.height;
  ui::TextLayout cut(text(lines, 16), {200, lineHeight * 2 + 1});
  EXPECT_EQ(cut.lineCount(), 2u);
}

TEST(UITextLayoutTest, TextInkStaysInsideItsMeasuredBox) {
  auto s = text("Wrapped text, with descenders: gjpqy", 18);
  Rect measured = ui::TextLayout::boundingRectWithSize(s, {150, 0});
  auto ctx = cg::Context::createImageContext({200, 200}, false, 2);
  ui::TextLayout::drawInRect(s, *ctx, Rect{10, 20, 150, 1000});
  Rect ink = inkBox(*ctx->makeImage());
  ASSERT_FALSE(ink.isNull());
  Rect box = Rect{10, 20, measured.size.width, measured.size.height};
  // In pixels at scale 2, with a pixel of antialiasing allowed.
  EXPECT_GE(ink.minX(), box.minX() * 2 - 1);
  EXPECT_GE(ink.minY(), box.minY() * 2 - 1);
  EXPECT_LE(ink.maxX(), box.maxX() * 2 + 1);
  EXPECT_LE(ink.maxY(), box.maxY() * 2 + 1);
  EXPECT_GT(ink.size.height, box.size.height);  // several lines of ink, not one
}

TEST(UITextLayoutTest, ColoursAndBackgroundsOfRuns) {
  ns::AttributedString s = text("AAAA", 30);
  s.setAttributes(TextAttributes{Font::boldSystemFontOfSize(30), ui::Color::redColor(),
                                 ui::Color::blueColor(), std::nullopt},
                  2, 2);
  ASSERT_EQ(s.runs().size(), 2u);
  ui::TextLayout layout(s, {0, 0});
  auto ctx = cg::Context::createImageContext({200, 60}, false, 1);
  layout.draw(*ctx, {0, 0});
  auto image = ctx->makeImage();
  Rect used = layout.usedRect();
  bool blue = false, red = false, black = false;
  for (int y = 0; y < image->height(); ++y) {
    for (int x = 0; x < image->width(); ++x) {
      cg::Pixel p = image->pixelAt(x, y);
      if (p == graphics_test::kBlue) blue = true;
      if (p == graphics_test::kRed) red = true;
      if (p == graphics_test::kBlack && x < used.midX()) black = true;
    }
  }
  EXPECT_TRUE(blue);
  EXPECT_TRUE(red);
  EXPECT_TRUE(black);
}

TEST(NSAttributedStringTest, RangesCountUtf16Units) {
  ns::AttributedString s(
      "a\xF0\x9F\x98\x80"
      "b");  // a, an emoji (two units), b
  EXPECT_EQ(s.length(), 4u);
  EXPECT_EQ(s.byteOffsetOfIndex(1), 1u);
  EXPECT_EQ(s.byteOffsetOfIndex(3), 5u);
  TextAttributes red{std::nullopt, ui::Color::redColor(), std::nullopt, std::nullopt};
  s.setAttributes(red, 3, 5);
  EXPECT_EQ(s.attributesAtIndex(3), red);
  EXPECT_EQ(s.attributesAtIndex(0), TextAttributes{});
  s.append(ns::AttributedString("c", red));
  EXPECT_EQ(s.runs().back().length, 2u);  // merged with the red "b"
}

// Bytes that are not UTF-8, in each form a page or a file can hold them.
struct IllFormed {
  const char* name;
  std::string bytes;
  std::string repaired;  // each ill-formed sequence one U+FFFD
};

const std::string kFffd = "\xEF\xBF\xBD";

std::vector<IllFormed> illFormedForms() {
  return {
      {"stray continuation bytes", "a\x80\xBFz", "a" + kFffd + kFffd + "z"},
      {"a lead byte without its continuation", "a\xC3z", "a" + kFffd + "z"},
      {"a sequence cut at the end", "ab\xE2\x82", "ab" + kFffd},
      {"a four-byte sequence cut at the end", "a\xF0\x9F\x98", "a" + kFffd},
      {"an overlong slash", "\xC0\xAF", kFffd + kFffd},
      {"an overlong three-byte NUL", "\xE0\x80\x80", kFffd + kFffd + kFffd},
      {"a high surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"a low surrogate after a letter", "x\xED\xBF\xBF", "x" + kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"bytes never in UTF-8", "\xFE\xFF", kFffd + kFffd},
  };
}

// Lines in order, inside the text, the last ending at most at its end.
void expectLinesWithin(const ui::TextLayout& layout, std::size_t length) {
  auto ranges = layout.lineCharacterRanges();
  ASSERT_EQ(ranges.size(), layout.lineCount());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(ranges[i].first + ranges[i].second, length);
    if (i > 0) {
      EXPECT_GE(ranges[i].first, ranges[i - 1].first + ranges[i - 1].second);
    }
  }
}

TEST(NSAttributedStringTest, IllFormedBytesBecomeOneReplacementCharacterEach) {
  for (const IllFormed& form : illFormedForms()) {
    SCOPED_TRACE(form.name);
    ns::AttributedString s(form.bytes);
    EXPECT_EQ(s.string(), form.repaired);
    EXPECT_EQ(s.length(), ns::str::utf16Length(form.repaired));
    EXPECT_EQ(s.byteOffsetOfIndex(s.length()), form.repaired.size());
  }
  const std::string wellFormed = "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80";
  EXPECT_EQ(ns::AttributedString(wellFormed).string(), wellFormed);
}

// Pango walks its text by lead bytes: stray continuation bytes wrote past the attribute array,
// and a sequence cut at the end had it walk on for ever. Each form, alone, at the end of a text
// long enough to be cut into items, filling such a text, and after a long cluster of marks.
TEST(UITextLayoutTest, IllFormedBytesAreLaidOutAsReplacementCharacters) {
  const std::string letters(5000, 'w');
  std::string marks = "a";
  for (int i = 0; i < 40; ++i) marks += "\xCC\x81";
  for (const IllFormed& form : illFormedForms()) {
    SCOPED_TRACE(form.name);
    std::string filled;
    while (filled.size() < 6000) filled += form.bytes + " ";
    for (const std::string& bytes :
         {form.bytes, letters + form.bytes, filled + form.bytes, marks + form.bytes}) {
      SCOPED_TRACE(bytes.size());
      ns::AttributedString s = text(bytes, 14);
      ui::TextLayout layout(s, {200, 0});
      ASSERT_GE(layout.lineCount(), 1u);
      expectLinesWithin(layout, s.length());
      const auto ranges = layout.lineCharacterRanges();
      EXPECT_EQ(ranges.back().first + ranges.back().second, s.length()) << "all of it laid out";
      auto ctx = cg::Context::createImageContext({200, 100}, false, 1);
      layout.draw(*ctx, {0, 0});
    }
  }
}

// HarfBuzz places the marks of one cluster in time in the square of their number, and no line
// may break inside a cluster: the cluster is shaped in pieces of 30 characters, whose marks stack
// on their base no higher than 30 do, and the text after it still shows.
TEST(UITextLayoutTest, AClusterOfTwentyThousandMarksIsLaidOutWithTheTextAfterIt) {
  std::string cluster = "a";
  for (int i = 0; i < 20'000; ++i) cluster += "\xCC\x81";  // U+0301
  const std::string after = " and the words after it wrap on";
  ns::AttributedString s = text(cluster + after, 20);
  ui::TextLayout layout(s, {120, 0});
  ASSERT_GE(layout.lineCount(), 2u);
  expectLinesWithin(layout, s.length());
  const auto ranges = layout.lineCharacterRanges();
  EXPECT_EQ(ranges.front().first, 0u);
  EXPECT_EQ(ranges.back().first + ranges.back().second, s.length());
  EXPECT_GT(layout.usedRect().size.width, 0);
  EXPECT_LE(layout.usedRect().maxX(), 120 + 1e-6);
  // Thirty acute accents stack some 130 points above the letter at this size.
  auto ctx = cg::Context::createImageContext({120, 500}, false, 1);
  layout.draw(*ctx, {0, 300});
  const Rect ink = inkBox(*ctx->makeImage());
  ASSERT_FALSE(ink.isNull());
  EXPECT_GT(ink.minY(), 300 - 200);
  EXPECT_GT(ink.maxY(), 300 + layout.usedRect().size.height / 2) << "the lines after it";
}

// However long or many-lined a text, one layout shapes its first 64 KiB and 4096 lines.
TEST(UITextLayoutTest, ALayoutStopsAfter64KiBOr4096Lines) {
  std::string words;
  while (words.size() < 100'000) words += "lorem ipsum ";
  ui::TextLayout longText(text(words, 12), {300, 0});
  auto ranges = longText.lineCharacterRanges();
  ASSERT_FALSE(ranges.empty());
  const std::size_t end = ranges.back().first + ranges.back().second;
  EXPECT_LE(end, 64u * 1024);
  EXPECT_GE(end, 64u * 1024 - 12);

  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += "x\n";
  ui::TextLayout manyLines(text(lines, 12), {300, 0});
  EXPECT_EQ(manyLines.lineCount(), 4096u);
  EXPECT_EQ(manyLines.lineCharacterRanges().back().first, 2u * 4095);
  // A smaller limit of the caller's still holds.
  EXPECT_EQ(ui::TextLayout(text(lines, 12), {300, 0}, 7).lineCount(), 7u);
}

// Pango lays out paragraphs in time in proportion to the whole text before them, so paragraphs
// go to it in groups; the lines of the groups stack as those of one layout would: same heights
// (an empty paragraph at a group's end measured in its own font), spacing between every two.
TEST(UITextLayoutTest, ManyParagraphsStackAsOneText) {
  std::string paragraphs;
  std::vector<std::size_t> starts;
  const char* separators[] = {"\n", "\r\n", "\r", "\xE2\x80\xA9"};
  for (int i = 0; i < 150; ++i) {
    starts.push_back(ns::str::utf16Length(paragraphs));
    // Some paragraphs empty, among them one at the end of each group of 32.
    if (i % 16 != 15) paragraphs += "line " + std::to_string(i);
    paragraphs += separators[i % 4];
  }
  starts.push_back(ns::str::utf16Length(paragraphs));  // the empty line after the last one
  const double spacing = 3;
  ui::TextLayout layout(
      text(paragraphs, 20, {TextAlignment::Left, LineBreakMode::ByWordWrapping, spacing}),
      {300, 0});
  ASSERT_EQ(layout.lineCount(), starts.size());
  const auto ranges = layout.lineCharacterRanges();
  const auto used = layout.lineFragmentUsedRects();
  const auto baselines = layout.baselines();
  const double height = used[0].size.height;
  EXPECT_NEAR(height, Font::systemFontOfSize(20).lineHeight(), 0.5);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ranges[i].first, starts[i]);
    EXPECT_NEAR(used[i].minY(), i * (height + spacing), 1e-3);
    // The empty line after the last separator has no text to take a font from.
    if (i + 1 == starts.size()) break;
    EXPECT_NEAR(used[i].size.height, height, 1e-6);
    EXPECT_NEAR(baselines[i] - used[i].minY(), baselines[0], 1e-3);
  }
}

TEST(CTFramesetterTest, SuggestsSizesAndDrawsFromTheFramesTopInAYUpSpace) {
  ct::Framesetter empty{ns::AttributedString()};
  EXPECT_EQ(empty.suggestFrameSizeWithConstraints({100, 100}), (cg::Size{0, 0}));
  ct::Framesetter setter(text("Top", 20));
  cg::Size size = setter.suggestFrameSizeWithConstraints({300, 0});
  EXPECT_GT(size.width, 20);
  EXPECT_NEAR(size.height, Font::systemFontOfSize(20).lineHeight(), 0.5);
  auto bitmap = cg::Context::createBitmap(100, 100);
  setter.drawFrame(*bitmap, {0, 0, 100, 100});
  Rect ink = inkBox(*bitmap->makeImage());
  ASSERT_FALSE(ink.isNull());
  EXPECT_LT(ink.maxY(), 30);  // near the top rows of the bitmap
}

}  // namespace
