/*
 * Checks the text background helpers and the text model. A layout manager evens line rects whose
 * edges nearly line up, and a reposition function keeps each line's alignment when the container
 * width changes. Layout data and MZText survive a round trip through the archive. Filled and
 * outlined boxes are checked pixel by pixel on image contexts, as are Core Text measuring and
 * drawing. The helpers make a drawable bitmap and run the manager's evening pass on given rects.
 * Each case builds its own manager and context, so no state carries over between them.
 */
#include <gtest/gtest.h>

#include "editor/toolkit/MZText.h"
#include "editor/toolkit/MZTextBackground.h"
#include "editor/toolkit/MZTextViewBackgroundLayoutManager.h"
#include "editor/toolkit/TextLayoutData.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/uikit/TextContainer.h"
#include "platform/uikit/TextStorage.h"

namespace {

using cg::Rect;

// Draws at scale 1, so one point is one pixel. With false as the second argument, pixels nothing
// drew on read alpha 0 in the checks below.
std::shared_ptr<cg::Context> canvas(double w = 220, double h = 100) {
  return cg::Context::createImageContext({w, h}, false, 1);
}

// Loads the lines into both the manager's array and its dictionary keyed by origin y, since
// preProccess uses both. Afterwards it checks that the dictionary still agrees with the array for
// each line, and returns the evened rects.
std::vector<Rect> evened(std::vector<Rect> lines, double radius = 0.18) {
  MZTextViewBackgroundLayoutManager manager;
  manager.radius = radius;
  manager.allRectArray() = lines;
  for (const auto& r : lines) manager.allRectDict()[r.origin.y] = r;
  manager.preProccess();
  for (const auto& r : manager.allRectArray()) {
    EXPECT_EQ(manager.allRectDict().at(r.origin.y), r) << "dictionary follows the array";
  }
  return manager.allUsedRects();
}

TEST(TextBackgroundTest, EdgesThatNearlyLineUpAreEvened) {
  // r = 0.18 x 40 = 7.2: ends 10 apart are joined, 20 apart are kept.
  EXPECT_EQ(evened({Rect::make(0, 0, 100, 40), Rect::make(0, 40, 90, 40)}),
            (std::vector<Rect>{Rect::make(0, 0, 100, 40), Rect::make(0, 40, 100, 40)}));
  // Right ends 20 apart exceed 7.2, so both lines keep their widths.
  EXPECT_EQ(evened({Rect::make(0, 0, 100, 40), Rect::make(0, 40, 80, 40)}),
            (std::vector<Rect>{Rect::make(0, 0, 100, 40), Rect::make(0, 40, 80, 40)}));
  // The upper of two lines is widened, and the change carries up to the first line and back
  // down again.
  EXPECT_EQ(
      evened({Rect::make(0, 0, 100, 40), Rect::make(0, 40, 80, 40), Rect::make(0, 80, 90, 40)}),
      (std::vector<Rect>{Rect::make(0, 0, 100, 40), Rect::make(0, 40, 100, 40),
                         Rect::make(0, 80, 100, 40)}));
  // Centred lines: both edges move together.
  EXPECT_EQ(evened({Rect::make(10, 0, 100, 40), Rect::make(14, 40, 92, 40)}),
            (std::vector<Rect>{Rect::make(10, 0, 100, 40), Rect::make(10, 40, 100, 40)}));
  // A single line has no neighbour to even against and comes back unchanged.
  EXPECT_EQ(evened({Rect::make(0, 0, 50, 40)}), (std::vector<Rect>{Rect::make(0, 0, 50, 40)}));
}

// Each case gives a line's rect, the container width it was laid out in, a new width and the
// expected x. For example, a 100-wide line at x 100 in 300 has 100 free on each side, so it is
// centred. In 200 the free space is 100, and half of it puts x at 50.
TEST(TextBackgroundTest, RepositioningKeepsAlignment) {
  struct Case {
    Rect line;
    double stored, width, x;
  } cases[] = {
      {Rect::make(50, 5, 200, 20), 300, 200, 0},     // centred in 300
      {Rect::make(0, 5, 200, 20), 300, 200, 0},      // left-flush stays
      {Rect::make(100, 5, 200, 20), 300, 200, 0},    // right-flush stays right-flush
      {Rect::make(100, 5, 100, 20), 300, 200, 50},   // centred stays centred
      {Rect::make(200, 5, 100, 20), 300, 400, 300},  // right-flush in a wider area
      {Rect::make(30, 5, 300, 20), 300, 400, 0},     // no free space before: x 0, no division
  };
  // Only x may change; y and size must come back as given.
  for (const auto& c : cases) {
    auto out = omvi::editor::RepositionLineRects({c.line}, c.stored, c.width);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].origin.x, c.x) << c.line.origin.x << " in " << c.stored;
    EXPECT_EQ(out[0].origin.y, c.line.origin.y);
    EXPECT_EQ(out[0].size, c.line.size);
  }
}

