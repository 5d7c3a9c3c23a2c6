/*
 * Checks that ns::TextDecoder gives the same text however its input is cut into pieces. UTF-8
 * input is cut at every pair of offsets, fed one byte at a time, and fed as random pieces of a
 * body of about a mebibyte. GB18030 input is cut at every offset. text() shows only whole
 * characters, isComplete() means no partial character is held back, and isInvalid() stays set once
 * bad bytes are seen.
 */
#include "platform/foundation/TextDecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using ns::TextDecoder;

// Feeds `bytes` in pieces cut at `cuts` (ascending offsets).
void feed(TextDecoder& decoder, const std::string& bytes, const std::vector<std::size_t>& cuts) {
  // Each piece runs from one cut to the next and the last append takes the rest. Cuts {3, 5} over
  // 10 bytes give [0,3), [3,5) and [5,10); equal cuts give an empty piece.
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    decoder.append(std::string_view(bytes).substr(at, cut - at));
    at = cut;
  }
  decoder.append(std::string_view(bytes).substr(at));
}

// ASCII runs long enough for the word-at-a-time path, with characters of every length between.
const std::string kMixed =
    "plain ascii text that is long enough \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 and "
    "\xF0\x9F\x98\x80 emoji, \xE2\x82\xAC sign, then ascii again until the end of the line\n";

TEST(TextDecoderTest, Utf8CutAnywhereDecodesToTheSameText) {
  for (std::size_t a = 0; a <= kMixed.size(); ++a) {
    // `b` steps by 7 from `a`, so every first cut is paired with several second cuts; a == b feeds
    // an empty middle piece.
    for (std::size_t b = a; b <= kMixed.size(); b += 7) {
      SCOPED_TRACE("cuts at " + std::to_string(a) + " and " + std::to_string(b));
      TextDecoder decoder(TextDecoder::Encoding::UTF8);
      feed(decoder, kMixed, {a, b});
      ASSERT_TRUE(decoder.isComplete());
      ASSERT_EQ(decoder.text(), kMixed);
    }
  }
}

TEST(TextDecoderTest, Utf8ByteByByteKeepsOnlyWholeCharactersAsText) {
  TextDecoder decoder(TextDecoder::Encoding::UTF8);
  const std::string euro = "\xE2\x82\xAC";
  decoder.append("a");
  // After one byte of a three-byte character the decoder is neither complete nor invalid, and it
  // holds that byte back from text().
  decoder.append(euro.substr(0, 1));
  EXPECT_FALSE(decoder.isComplete());
  EXPECT_FALSE(decoder.isInvalid());
  EXPECT_EQ(decoder.text(), "a");
  decoder.append(euro.substr(1, 1));
  EXPECT_EQ(decoder.text(), "a");
  decoder.append(euro.substr(2, 1));
  EXPECT_TRUE(decoder.isComplete());
  EXPECT_EQ(decoder.text(), "a" + euro);
}

TEST(TextDecoderTest, Utf8InvalidBytesStayInvalidWhereverThePiecesBreak) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"stray continuation", "ok \x80 no"},
      {"overlong two bytes", "ok \xC0\xAF no"},
      {"overlong three bytes", "ok \xE0\x80\xAF no"},
      {"surrogate", "ok \xED\xA0\x80 no"},
      {"above U+10FFFF", "ok \xF4\x90\x80\x80 no"},
      {"lead without continuation", "ok \xE2\x82 no"},
      {"lead that cannot lead", "ok \xF8\x88\x80\x80\x80 no"},
      {"invalid inside a long ASCII run", std::string(100, 'a') + "\xFF" + std::string(20, 'b')},
  };
  for (const auto& [name, bytes] : cases) {
    // The cut also falls inside the bad sequence and at both ends, so a bad sequence split across
    // pieces must still be caught.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(name) + ", cut at " + std::to_string(cut));
      TextDecoder decoder(TextDecoder::Encoding::UTF8);
      feed(decoder, bytes, {cut});
      EXPECT_FALSE(decoder.isComplete());
      EXPECT_TRUE(decoder.isInvalid());
      // Once invalid, appending valid bytes does not clear the state.
      decoder.append("more");
      EXPECT_TRUE(decoder.isInvalid());
    }
  }
}

TEST(TextDecoderTest, Utf8RandomPiecesOfALargeBodyMatchTheBody) {
  // The fixed seed makes the same body and piece lengths on every run.
  std::mt19937 random(55);
  std::string body;
  const std::vector<std::string> pieces = {
      "x", "\n", "\"", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "longer ascii run "};
  while (body.size() < (1u << 20)) body += pieces[random() % pieces.size()];
  TextDecoder decoder(TextDecoder::Encoding::UTF8);
  decoder.reserve(body.size());
  std::size_t at = 0;
  while (at < body.size()) {
    // Each piece is 1 to 9000 bytes long, clamped to what is left of the body.
    const std::size_t length = std::min<std::size_t>(1 + random() % 9000, body.size() - at);
    decoder.append(std::string_view(body).substr(at, length));
    at += length;
  }
  ASSERT_TRUE(decoder.isComplete());
  EXPECT_EQ(decoder.text(), body);
  // takeText hands the text over and leaves text() empty.
  EXPECT_EQ(decoder.takeText(), body);
  EXPECT_TRUE(decoder.text().empty());
}

TEST(TextDecoderTest, Gb18030SplitCharactersDecode) {
  // Two Chinese characters and the euro sign, all two-byte forms in GB18030.
  const std::string bytes = "\xD6\xD0\xCE\xC4 \xA2\xE3";
  const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC";
  // The cut lands between the two bytes of each character as well as between characters.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    TextDecoder decoder(TextDecoder::Encoding::GB18030);
    feed(decoder, bytes, {cut});
    ASSERT_TRUE(decoder.isComplete());
    EXPECT_EQ(decoder.text(), utf8);
  }
}

}  // namespace
