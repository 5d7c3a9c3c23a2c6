/*
 * Checks DocumentLook::of, which reads a page's markup for the body's background colour and its
 * visible text. The cases show that a style background wins over a bgcolor attribute, and that
 * unreadable colours and prefixed attributes give no colour. The text loses its tags, scripts,
 * comments and any unclosed tag. Known entities are decoded, unknown ones are kept, and runs of
 * whitespace become one space.
 */
#include "runtime/core/DocumentLook.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace {

struct Case {
  const char* html;
  std::optional<ui::Color> background;
  const char* text;
};

TEST(DocumentLookTest, ReadsTheBodysColourAndItsVisibleText) {
  const ui::Color blue = ui::Color::colorWithRed(0, 0, 1, 1);
  const ui::Color red = ui::Color::colorWithRed(1, 0, 0, 1);
  const Case cases[] = {
      {"", std::nullopt, ""},
      {"<html><head><title>T</title><style>body{color:red}</style></head>"
       "<body bgcolor=\"#0000ff\"><p>Hello</p>\n\n  <p>world</p></body></html>",
       blue, "Hello world"},
      {"<body style='margin:0; background-color: rgb(255, 0, 0) !important'>x</body>", red, "x"},
      {"<body bgcolor=red style=\"background: #00f\">a &amp; b &lt;c&gt;</body>", blue,
       "a & b <c>"},
      {"<BODY BGCOLOR='nonsense'>text<script>var a = '<b>';</script> after</BODY>", std::nullopt,
       "text after"},
      {"<body data-bgcolor=\"red\"><!-- <p>hidden</p> -->shown</body>", std::nullopt, "shown"},
      {"<body style=\"color: red\">unclosed <b", std::nullopt, "unclosed"},
      {"plain &unknown; text", std::nullopt, "plain &unknown; text"},
  };
  for (const auto& c : cases) {
    const omvi::core::DocumentLook look = omvi::core::DocumentLook::of(c.html);
    EXPECT_EQ(look.background, c.background) << c.html;
    EXPECT_EQ(look.text, c.text) << c.html;
  }
}

// A seeded generator makes each round repeat the same markup: up to 29 random pieces of tag,
// attribute and entity syntax. Whatever the pieces, reading must finish, and the text must never
// hold two spaces in a row.
TEST(DocumentLookTest, AnyBytesAreSafe) {
  std::mt19937 random(7);
  const std::string pieces[] = {"<",    ">",       "<body",    " bgcolor=",   "'",
                                "\"",   "style=",  ";",        "background:", "&",
                                "amp;", "<script", "</script", "<!--",        "-->",
                                "x",    " ",       "\n",       "#ff0",        "rgb(",
                                ")"};
  for (int round = 0; round < 2000; ++round) {
    std::string html;
    const int count = static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i) html += pieces[random() % std::size(pieces)];
    const omvi::core::DocumentLook look = omvi::core::DocumentLook::of(html);
    EXPECT_EQ(look.text.find("  "), std::string::npos) << html;
  }
}

}  // namespace
