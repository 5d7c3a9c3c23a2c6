/*
 * Checks ui::Color through its factories and accessors. It covers named colours with their spaces
 * and components, and equality that tells a Gray colour from an RGB one. It also covers hex
 * parsing and printing, and dynamic colours that resolve for each appearance. A dynamic colour
 * reads its components through the appearance in force on the calling thread. AppearanceScope
 * objects set that appearance and restore it as they nest, and a thread with no scope reads the
 * light look.
 */
#include <gtest/gtest.h>

#include "platform/graphics/Color.h"

#include <thread>

namespace {

using ui::Color;

TEST(UIColorTest, NamedColoursHaveTheDevicesComponentsAndSpaces) {
  struct Case {
    const char* name;
    Color color;
    Color::Space space;
    double r, g, b, a;
  };
  const Case cases[] = {
      {"black", Color::blackColor(), Color::Space::Gray, 0, 0, 0, 1},
      {"white", Color::whiteColor(), Color::Space::Gray, 1, 1, 1, 1},
      {"clear", Color::clearColor(), Color::Space::Gray, 0, 0, 0, 0},
      {"gray", Color::grayColor(), Color::Space::Gray, 0.5, 0.5, 0.5, 1},
      {"darkGray", Color::darkGrayColor(), Color::Space::Gray, 1.0 / 3, 1.0 / 3, 1.0 / 3, 1},
      {"lightGray", Color::lightGrayColor(), Color::Space::Gray, 2.0 / 3, 2.0 / 3, 2.0 / 3, 1},
      {"red", Color::redColor(), Color::Space::RGB, 1, 0, 0, 1},
      {"orange", Color::orangeColor(), Color::Space::RGB, 1, 0.5, 0, 1},
      {"purple", Color::purpleColor(), Color::Space::RGB, 0.5, 0, 0.5, 1},
      {"brown", Color::brownColor(), Color::Space::RGB, 0.6, 0.4, 0.2, 1},
      {"yellow", Color::yellowColor(), Color::Space::RGB, 1, 1, 0, 1},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, so thirds such as 1.0 / 3 match however
  // the factory rounded them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.color.space(), c.space);
    EXPECT_DOUBLE_EQ(c.color.red(), c.r);
    EXPECT_DOUBLE_EQ(c.color.green(), c.g);
    EXPECT_DOUBLE_EQ(c.color.blue(), c.b);
    EXPECT_DOUBLE_EQ(c.color.alpha(), c.a);
  }
}

TEST(UIColorTest, GreyAndRgbColoursAreNeverEqual) {
  // colorWithWhite gives a Gray colour, so the same components made as RGB compare unequal:
  // equality takes the space into account.
  EXPECT_NE(Color::whiteColor(), Color::colorWithRed(1, 1, 1, 1));
  EXPECT_EQ(Color::whiteColor(), Color::colorWithWhite(1, 1));
  // A new alpha keeps the space and the other components.
  EXPECT_EQ(Color::redColor().colorWithAlphaComponent(0.5), Color::colorWithRed(1, 0, 0, 0.5));
}

TEST(UIColorTest, HexParsingAndPrinting) {
  struct Case {
    const char* text;
    std::optional<Color> expected;
  };
  // Short forms double each digit: "#f80" gives FF, 88, 00, so green is 136 / 255. A fourth or
  // eighth digit pair is alpha.
  const Case cases[] = {
      {"#FF8000", Color::colorWithRed(1, 128 / 255.0, 0, 1)},
      {"ff8000", Color::colorWithRed(1, 128 / 255.0, 0, 1)},
      {"#f80", Color::colorWithRed(1, 136 / 255.0, 0, 1)},
      {"#f808", Color::colorWithRed(1, 136 / 255.0, 0, 136 / 255.0)},
      {"#00000080", Color::colorWithRed(0, 0, 0, 128 / 255.0)},
      {"#12345", std::nullopt},
      {"#GG0000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The bad cases are five digits and non-hex characters, and each gives nullopt rather than a
    // partial colour.
    EXPECT_EQ(Color::colorWithHexString(c.text), c.expected);
  }
  // Printing uses upper case with a leading # and leaves out alpha when it is 1, but appends it
  // otherwise, as the next line shows.
  EXPECT_EQ(Color::colorWithHexString("#bfbfbf")->hexString(), "#BFBFBF");
  EXPECT_EQ(Color::blackColor().colorWithAlphaComponent(0.5).hexString(), "#00000080");
  // Gray's 0.5 gives 127.5 on the 0 to 255 scale, which prints as 80 (128).
  EXPECT_EQ(Color::grayColor().hexString(), "#808080");
}

TEST(UIColorTest, ADynamicColourTakesTheCurrentAppearanceWhereverItIsRead) {
  const Color light = Color::colorWithRed(1, 0, 0, 1);
  const Color dark = Color::colorWithWhite(0.2, 0.5);
  const Color dynamic = Color::dynamicColor(light, dark);
  EXPECT_TRUE(dynamic.isDynamic());
  EXPECT_FALSE(light.isDynamic());
  // The same pair is the same colour; a plain colour with its light look is not.
  EXPECT_EQ(dynamic, Color::dynamicColor(light, dark));
  EXPECT_NE(dynamic, light);
  // The pair's order matters: swapping light and dark gives a different colour.
  EXPECT_NE(dynamic, Color::dynamicColor(dark, light));
  EXPECT_EQ(dynamic.resolvedColor(Color::Appearance::Light), light);
  EXPECT_EQ(dynamic.resolvedColor(Color::Appearance::Dark), dark);

  // Components (and the space) follow the appearance in force, which scopes nest and restore.
  EXPECT_EQ(dynamic.space(), Color::Space::RGB);
  // With no scope in force, the light look is read, which is red in RGB.
  EXPECT_EQ(dynamic.hexString(), "#FF0000");
  {
    Color::AppearanceScope outer(Color::Appearance::Dark);
    // The dark look is a white of 0.2 in the Gray space, so red, green and blue all read 0.2.
    EXPECT_EQ(dynamic.space(), Color::Space::Gray);
    EXPECT_DOUBLE_EQ(dynamic.red(), 0.2);
    EXPECT_DOUBLE_EQ(dynamic.blue(), 0.2);
    EXPECT_DOUBLE_EQ(dynamic.alpha(), 0.5);
    {
      Color::AppearanceScope inner(Color::Appearance::Light);
      // The inner scope brings back light, where red's green is 0. Leaving it restores dark for
      // the next check.
      EXPECT_DOUBLE_EQ(dynamic.green(), 0);
    }
    EXPECT_DOUBLE_EQ(dynamic.white(), 0.2);
    // Another thread has its own appearance: light.
    double elsewhere = -1;
    // The new thread has no scope, so it reads light red (1) while this thread reads dark.
    std::thread([&] { elsewhere = dynamic.red(); }).join();
    EXPECT_DOUBLE_EQ(elsewhere, 1);
  }
  EXPECT_DOUBLE_EQ(dynamic.red(), 1);
}

TEST(UIColorTest, DerivedDynamicColoursKeepBothAppearances) {
  const Color dynamic = Color::dynamicColor(Color::blackColor(), Color::whiteColor());
  // A new alpha applies to both looks and the colour stays dynamic.
  const Color faded = dynamic.colorWithAlphaComponent(0.25);
  EXPECT_TRUE(faded.isDynamic());
  EXPECT_EQ(faded.resolvedColor(Color::Appearance::Light), Color::colorWithWhite(0, 0.25));
  EXPECT_EQ(faded.resolvedColor(Color::Appearance::Dark), Color::colorWithWhite(1, 0.25));
  // Dynamic parts of a new pair are resolved for their side.
  const Color nested =
      Color::dynamicColor(dynamic, Color::dynamicColor(Color::redColor(), dynamic));
  // For the light side the first element is resolved light, giving black. For the dark side the
  // inner pair resolves dark to dynamic, which resolves dark to white.
  EXPECT_EQ(nested.resolvedColor(Color::Appearance::Light), Color::blackColor());
  EXPECT_EQ(nested.resolvedColor(Color::Appearance::Dark), Color::whiteColor());
  // A plain colour resolves to itself in both.
  EXPECT_EQ(Color::redColor().resolvedColor(Color::Appearance::Dark), Color::redColor());
}

}  // namespace
