#include "platform/foundation/JsonText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/foundation/Json.h"

namespace {

std::string libraryDump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ours(const Json& value) {
  std::string out = "head:";
  ns::json::appendDump(out, value);
  return out;
}

// Every kind of byte the escaping treats apart, at every position of a machine word: the text is
// written exactly as the library writes it.
TEST(JsonTextTest, StringsAreWrittenAsTheLibraryWritesThem) {
  const std::string cases[] = {
      "",
      "plain ascii text that is longer than one word",
      "quote \" backslash \\ slash / del \x7f",
      std::string("controls \x01\x02\b\t\n\x0b\f\r\x1f and a nul \0 inside", 35),
      "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \xef\xbf\xbf",
      "at the end \xe2\x82\xac",
      // Not UTF-8: cut sequences, overlong forms, surrogates, stray continuation bytes.
      "cut \xe2\x82",
      "overlong \xc0\xaf and \xe0\x80\xaf",
      "surrogate \xed\xa0\x80 here",
      "stray \x80\xbf bytes",
      "above \xf4\x90\x80\x80 the range",
  };
  for (const std::string& text : cases) {
    for (std::size_t shift = 0; shift < 9; ++shift) {
      const std::string shifted = std::string(shift, 'x') + text;
      SCOPED_TRACE(libraryDump(Json(shifted)));
      EXPECT_EQ(ours(Json(shifted)), "head:" + libraryDump(Json(shifted)));
    }
  }
}

TEST(JsonTextTest, NestedValuesAreWrittenAsTheLibraryWritesThem) {
  const Json values[] = {
      Json::object(),
      Json::array(),
      nullptr,
      Json{{"status", 1},
           {"message", {{"readyState", 3}, {"responseText", "a\"b\n"}, {"revSize", 4}}},
           {"keepCallback", true}},
      Json{
          {"z", 1}, {"a", {1.5, -2, 3e300, false, nullptr, "t\xc3\xa9"}}, {"k\"ey", Json::array()}},
      Json{{"bad \xff key", "bad \xfe value"}},
      Json{{"u", std::numeric_limits<std::uint64_t>::max()}, {"d", 0.1}},
  };
  for (const Json& value : values) {
    SCOPED_TRACE(libraryDump(value));
    EXPECT_EQ(ours(value), "head:" + libraryDump(value));
  }
}

// Seeded random bytes, mostly ASCII with every special kind sprinkled in.
TEST(JsonTextTest, RandomTextMatchesTheLibrary) {
  std::mt19937 random(55);
  const std::string specials[] = {
      "\"",   "\\",   "\n",      "\x01", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
      "\x7f", "\xff", "\xe2\x82"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 300);
    for (int i = 0; i < length; ++i) {
      if (random() % 10 == 0) {
        text += specials[random() % std::size(specials)];
      } else {
        text += static_cast<char>('a' + random() % 26);
      }
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(ours(Json(text)), "head:" + libraryDump(Json(text)));
  }
}

}  // namespace
