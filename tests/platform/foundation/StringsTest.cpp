#include "platform/foundation/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using namespace ns;

// U+1F600 (two UTF-16 units), a family emoji joined by ZWJ (8 units, one grapheme), a flag
// (two regional indicators, 4 units) and "e" + combining acute (2 units, one grapheme).
const std::string kGrin = "\xF0\x9F\x98\x80";
const std::string kFamily =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string kFlag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";
const std::string kAccented = "e\xCC\x81";

TEST(StringsTest, Utf16LengthCountsUnitsNotBytesOrCharacters) {
  struct Case {
    std::string text;
    std::size_t units;
    std::size_t graphemes;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"\xE4\xB8\xAD\xE6\x96\x87", 2, 2},  // two CJK characters, 6 bytes
      {kGrin, 2, 1},
      {"a" + kGrin + "b", 4, 3},
      {kFamily, 8, 1},
      {kFlag, 4, 1},
      {kAccented, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(str::utf16Length(c.text), c.units);
    EXPECT_EQ(str::graphemeCount(c.text), c.graphemes);
  }
}

TEST(StringsTest, Utf16RoundTripKeepsSupplementaryCharacters) {
  const std::string text = "x" + kGrin + "\xE4\xB8\xAD" + kFamily;
  const std::u16string utf16 = str::toUtf16(text);
  EXPECT_EQ(utf16.size(), str::utf16Length(text));
  EXPECT_EQ(str::fromUtf16(utf16), text);
}

TEST(StringsTest, PrefixUtf16NeverSplitsASurrogatePair) {
  const std::string text = "ab" + kGrin + "c";  // units: a b [hi lo] c
  EXPECT_EQ(str::prefixUtf16(text, 0), "");
  EXPECT_EQ(str::prefixUtf16(text, 2), "ab");
  EXPECT_EQ(str::prefixUtf16(text, 3), "ab");  // would cut the emoji in half
  EXPECT_EQ(str::prefixUtf16(text, 4), "ab" + kGrin);
  EXPECT_EQ(str::prefixUtf16(text, 99), text);
}

TEST(StringsTest, ComposedCutFallsAtTheStartOfTheGraphemeHoldingTheIndex) {
  // 149 letters then an emoji starting at index 149: a cut at 150 keeps 149 units.
  const std::string text = std::string(149, 'x') + kGrin;
  ASSERT_EQ(str::utf16Length(text), 151u);
  EXPECT_EQ(str::prefixComposedUtf16(text, 150), std::string(149, 'x'));
  EXPECT_EQ(str::prefixComposedUtf16(text, 151), text);

  // Inside a ZWJ sequence the whole family goes, not just the units past the limit.
  EXPECT_EQ(str::prefixComposedUtf16("a" + kFamily, 5), "a");
  EXPECT_EQ(str::prefixComposedUtf16("a" + kFamily + "b", 9), "a" + kFamily);
  EXPECT_EQ(str::prefixComposedUtf16(kAccented + "z", 1), "");
}

TEST(StringsTest, PrefixGraphemesTakesWholeUserPerceivedCharacters) {
  const std::string text = kGrin + kFamily + "a" + kFlag;
  EXPECT_EQ(str::prefixGraphemes(text, 0), "");
  EXPECT_EQ(str::prefixGraphemes(text, 2), kGrin + kFamily);
  EXPECT_EQ(str::prefixGraphemes(text, 3), kGrin + kFamily + "a");
  EXPECT_EQ(str::prefixGraphemes(text, 4), text);
  EXPECT_EQ(str::prefixGraphemes(text, 10), text);
  // Two emoji and a letter, first two characters: 4 UTF-16 units.
  EXPECT_EQ(str::utf16Length(str::prefixGraphemes(kGrin + kGrin + "a", 2)), 4u);
}