TEST(TextBackgroundTest, LayoutDataReadsBackAndIgnoresWrongTypes) {
  MZTextViewBackgroundLayoutManager manager;
  EXPECT_DOUBLE_EQ(manager.radius, 0.18);
  manager.type = MZTextBackgroundFilled;
  manager.usedColor = ui::Color::whiteColor();
  manager.allRectArray() = {Rect::make(1, 2, 3, 4)};
  // Before a container is added, the layout data reports a zero container size.
  EXPECT_EQ(manager.layoutData().textContainerSize, cg::Size{}) << "no container yet";
  manager.addTextContainer(std::make_shared<ui::TextContainer>(cg::Size{300, 200}));
  omvi::editor::TextLayoutData data = manager.layoutData();
  EXPECT_EQ(data.textContainerSize, (cg::Size{300, 200}));
  omvi::editor::TextLayoutData back = omvi::editor::TextLayoutData::fromArchive(data.archive());
  EXPECT_EQ(back, data);

  MZTextViewBackgroundLayoutManager other;
  other.setLayoutData(back);
  EXPECT_EQ(other.type, MZTextBackgroundFilled);
  // The radius reads back as 0.18 stored as a float and widened to a double, not as the exact
  // double 0.18.
  EXPECT_EQ(other.radius, static_cast<double>(0.18f));
  EXPECT_EQ(other.usedColor, ui::Color::whiteColor());
  EXPECT_TRUE(other.allUsedRects().empty()) << "lines are not taken over";

  // Empty layout data resets the type and radius to 0 and clears the colour.
  other.setLayoutData({});
  EXPECT_EQ(other.type, 0);
  EXPECT_EQ(other.radius, 0);
  EXPECT_FALSE(other.usedColor);

  // Every key holds a value of the wrong JSON type, such as the type as the string "2". Each one
  // is dropped rather than converted, so the result equals default layout data.
  Json wrong = {{MZCGContextDrawTextBackgroundTypeName, "2"},
                {MZCGContextDrawTextBackgroundRadiusName, Json::array()},
                {MZCGContextDrawTextBackgroundColorName, 3},
                {MZCGContextDrawTextBackgroundLineUsedRectsName, {1, 2}},
                {MZCGContextDrawTextBackgroundTextContainerSizeName, "big"}};
  EXPECT_EQ(omvi::editor::TextLayoutData::fromArchive(wrong), omvi::editor::TextLayoutData{});
}

// Renders a fresh image on each call, so it reads everything drawn so far.
int alphaAt(const cg::Context& c, int x, int y) { return c.makeImage()->pixelAt(x, y).a; }

