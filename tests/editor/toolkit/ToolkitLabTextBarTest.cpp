// editor-lab page scripts on the text bar: typing, backgrounds, the colour slider, pasting past
// the limit; answers checked and screenshots read by pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/ImageSource.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

using omvi::testing::line;

cg::ImageRef read(const fs::path& path) {
  auto source = cg::ImageSource::createWithFile(path);
  return source && source->count() > 0 ? source->createImageAtIndex(0) : nullptr;
}

struct Shot {
  cg::ImageRef image;
  double scale = 1;
  cg::Pixel at(double x, double y) const {
    return image->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
  }
};

Shot shot(const fs::path& path) {
  Shot s{read(path)};
  if (s.image) s.scale = s.image->width() / 375.0;
  return s;
}

TEST(ToolkitLabTextBarTest, TypedTextOnAWhiteBoxThenSliderPasteAndDelete) {
  fs::path data = omvi::testing::sandbox() / "data";
  fs::path boxShot = omvi::testing::sandbox() / "box.png";
  fs::path heldShot = omvi::testing::sandbox() / "held.png";
  fs::path releasedShot = omvi::testing::sandbox() / "released.png";
  Json slider = {{"class", "JRPickColorView"}};
  omvi::testing::PageScript script =
      line({{"exec", "ToolkitLab"},
            {"action", "showTextBar"},
            {"args", {"cb1", {{"colorIndex", 0}}}}}) +
      line({{"advance", 0.5}}) + line({{"type", "Hello"}}) +
      line({{"tap", {{"in", {{"tag", 220}}}}}}) + line({{"wait", "idle"}}) +
      line({{"screenshot", boxShot.string()}}) + line({{"tap", "OK"}}) +
      line({{"wait", "callback"}, {"callback", "cb1"}, {"timeout", 30}}) +
      line({{"advance", 0.5}}) +
      // A second text: the slider dragged, pasting past the limit, a delete, OK.
      line({{"exec", "ToolkitLab"},
            {"action", "showTextBar"},
            {"args", {"cb2", {{"colorIndex", 1}}}}}) +
      line({{"advance", 0.5}}) + line({{"type", "Hi"}}) +
      line({{"tap", {{"in", {{"tag", 220}}}}}}) +
      line({{"touchDown", {{{"in", slider}, {"at", {0.52, 0.5}}}}}}) +
      line({{"touchMove", {{0, {{"in", slider}, {"at", {0.6, 0.5}}}}}}}) +
      line({{"screenshot", heldShot.string()}}) + line({{"touchUp", {0}}}) +
      line({{"advance", 0.5}}) + line({{"screenshot", releasedShot.string()}}) +
      line({{"paste", std::string(200, 'x')}}) + line({{"deleteBackward", 1}}) +
      line({{"tap", "OK"}}) + line({{"wait", "callback"}, {"callback", "cb2"}, {"timeout", 30}}) +
      line({{"exec", "ToolkitLab"},
            {"action", "showTextBar"},
            {"args", {"cb3", {{"colorIndex", -1}}}}}) +
      line({{"wait", "callback"}, {"callback", "cb3"}, {"timeout", 30}});
  auto run = script.play({.hostapp = OMVI_EDITOR_LAB_PATH, .data = data});
  ASSERT_EQ(run.status, 0) << run.errors;

  Json first = run.answer("cb1");
  ASSERT_EQ(first["status"], 1) << first.dump();
  Json a = first["message"];
  EXPECT_EQ(a["event"], "finish");
  EXPECT_EQ(a["text"], "Hello");
  EXPECT_EQ(a["utf16Length"], 5);
  EXPECT_EQ(a["textColor"], Json::array({0, 0, 0, 1})) << "black text on white";
  EXPECT_EQ(a["layoutData"]["type"], 2);
  EXPECT_EQ(a["layoutData"]["color"], Json::array({1, 1, 1, 1}));
  EXPECT_EQ(a["layoutData"]["containerSize"][0], 375 - 16);
  ASSERT_EQ(a["lineRectsInWindow"].size(), 1u);
  EXPECT_EQ(a["usedRect"], a["layoutData"]["lineRects"][0]);
  EXPECT_EQ(a["limitEvents"], 0);

  // The white rounded box where the line rectangle says, black glyphs on it, dark around it.
  Shot box = shot(boxShot);
  ASSERT_TRUE(box.image);
  auto r = a["lineRectsInWindow"][0];
  double x = r[0], y = r[1], w = r[2], h = r[3];
  EXPECT_EQ(box.at(x + 3, y + h / 2), (cg::Pixel{255, 255, 255, 255}))
      << "inside the box, before the text";
  EXPECT_NE(box.at(x + 1, y + 1), (cg::Pixel{255, 255, 255, 255})) << "rounded corner";
  EXPECT_LT(box.at(x - 4, y + h / 2).r, 128) << "dark backdrop left of the box";
  EXPECT_LT(box.at(x + w + 4, y + h / 2).r, 128) << "dark backdrop right of the box";
  int black = 0;
  for (double px = x; px < x + w; px += 1) black += box.at(px, y + h * 0.45).r < 80;
  EXPECT_GT(black, 5) << "black glyphs inside the box";

  Json second = run.answer("cb2");
  ASSERT_EQ(second["status"], 1) << second.dump();
  Json b = second["message"];
  EXPECT_EQ(b["utf16Length"], 149) << "cut at 150 by the paste, one deleted";
  EXPECT_EQ(b["limitEvents"], 1);
  EXPECT_EQ(b["colorEvents"], 2) << "the touch began and moved";
  EXPECT_EQ(b["magnifierInWindow"], true);
  EXPECT_EQ(b["textColor"], Json::array({1, 1, 1, 1})) << "white text on a coloured box";
  EXPECT_EQ(b["layoutData"]["color"][3], 1);
  EXPECT_NE(b["layoutData"]["color"], Json::array({1, 1, 1, 1}));
  EXPECT_GT(b["layoutData"]["lineRects"].size(), 2u) << "150 characters wrap";

  // The magnifier floats above the finger while it is held, filled with the picked colour, and
  // is gone after.
  Json picked = b["layoutData"]["color"];
  cg::Pixel want{static_cast<std::uint8_t>(std::lround(picked[0].get<double>() * 255)),
                 static_cast<std::uint8_t>(std::lround(picked[1].get<double>() * 255)),
                 static_cast<std::uint8_t>(std::lround(picked[2].get<double>() * 255)), 255};
  auto near = [](cg::Pixel p, cg::Pixel q) {
    return std::abs(p.r - q.r) <= 2 && std::abs(p.g - q.g) <= 2 && std::abs(p.b - q.b) <= 2;
  };
  auto countPicked = [&](const Shot& s) {
    int n = 0;
    for (int py = 0; py < s.image->height(); py += 2) {
      for (int px = 0; px < s.image->width(); px += 2) n += near(s.image->pixelAt(px, py), want);
    }
    return n;
  };
  Shot held = shot(heldShot), released = shot(releasedShot);
  ASSERT_TRUE(held.image && released.image);
  EXPECT_GT(countPicked(held), countPicked(released) + 20) << "the bubble shows while held";

  Json third = run.answer("cb3");
  EXPECT_EQ(third["status"], 2) << "a negative colour index is refused";
}

}  // namespace