TEST(StringsTest, StrictUtf8RefusesEveryIllFormedSequence) {
  struct Case {
    const char* label;
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"ascii", "hello", true},
      {"two-byte", "\xC3\xA9", true},
      {"four-byte", kGrin, true},
      {"empty", "", true},
      {"lone continuation", "\x80", false},
      {"truncated two-byte", "a\xC3", false},
      {"truncated four-byte", "\xF0\x9F\x98", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"invalid lead byte", "\xFF", false},
      {"bad continuation", "\xE4\xB8\x41", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(str::isValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(str::decodeUtf8(c.bytes).has_value(), c.valid);
    EXPECT_EQ(str::decode(c.bytes, "UTF-8").has_value(), c.valid);
  }
}

TEST(StringsTest, DecodesNamedCharsetsStrictly) {
  // "中文" in GBK/GB18030, "é" in Latin-1, an emoji in GB18030's four-byte form.
  const std::string gbk = "\xD6\xD0\xCE\xC4";
  EXPECT_EQ(str::decode(gbk, "gbk"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(str::decode(gbk, "GB18030"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(str::decode(gbk, "gb2312"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(str::decode(std::string("\x94\x39\xFC\x36"), "gb18030"), kGrin);
  EXPECT_EQ(str::decode(std::string("caf\xE9"), "iso-8859-1"), "caf\xC3\xA9");

  // A GB18030 lead byte with nothing after it, and a lead byte with a bad second byte.
  EXPECT_FALSE(str::decode(std::string("a\xD6"), "gb18030").has_value());
  EXPECT_FALSE(str::decode(std::string("\x81\x20"), "gb18030").has_value());
  EXPECT_FALSE(str::decode(std::string("abc"), "no-such-charset").has_value());
  // UTF-8 text is not GB18030 text.
  EXPECT_NE(str::decode(std::string("\xE4\xB8\xAD"), "gb18030"), "\xE4\xB8\xAD");
}

TEST(StringsTest, CaseInsensitiveComparisonFoldsUnicode) {
  EXPECT_EQ(str::caseInsensitiveCompare("SHA1", "sha1"), 0);
  EXPECT_LT(str::caseInsensitiveCompare("apple", "Banana"), 0);
  EXPECT_GT(str::caseInsensitiveCompare("b", "A"), 0);
  EXPECT_TRUE(str::equalsIgnoringCase("\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"));  // ÉTÉ / été
  EXPECT_TRUE(
      str::equalsIgnoringCase("Stra\xC3\x9F"
                              "e",
                              "STRASSE"));  // ß folds to ss
  EXPECT_FALSE(str::equalsIgnoringCase("gbk", "gb2312"));
  EXPECT_TRUE(str::hasPrefixIgnoringCase("HTTP://example.com", "http"));
  EXPECT_FALSE(str::hasPrefixIgnoringCase("ht", "http"));
  EXPECT_EQ(str::lowercased("Text/HTML; Charset=GBK"), "text/html; charset=gbk");
  EXPECT_EQ(str::uppercased("i\xC3\xA9"), "I\xC3\x89");
}

// Plain ASCII takes a way of its own past ICU: each answer must be the one ICU gives for the
// same text led by a non-ASCII letter, which only ICU handles.
TEST(StringsTest, PlainAsciiCaseMappingAgreesWithUnicodeMapping) {
  const std::string lead = "\xC3\xA9";   // é
  const std::string upper = "\xC3\x89";  // É
  const char* const texts[] = {"", "Text/HTML; Charset=GBK", "[]_^`@{}~", "AZaz09", "MiXeD"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(lead + str::lowercased(text), str::lowercased(upper + text));
    EXPECT_EQ(upper + str::uppercased(text), str::uppercased(lead + text));
  }
  const struct {
    const char* a;
    const char* b;
  } pairs[] = {{"[", "A"}, {"_", "a"}, {"Z", "a"}, {"abc", "ABCD"},  {"", ""},
               {"Q", "q"}, {"@", "`"}, {"b", ""},  {"sha1", "SHA1"}, {"a", "AB"}};
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(pair.a) + " / " + pair.b);
    EXPECT_EQ(sign(str::caseInsensitiveCompare(pair.a, pair.b)),
              sign(str::caseInsensitiveCompare(lead + pair.a, upper + pair.b)));
    EXPECT_EQ(str::hasPrefixIgnoringCase(pair.a, pair.b),
              str::hasPrefixIgnoringCase(lead + pair.a, upper + pair.b));
  }
  // Only the space is a separator among ASCII's printable characters and controls.
  for (int c = 1; c < 0x80; ++c) {
    SCOPED_TRACE(c);
    const std::string one(1, static_cast<char>(c));
    const bool blank = c == ' ' || (c >= 0x09 && c <= 0x0D);
    EXPECT_EQ(str::trimmingWhitespaceAndNewlines("x" + one + "x" + one),
              blank ? "x" + one + "x" : "x" + one + "x" + one);
  }
}

TEST(StringsTest, TrimsWhitespaceAndNewlinesAtBothEndsOnly) {
  EXPECT_EQ(str::trimmingWhitespaceAndNewlines("  a b \t\r\n"), "a b");
  // Ideographic space U+3000, no-break space U+00A0 and line separator U+2028.
  EXPECT_EQ(str::trimmingWhitespaceAndNewlines("\xE3\x80\x80x\xC2\xA0\xE2\x80\xA8"), "x");
  EXPECT_EQ(str::trimmingWhitespaceAndNewlines(" \n "), "");
  EXPECT_EQ(str::trimmingWhitespaceAndNewlines("x"), "x");
  EXPECT_TRUE(str::contains("text/html;charset=gb2312", "gb2312"));
  EXPECT_FALSE(str::contains("utf-8", "gbk"));
}

}  // namespace

namespace {

TEST(StringsTest, FileNamesSortWithTheirNumbersAsNumbers) {
  std::vector<std::string> names = {"b10.png", "B2.png", "a.png", "b2.png", "b1.png", "c.png"};
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return ns::str::localizedStandardCompare(a, b) < 0;
  });
  EXPECT_EQ(names[0], "a.png");
  EXPECT_EQ(names[1], "b1.png");
  EXPECT_EQ(names.back(), "c.png");
  EXPECT_EQ(names[4], "b10.png");
  EXPECT_LT(ns::str::localizedStandardCompare("b2.png", "b10.png"), 0);
  EXPECT_GT(ns::str::localizedStandardCompare("b10.png", "b9.png"), 0);
}

}  // namespace