TEST(TextBackgroundTest, FilledBoxesJoinWithFillets) {
  const auto white = ui::Color::whiteColor();
  // A single box has rounded corners of 0.18 x its height.
  {
    auto c = canvas();
    // Type 2 draws a filled box. The corner radius is 0.18 times 40, about 7.2, so the corner
    // pixel stays clear, while the straight left edge at mid-height is filled.
    MZCGContextDrawTextBackgroundOfType(*c, white, {Rect::make(10, 10, 100, 40)}, 2, 0.18);
    auto image = c->makeImage();
    EXPECT_EQ(image->pixelAt(60, 30), (cg::Pixel{255, 255, 255, 255}));
    EXPECT_EQ(image->pixelAt(10, 10).a, 0) << "rounded corner";
    EXPECT_EQ(image->pixelAt(12, 30).a, 255);
  }
  // Each case pairs an upper line p with the line c under it. The listed pixels are ones that only
  // the joint between them fills.
  struct Case {
    const char* name;
    Rect p, c;
    std::vector<std::pair<int, int>> filled;  // pixels only a joint fills
  } cases[] = {
      {"a: starts right",
       Rect::make(0, 0, 200, 40),
       Rect::make(50, 40, 100, 40),
       {{49, 41}, {50, 41}}},
      {"b+c: same start, ends left",
       Rect::make(0, 0, 200, 40),
       Rect::make(0, 40, 100, 40),
       {{0, 39}, {0, 40}, {100, 41}, {99, 41}}},
      {"d: same end", Rect::make(0, 0, 100, 40), Rect::make(0, 40, 100, 40), {{99, 39}, {99, 40}}},
      {"e+f: starts left, ends right",
       Rect::make(50, 0, 100, 40),
       Rect::make(0, 40, 200, 40),
       {{48, 38}, {49, 38}, {150, 38}, {151, 38}}},
  };
  // Drawing both lines in one call should fill the joint pixels. Drawing the same lines in two
  // separate calls onto one canvas leaves them nearly empty, so any difference comes from the
  // joint alone.
  for (const auto& k : cases) {
    auto joined = canvas(), apart = canvas();
    MZCGContextDrawTextBackgroundFilled(*joined, white, {k.p, k.c}, 0.18);
    MZCGContextDrawTextBackgroundFilled(*apart, white, {k.p}, 0.18);
    MZCGContextDrawTextBackgroundFilled(*apart, white, {k.c}, 0.18);
    for (auto [x, y] : k.filled) {
      EXPECT_GT(alphaAt(*joined, x, y), 200) << k.name << " at " << x << "," << y;
      EXPECT_LT(alphaAt(*apart, x, y), 60) << k.name << " without joint at " << x << "," << y;
    }
  }
  // No colour: black fill.
  auto c = canvas();
  // With no colour given, the box is filled black.
  MZCGContextDrawTextBackgroundOfType(*c, std::nullopt, {Rect::make(10, 10, 100, 40)}, 2, 0.18);
  EXPECT_EQ(c->makeImage()->pixelAt(60, 30), (cg::Pixel{0, 0, 0, 255}));
  // Other types draw nothing.
  for (long type : {0L, 3L, -1L}) {
    auto none = canvas();
    MZCGContextDrawTextBackgroundOfType(*none, white, {Rect::make(10, 10, 100, 40)}, type, 0.18);
    EXPECT_EQ(alphaAt(*none, 60, 30), 0) << type;
  }
}

TEST(TextBackgroundTest, OutlinesAreCutAtJoints) {
  const auto red = ui::Color::redColor();
  auto single = canvas();
  // An outlined box strokes its edges only, so the top edge at y 10 is inked and the middle stays
  // clear.
  MZCGContextDrawTextBackgroundOutlined(*single, red, {Rect::make(10, 10, 100, 40)}, 0.18);
  EXPECT_GT(alphaAt(*single, 60, 10), 100) << "top edge";
  EXPECT_EQ(alphaAt(*single, 60, 30), 0) << "inside stays empty";

  // Same start and same end: the shared edge is erased, the side connectors drawn across it.
  auto same = canvas();
  // Lines with the same start and end share the edge at y 40. It is erased between the sides,
  // while the connectors at x 10 and x 209 stay drawn across it.
  MZCGContextDrawTextBackgroundOutlined(
      *same, red, {Rect::make(10, 0, 200, 40), Rect::make(10, 40, 200, 40)}, 0.18);
  EXPECT_EQ(alphaAt(*same, 60, 40), 0);
  EXPECT_EQ(alphaAt(*same, 160, 40), 0);
  EXPECT_GT(alphaAt(*same, 10, 40), 100) << "left connector";
  EXPECT_GT(alphaAt(*same, 209, 40), 100) << "right connector";
  EXPECT_GT(alphaAt(*same, 60, 0), 100) << "outer edges stay";

  // Narrower line below: a fillet connector outside its corners, its own top edge erased
  // within the overlap.
  auto narrow = canvas();
  MZCGContextDrawTextBackgroundOutlined(
      *narrow, red, {Rect::make(0, 0, 200, 40), Rect::make(50, 40, 100, 40)}, 0.18);
  EXPECT_EQ(alphaAt(*narrow, 100, 40), 0) << "overlap opened";
  EXPECT_GT(alphaAt(*narrow, 20, 39), 100) << "upper line's bottom outside the overlap";
}

