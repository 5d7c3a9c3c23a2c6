/*
 * Checks the Base64 codec: encoding known inputs with '=' padding, decoding them back,
 * round-tripping all 256 byte values, and the strict decoder's refusals. An options flag lets
 * decoding skip characters outside the alphabet while still enforcing the length and padding
 * rules.
 */
#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ns::Base64;

TEST(Base64Test, EncodesTheRfcVectorsWithPadding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(Base64::encode(plain), encoded);
    auto decoded = Base64::decode(encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(ns::stringFromData(*decoded), plain);
  }
}

TEST(Base64Test, RoundTripsEveryByteValue) {
  ns::Data bytes;
  // Holds bytes 255 down to 0, each value once; 256 bytes make 86 groups of three (the last one
  // short), so 344 characters ending in "==".
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(255 - i));
  const std::string text = Base64::encode(bytes);
  // No newline in 344 characters shows the encoder never wraps its output into lines.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(Base64::decode(text), bytes);
}

TEST(Base64Test, StrictDecodingRefusesMalformedText) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"missing padding", "Zg"},
      {"wrong length", "Zm9vY"},
      {"bad character", "Zm9v*mFy"},
      {"url-safe alphabet", "Zm9-"},
      {"space inside", "Zm9v YmFy"},
      {"line break", "Zm9v\nYmFy"},
      {"padding in the middle", "Zg==Zm9v"},
      {"three padding characters", "Z==="},
      {"only padding", "===="},
      {"data after padding", "Zm=v"},
  };
  for (const auto& [label, text] : cases) {
    SCOPED_TRACE(label);
    EXPECT_FALSE(Base64::decode(text).has_value());
  }
}

TEST(Base64Test, IgnoringUnknownCharactersSkipsLineBreaksButStillChecksPadding) {
  using Options = Base64::DecodingOptions;
  // Only characters outside the alphabet are skipped, here the carriage return and line feed,
  // leaving "Zm9vYmFy".
  EXPECT_EQ(Base64::decode("Zm9v\r\nYmFy", Options::kIgnoreUnknownCharacters),
            ns::dataFromString("foobar"));
  EXPECT_EQ(Base64::decode(" Zm 8= ", Options::kIgnoreUnknownCharacters), ns::dataFromString("fo"));
  // With the newline skipped this is "Zm9vY", five characters, so the length rule still rejects
  // it.
  EXPECT_FALSE(Base64::decode("Zm9\nvY", Options::kIgnoreUnknownCharacters).has_value());
}

}  // namespace
