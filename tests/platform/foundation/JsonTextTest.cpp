#include "platform/foundation/JsonText.h"

#include <gtest/gtest.h>

#include <functional>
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

// What reading `text` gives: the value as the library writes it, with the kind of each number,
// or the library's error.
std::string readingOf(const std::function<Json()>& read) {
  try {
    const Json value = read();
    std::string kinds;
    std::function<void(const Json&)> walk = [&](const Json& v) {
      kinds += v.type_name();
      kinds += v.is_number_unsigned() ? "+" : v.is_number_integer() ? "-" : "";
      for (const auto& item : v) {
        if (v.is_structured()) walk(item);
      }
    };
    walk(value);
    return value.dump() + " " + kinds;
  } catch (const Json::exception& e) {
    return std::string("error: ") + e.what();
  }
}

void expectReadAsTheLibrary(const std::string& text) {
  SCOPED_TRACE(text);
  EXPECT_EQ(readingOf([&] { return ns::json::parse(text); }),
            readingOf([&] { return Json::parse(text); }));
}

TEST(JsonTextTest, TextsAreReadAsTheLibraryReadsThem) {
  const std::string texts[] = {
      R"({"execSync":"Storage","action":"setItem","args":["key1","vvvv"]})",
      " \t\r\n{ \"a\" : [ 1 , -2 , 3.5 , 1e3 , 18446744073709551615 , -0 , true , false , null ] "
      "} ",
      R"({"a":1,"b":2,"a":3})", R"({"a":{"a":{}},"":[[],{}]})",
      R"(["\u00e9\n\"","caf\u00c3\u00a9","\ud83d\ude00","tab\tand\\"])",
      "[\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f\"]", R"("alone")", "12", "-1.25e-3",
      "true", "null",
      // Not JSON: each gives the library's own words.
      "", "{", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "[01]", "[1-2]", "[-]", "[1.]", "[.5]", "[1e]",
      "[+1]", "[tru]", "[nulll]", "[1] x", "[\"\x01\"]", "[\"a\nb\"]", "[\"\xff\"]",
      "[\"\xc0\xaf\"]", "[\"\xed\xa0\x80\"]", "[\"\xe2\x82\"]", "[\"\\x\"]", "[\"open", "{1:2}",
      "[1 2]", "[\"a\"\"b\"]", "//x", "[1]\x00", "[\"\\ud800\"]", "99999999999999999999999",
      "1.7976931348623157e309"};
  for (const auto& text : texts) expectReadAsTheLibrary(text);
}

// A number a double cannot hold is refused with the library's own error, and with where it
// stands, which the library does not say: in plain text, in text with escapes (read by the
// library alone) and alone.
TEST(JsonTextTest, ANumberBeyondADoublesRangeIsRefusedSayingWhere) {
  const std::string digits(400, '7');
  struct Case {
    std::string text;
    std::size_t byte;
    std::string number;
    std::string keys;
  };
  const Case cases[] = {
      {R"({"args":["k",1e400]})", 13, "1e400", R"("args" [1])"},
      {R"({"a":"\n","b":[0,[1,{"c":-1e309}]]})", 25, "-1e309", R"("b" [1] [1] "c")"},
      {R"( [ 1.7976931348623159e308 ])", 3, "1.7976931348623159e308", "[0]"},
      {"{\"x\":" + digits + "}", 5, digits, R"("x")"},
      {"{\"caf\\u00e9\":{\"\":1E+999}}", 17, "1E+999", R"("café" "")"},
      {"1e309", 0, "1e309", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string library;
    try {
      (void)Json::parse(c.text);
    } catch (const Json::out_of_range& e) {
      library = e.what();
    }
    EXPECT_NE(library.find("out_of_range.406"), std::string::npos) << library;
    try {
      ns::json::parse(c.text);
      ADD_FAILURE() << "read";
    } catch (const ns::json::NumberOverflow& e) {
      EXPECT_EQ(e.what(), library);
      EXPECT_EQ(e.byte(), c.byte);
      EXPECT_EQ(c.text.substr(e.byte(), c.number.size()), c.number);
      EXPECT_EQ(e.keys(), c.keys);
      EXPECT_EQ(e.number(),
                c.number.size() > 32 ? digits.substr(0, 24) + "... (400 characters)" : c.number);
      EXPECT_EQ(e.description(),
                (c.keys.empty() ? "" : c.keys + ": ") + e.number() + " is beyond a double's range");
    }
  }
  // At the edge and below it, numbers are read as the library reads them.
  const std::string readable[] = {"[1.7976931348623157e308]", "[-1e308]", "[1e-400]",
                                  "[" + std::string(308, '9') + "]"};
  for (const std::string& text : readable) expectReadAsTheLibrary(text);
}

// A hostile line nests as deep as its length allows; reading it must not run out of stack.
TEST(JsonTextTest, DeepNestingIsReadWithoutRunningOutOfStack) {
  constexpr std::size_t kDepth = 200000;
  std::string objects;
  for (std::size_t i = 0; i < kDepth; ++i) objects += "{\"a\":";
  objects += "7" + std::string(kDepth, '}');
  const std::string texts[] = {std::string(kDepth, '[') + "7" + std::string(kDepth, ']'), objects};
  for (const auto& text : texts) {
    const Json value = ns::json::parse(text);
    // Walked down by hand: the library's comparison and writing recurse as deep as the value.
    const Json* inner = &value;
    std::size_t depth = 0;
    while (inner->is_structured()) {
      inner = inner->is_array() ? &inner->front() : &inner->at("a");
      ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(*inner, 7);
  }
  EXPECT_THROW(ns::json::parse(std::string(kDepth, '[')), Json::parse_error);
}

// Seeded random pieces of JSON, most of them put together wrongly.
TEST(JsonTextTest, RandomTextsAreReadAsTheLibraryReadsThem) {
  std::mt19937 random(81);
  const std::string pieces[] = {
      "{",       "}",    "[",      "]",       ",",        ":",   "\"",       "\"k\"",
      "\"v v\"", " ",    "\n",     "1",       "-0.5",     "2e9", "true",     "null",
      "fals",    "\\",   "\\n",    "\\u00e9", "\x01",     "\t",  "\xc3\xa9", "\xe2\x82",
      "\xff",    "\x7f", "\"a\":", "[\"x\",", "{\"a\":[", "]}",  "x"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    expectReadAsTheLibrary(text);
  }
}

}  // namespace