// The stored line sits right-flush at x 100 in a 200-wide container. Drawn into a width of 150, it
// moves to x 50, so x 100 is filled and x 170 is clear.
TEST(TextBackgroundTest, DrawingFromAttributesRepositionsLines) {
  omvi::editor::TextLayoutData data;
  data.type = 2;
  data.radius = 0.18;
  data.color = ui::Color::whiteColor();
  data.lineUsedRects = {Rect::make(100, 0, 100, 40)};  // right-flush in 200
  data.textContainerSize = cg::Size{200, 40};
  auto c = canvas();
  MZCGContextDrawTextBackground(*c, data, {150, 40});
  EXPECT_GT(alphaAt(*c, 100, 20), 200);
  EXPECT_EQ(alphaAt(*c, 170, 20), 0);
  // Without a container size the lines are drawn as stored.
  data.textContainerSize.reset();
  auto stored = canvas();
  MZCGContextDrawTextBackground(*stored, data, {150, 40});
  EXPECT_GT(alphaAt(*stored, 170, 20), 200);
}

TEST(TextModelTest, ArchiveKeepsTextLayoutDataAndRect) {
  MZText fresh;
  // A default text has a null used rect.
  EXPECT_TRUE(fresh.usedRect.isNull());

  ui::TextAttributes attributes;
  attributes.font = ui::Font::boldSystemFontOfSize(24);
  attributes.foregroundColor = ui::Color::colorWithRed(1, 0, 0, 1);
  attributes.paragraphStyle = ui::ParagraphStyle{ui::TextAlignment::Center};
  MZText text;
  // Mixes an accented letter, an emoji and a newline under one set of attributes, which must come
  // back as a single run.
  text.attributedText = ns::AttributedString("Hé 😀\nline", attributes);
  omvi::editor::TextLayoutData data;
  data.type = 1;
  data.radius = 0.18;
  data.color = ui::Color::colorWithWhite(1, 1);
  data.lineUsedRects = {Rect::make(1.5, 0, 90, 28), Rect::make(0, 28, 93, 28)};
  data.textContainerSize = cg::Size{300, 56};
  text.layoutData = data;
  text.usedRect = Rect::make(0, 0, 93.25, 56);

  auto back = MZText::unarchive(text.archivedData());
  ASSERT_TRUE(back) << back.error().localizedDescription();
  EXPECT_EQ(back->attributedText.string(), text.attributedText.string());
  ASSERT_EQ(back->attributedText.runs().size(), 1u);
  auto a = back->attributedText.attributesAtIndex(3);
  EXPECT_EQ(a.foregroundColor, attributes.foregroundColor);
  EXPECT_EQ(a.paragraphStyle, attributes.paragraphStyle);
  ASSERT_TRUE(a.font);
  EXPECT_EQ(a.font->fontName(), attributes.font->fontName());
  EXPECT_EQ(a.font->pointSize(), 24);
  EXPECT_EQ(back->layoutData, text.layoutData);
  EXPECT_EQ(back->usedRect, text.usedRect);

  // A text with a null rect and no layout data also survives the round trip, and neither value
  // gets filled in.
  auto nullRect = MZText::unarchive(fresh.archivedData());
  ASSERT_TRUE(nullRect) << nullRect.error().localizedDescription();
  EXPECT_TRUE(nullRect->usedRect.isNull());
  EXPECT_FALSE(nullRect->layoutData);

  // Other classes are refused.
  Json other = {{"$class", "Evil"}, {"x", 1}};
  // An archive whose root names another class is refused, and unarchive gives a falsy result.
  EXPECT_FALSE(MZText::unarchive(ns::KeyedArchiver::archivedDataWithRootObject(other)));
}

