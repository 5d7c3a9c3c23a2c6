/*
 * Checks `RichText::parse`, which turns a small tag and entity markup into an attributed string
 * over a base font and colour. The tests cover the plain text that results, the style of each run,
 * fuzzed input and the `escape` round trip. `piecesOf` reads a parse back as per-run text and
 * style for comparison.
 */
#include "runtime/core/RichText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const ui::Font kBase = ui::Font::systemFontOfSize(15);
const ui::Color kWhiteText = ui::Color::whiteColor();

// One run's text, as UTF-8 bytes, with its style read from the run's font.
struct Piece {
  std::string text;
  bool bold;
  bool italic;
  double size;
};

// The runs of a parse, as text and style.
std::vector<Piece> piecesOf(const ns::AttributedString& text) {
  std::vector<Piece> out;
  for (const auto& run : text.runs()) {
    // Run locations count string indices, not bytes, so they are converted to byte offsets before
    // cutting the UTF-8 text.
    const std::size_t from = text.byteOffsetOfIndex(run.location);
    const std::size_t to = text.byteOffsetOfIndex(run.location + run.length);
    const ui::Font font = *run.attributes.font;
    out.push_back({text.string().substr(from, to - from), font.weight() >= ui::FontWeight::Bold,
                   font.isItalic(), font.pointSize()});
  }
  return out;
}

TEST(RichTextTest, TagsStyleTheirTextAndEverythingElseStaysText) {
  struct Case {
    std::string markup;
    std::string text;
  };
  // The known tags vanish and br becomes a newline. The entities lt, gt and amp decode, while
  // unknown tags, unknown entities and a bare & stay literal. A stray closing tag is dropped. An
  // opening tag without its `>` stays as text, and an unclosed b keeps its text.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"a<br>b<br/>c", "a\nb\nc"},
      {"<b>bold</b> and <i>slanted</i>", "bold and slanted"},
      {"1 &lt; 2 &amp;&amp; 3 &gt; 2", "1 < 2 && 3 > 2"},
      {"<u>unknown</u>", "<u>unknown</u>"},
      {"stray </b> close", "stray  close"},
      {"open <b never closed", "open <b never closed"},
      {"<b>unclosed", "unclosed"},
      {"&bogus; &", "&bogus; &"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(omvi::core::RichText::parse(c.markup, kBase, kWhiteText).string(), c.text)
        << c.markup;
  }
}

TEST(RichTextTest, NestedStylesCombineAndFontSetsColourAndSize) {
  // The runs are x plain, y bold, z bold italic, R red at size 30, and L. Index 3 is R, since x, y
  // and z come first.
  const auto text = omvi::core::RichText::parse(
      "x<b>y<i>z</i></b><font color=\"#ff0000\" size='30'>R</font><font size=\"9999\">L</font>",
      kBase, kWhiteText);
  const auto pieces = piecesOf(text);
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_FALSE(pieces[0].bold);
  EXPECT_TRUE(pieces[1].bold);
  EXPECT_FALSE(pieces[1].italic);
  EXPECT_TRUE(pieces[2].bold);
  EXPECT_TRUE(pieces[2].italic);
  EXPECT_EQ(pieces[3].size, 30);
  EXPECT_EQ(text.attributesAtIndex(3).foregroundColor, ui::Color::colorWithRed(1, 0, 0, 1));
  EXPECT_EQ(text.attributesAtIndex(0).foregroundColor, kWhiteText);
  // Sizes are held within reason.
  EXPECT_EQ(pieces[4].size, 200);
}

TEST(RichTextTest, FuzzedInputNeverGrowsAndEscapedTextComesBackWhole) {
  // A fixed seed makes any failing markup repeat on every run.
  std::mt19937 random(20240601);
  // Letters beyond ASCII come whole: text is well-formed UTF-8 once made.
  const std::string alphabet = "<>/&;#'\"= bifontcolrsize br lt gt amp quot 39 x\n";
  const std::vector<std::string> fragments = {
      "<b>",     "</b>", "<i>",   "</i>", "<br>", "<font color=\"red\" size=\"3\">",
      "</font>", "&lt;", "&amp;", "<",    ">",    "\xC3\xA9"};
  // 3000 rounds of up to 59 pieces each, about a third of them whole fragments, so tags and
  // entities appear often.
  for (int round = 0; round < 3000; ++round) {
    std::string markup;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) {
      if (random() % 3 == 0) {
        markup += fragments[random() % fragments.size()];
      } else {
        markup += alphabet[random() % alphabet.size()];
      }
    }
    const auto parsed = omvi::core::RichText::parse(markup, kBase, kWhiteText);
    // Parsing only removes or shortens, so the output is never more bytes than the markup.
    EXPECT_LE(parsed.string().size(), markup.size()) << markup;
    // Page text placed into markup shows exactly as it was.
    EXPECT_EQ(omvi::core::RichText::parse(omvi::core::RichText::escape(markup), kBase, kWhiteText)
                  .string(),
              markup);
  }
  // Deep nesting stays bounded.
  std::string deep;
  // With 10000 opened b tags the output still begins with a literal "<b>", so at this depth the
  // tags are not all taken as styles.
  for (int i = 0; i < 10000; ++i) deep += "<b>";
  deep += "end";
  EXPECT_EQ(omvi::core::RichText::parse(deep, kBase, kWhiteText).string().substr(0, 3), "<b>");
}

}  // namespace