TEST(TextModelTest, CoreTextMeasuresAndDrawsUpright) {
  // An empty string measures 0 by 0.
  EXPECT_EQ(MZME_sizeWithConstrainedToSize(ns::AttributedString(""), {100, 100}), (cg::Size{0, 0}));
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFontOfSize(60);
  ns::AttributedString text("L", attributes);
  cg::Size size = MZME_sizeWithConstrainedToSize(text, {300, 1e300});
  EXPECT_GT(size.width, 20);
  EXPECT_GT(size.height, 50);

  auto c = canvas(120, 120);
  auto before = c->getCTM();
  // The position, height and width are passed as floats. The call must leave the context's
  // transform as it found it.
  MZME_drawInContext(text, *c, {20, 30}, static_cast<float>(size.height),
                     static_cast<float>(size.width));
  EXPECT_EQ(c->getCTM(), before) << "the transform comes back";
  auto image = c->makeImage();
  // Ink rows: the foot of an upright L is wide, its top narrow.
  int top = -1, bottom = -1;
  std::vector<int> widths(120, 0);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 120; ++x) {
      if (image->pixelAt(x, y).a > 128) ++widths[y];
    }
    if (widths[y] > 0) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  ASSERT_GE(top, 30) << "text below the position";
  ASSERT_GT(bottom, top + 20);
  EXPECT_GT(widths[bottom - 1], 2 * widths[top + 1]);
}

// A storage, this manager and a 200 by 200 container are wired together. A full-range draw at
// origin (10, 5) then fills one white box behind each laid-out line.
TEST(TextModelTest, LayoutManagerDrawsBoxesBehindLaidOutLines) {
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFontOfSize(20);
  auto storage =
      std::make_shared<ui::TextStorage>(ns::AttributedString("Hello world\nHi", attributes));
  auto manager = std::make_shared<MZTextViewBackgroundLayoutManager>();
  auto container = std::make_shared<ui::TextContainer>(cg::Size{200, 200});
  manager->addTextContainer(container);
  storage->addLayoutManager(manager);
  manager->type = MZTextBackgroundFilled;
  manager->usedColor = ui::Color::whiteColor();
  auto c = canvas(220, 100);
  ui::GraphicsPushContext(c);
  manager->drawBackgroundForGlyphRange({0, manager->numberOfGlyphs()}, {10, 5});
  ui::GraphicsPopContext();
  auto lines = manager->allUsedRects();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].origin.x, 0) << "left-aligned lines start at the container's edge";
  EXPECT_EQ(lines[0].maxY(), lines[1].origin.y) << "neighbouring boxes touch";
  EXPECT_EQ(manager->usedRectForTextContainer(*container), lines[0].unionWith(lines[1]));
  // After drawing the full glyph range, the clean flag is 1 and the drawn rects are all the lines.
  EXPECT_EQ(manager->isCleanAllRectArray(), 1);
  EXPECT_EQ(manager->rectArray(), lines);
  auto image = c->makeImage();
  for (const auto& r : lines) {
    // Each box's centre, shifted by the draw origin, must be opaque white on the canvas.
    EXPECT_EQ(image->pixelAt(static_cast<int>(r.midX() + 10), static_cast<int>(r.midY() + 5)),
              (cg::Pixel{255, 255, 255, 255}));
  }
  EXPECT_EQ(manager->layoutData().lineUsedRects, lines);
  EXPECT_EQ(manager->layoutData().textContainerSize, (cg::Size{200, 200}));
  // The next draw starts over from the layout; a range of the second line draws only that one.
  storage->setAttributedString(ns::AttributedString("Hello world\nHi there", attributes));
  ui::GraphicsPushContext(c);
  manager->drawBackgroundForGlyphRange({13, 2}, {0, 0});
  ui::GraphicsPopContext();
  ASSERT_EQ(manager->allUsedRects().size(), 2u);
  EXPECT_GT(manager->allUsedRects()[1].size.width, lines[1].size.width);
  EXPECT_EQ(manager->rectArray(), (std::vector<Rect>{manager->allUsedRects()[1]}));
  // A partial range leaves the clean flag at 0, while all line rects are still recomputed from the
  // new layout.
  EXPECT_EQ(manager->isCleanAllRectArray(), 0);
}

}  // namespace
