/*
 * Checks the pure crop-grid geometry helpers, with no views involved. `aspectRatioSize` turns a
 * ratio index, orientation flag, picture angle, control size and optional extra-entry list into a
 * width and height. `presetDescriptions` and `extraDescriptions` build the ratio titles. `fitRect`
 * reshapes a rectangle to a ratio around its centre, inside a maximum rectangle. `cropRect`
 * applies a handle drag under `DragLimits`. Most checks are table driven and compared with a small
 * tolerance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/photo/GridGeometry.h"
#include "editor/photo/MZExtraAspectRatio.h"
#include "editor/photo/QNScaleSizeModel.h"

namespace {

using omvi::editor::GridGeometry::Handle;

// Compares each component within 1e-9, because expected values such as 800/3 are not exact in
// doubles; `EXPECT` rather than `ASSERT` reports every mismatching component.
void expectGeometryRect(const cg::Rect& actual, const cg::Rect& expected) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
  EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
  EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

// Fills the model's aspect fields through its own static helpers; the title test expects 600 x 400
// to read as "3x2".
std::shared_ptr<QNScaleSizeModel> scaleModel(int width, int height) {
  auto model = std::make_shared<QNScaleSizeModel>();
  model->qn_aspectWidth = QNScaleSizeModel::aspectWidth(width, height);
  model->qn_aspectHeight = QNScaleSizeModel::aspectHeight(width, height);
  return model;
}

TEST(GridGeometryTest, RatioSizeFollowsTheOrientationAndQuarterTurns) {
  omvi::editor::GridGeometry::ExtraAspectRatioList turning = {
      MZExtraAspectRatio::extraAspectRatioWithWidth(4, -3, true)};
  omvi::editor::GridGeometry::ExtraAspectRatioList fixed = {
      MZExtraAspectRatio::extraAspectRatioWithWidth(4, 3, false)};
  struct Case {
    unsigned ratio;
    bool horizontally;
    long angle;
    cg::Size control;
    const omvi::editor::GridGeometry::ExtraAspectRatioList* list;
    cg::Size expected;
  };
  // Index 0 is free and yields 0 x 0. Index 1, "Original", divides the control size by its larger
  // side: 400 x 300 gives 1 x 0.75 in landscape and 4/3 x 1 in portrait. A zero side gives 0 x 0.
  // Odd quarter turns (±90, ±270) swap the sides, while 180 does not. Index 9 lies past the eight
  // presets. Extra entries start at 101, so 102 is past a one-entry list.
  const Case cases[] = {
      {0, true, 0, {400, 300}, nullptr, {0, 0}},
      {1, true, 0, {400, 300}, nullptr, {1, 0.75}},
      {1, false, 0, {400, 300}, nullptr, {4.0 / 3, 1}},
      {1, true, 0, {0, 300}, nullptr, {0, 0}},
      {1, true, 0, {400, 0}, nullptr, {0, 0}},
      {2, false, 90, {}, nullptr, {1, 1}},
      {3, true, 0, {}, nullptr, {3, 2}},
      {3, false, 0, {}, nullptr, {2, 3}},
      {3, true, 90, {}, nullptr, {2, 3}},
      {3, true, -90, {}, nullptr, {2, 3}},
      {3, false, 270, {}, nullptr, {3, 2}},
      {3, false, -270, {}, nullptr, {3, 2}},
      {3, true, 180, {}, nullptr, {3, 2}},
      {6, true, 0, {}, nullptr, {15, 9}},
      {8, false, 0, {}, nullptr, {10, 16}},
      {9, true, 0, {}, &turning, {0, 0}},
      {101, true, 0, {}, nullptr, {0, 0}},
      {102, true, 0, {}, &turning, {0, 0}},
      // An entry that turns with the orientation puts its height first in landscape.
      {101, true, 0, {}, &turning, {3, 4}},
      {101, false, 0, {}, &turning, {4, 3}},
      {101, false, 90, {}, &turning, {3, 4}},
      // A fixed entry turns only with a quarter-turn of the picture.
      {101, true, 0, {}, &fixed, {4, 3}},
      {101, true, 270, {}, &fixed, {3, 4}},
  };
  // Tags any failure with the case's ratio, orientation and angle, since all cases share one test.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio << " horizontally " << c.horizontally
                                      << " angle " << c.angle);
    cg::Size size = omvi::editor::GridGeometry::aspectRatioSize(c.ratio, c.horizontally, c.angle,
                                                                c.control, c.list);
    EXPECT_NEAR(size.width, c.expected.width, 1e-9);
    EXPECT_NEAR(size.height, c.expected.height, 1e-9);
  }
}

// Landscape preset titles put the width first; portrait titles swap every pair except "Original".
TEST(GridGeometryTest, TitlesOfPresetsAndExtraEntries) {
  EXPECT_EQ(
      omvi::editor::GridGeometry::presetDescriptions(true),
      (std::vector<std::string>{"Original", "1x1", "3x2", "4x3", "5x3", "15x9", "16x9", "16x10"}));
  EXPECT_EQ(
      omvi::editor::GridGeometry::presetDescriptions(false),
      (std::vector<std::string>{"Original", "1x1", "2x3", "3x4", "3x5", "9x15", "9x16", "10x16"}));

  // Three entries: a scale model, an entry that turns with a ":" separator and a negative width,
  // and a fixed entry whose width is `INT32_MIN`. The expected 2147483648 is one past `INT32_MAX`,
  // so that magnitude cannot be held in a 32-bit int.
  omvi::editor::GridGeometry::ExtraAspectRatioList list = {
      scaleModel(600, 400), MZExtraAspectRatio::extraAspectRatioWithWidth(-16, 9, ":", true),
      MZExtraAspectRatio::extraAspectRatioWithWidth(INT32_MIN, 1, false)};
  EXPECT_EQ(omvi::editor::GridGeometry::extraDescriptions(list, true),
            (std::vector<std::string>{"3x2", "9:16", "2147483648x1"}));
  EXPECT_EQ(omvi::editor::GridGeometry::extraDescriptions(list, false),
            (std::vector<std::string>{"3x2", "16:9", "2147483648x1"}));
}

// At 3:2 the full width of 360 gives a height of 240, centred at y = 20 + (400 - 240) / 2 = 100.
// At 2:3 the width of 360 would need a height of 540. The height is therefore capped at 400, which
// gives a width of 800/3.
TEST(GridGeometryTest, FitsARectangleToTheRatioAroundItsCentre) {
  const cg::Rect max = cg::Rect::make(20, 20, 360, 400);
  expectGeometryRect(
      omvi::editor::GridGeometry::fitRect(cg::Rect::make(20, 20, 360, 400), {3, 2}, max),
      cg::Rect::make(20, 100, 360, 240));
  // Too tall for the maximum rectangle: capped at its height and narrowed around the centre.
  expectGeometryRect(
      omvi::editor::GridGeometry::fitRect(cg::Rect::make(20, 20, 360, 400), {2, 3}, max),
      cg::Rect::make(20 + (360 - 800.0 / 3) / 2, 20, 800.0 / 3, 400));
  // A 0 x 0 ratio returns the rectangle unchanged, even though it lies outside the maximum.
  expectGeometryRect(omvi::editor::GridGeometry::fitRect(cg::Rect::make(5, 6, 7, 8), {0, 0}, max),
                     cg::Rect::make(5, 6, 7, 8));
}

// One row of the `cropRect` table. `translation` is the finger's movement since the drag began,
// and an empty `ratio` means a free crop.
struct Drag {
  const char* name;
  Handle handle;
  cg::Rect initial;
  cg::Point translation;
  cg::Size ratio;
  bool horizontally;
  cg::Rect expected;
};

// Free top-left by -100: the corner is clamped to the maximum's origin (20, 20) while the
// bottom-right stays at (250, 300), giving 230 x 280. The left edge moved 250 is stopped at 250 -
// 80 = 170 by the minimum width. "not a handle" returns `current`, not the initial rectangle. 3:2
// top-left {200, 0}: a width of 100 would mean a height of 66.7, under the minimum of 80. The
// height is raised to 80 and the width to 120, anchored at (350, 300). 2:3 top edge: the width is
// raised to 80 and the height to 120, centred on x = 150.
TEST(GridGeometryTest, HandleDragsKeepTheLimits) {
  const cg::Rect free = cg::Rect::make(50, 100, 200, 200);
  const cg::Rect wide = cg::Rect::make(50, 100, 300, 200);
  const cg::Rect tall = cg::Rect::make(50, 100, 200, 300);
  const cg::Rect current = cg::Rect::make(1, 2, 3, 4);
  const Drag drags[] = {
      {"free bottom-right",
       Handle::BottomRight,
       free,
       {30, 40},
       {},
       true,
       cg::Rect::make(50, 100, 230, 240)},
      {"free top-left past the maximum",
       Handle::TopLeft,
       free,
       {-100, -100},
       {},
       true,
       cg::Rect::make(20, 20, 230, 280)},
      {"free bottom-right past the maximum",
       Handle::BottomRight,
       free,
       {500, 500},
       {},
       true,
       cg::Rect::make(50, 100, 330, 480)},
      {"free left edge past the right edge",
       Handle::Left,
       free,
       {250, 0},
       {},
       true,
       cg::Rect::make(170, 100, 80, 200)},
      {"free top-right below both minimums",
       Handle::TopRight,
       free,
       {-150, 150},
       {},
       false,
       cg::Rect::make(50, 220, 80, 80)},
      {"free top edge past the maximum",
       Handle::Top,
       free,
       {0, -200},
       {},
       true,
       cg::Rect::make(50, 20, 200, 280)},
      {"free bottom-left",
       Handle::BottomLeft,
       free,
       {-10, 10},
       {},
       true,
       cg::Rect::make(40, 100, 210, 210)},
      {"not a handle", Handle::None, free, {30, 40}, {}, true, current},
      {"3:2 bottom-right",
       Handle::BottomRight,
       wide,
       {30, 60},
       {3, 2},
       true,
       cg::Rect::make(50, 100, 330, 220)},
      {"2:3 bottom-right",
       Handle::BottomRight,
       tall,
       {30, 60},
       {2, 3},
       false,
       cg::Rect::make(50, 100, 260, 390)},
      {"3:2 bottom-right cut at the right side",
       Handle::BottomRight,
       wide,
       {100, 100},
       {3, 2},
       true,
       cg::Rect::make(50, 100, 330, 200 + 200.0 / 3)},
      {"3:2 top-left below both minimums",
       Handle::TopLeft,
       wide,
       {250, 250},
       {3, 2},
       true,
       current},
      {"3:2 top-left below the minimum height",
       Handle::TopLeft,
       wide,
       {200, 0},
       {3, 2},
       true,
       cg::Rect::make(230, 220, 120, 80)},
      // Landscape corners grow by the smaller of the two movements.
      {"3:2 top-right",
       Handle::TopRight,
       wide,
       {30, -10},
       {3, 2},
       true,
       cg::Rect::make(50, 100 - 20.0 / 3, 310, 200 + 20.0 / 3)},
      {"3:2 bottom-left",
       Handle::BottomLeft,
       wide,
       {-30, 30},
       {3, 2},
       true,
       cg::Rect::make(20, 100, 330, 220)},
      {"3:2 right edge",
       Handle::Right,
       wide,
       {30, 0},
       {3, 2},
       true,
       cg::Rect::make(50, 90, 330, 220)},
      {"3:2 right edge to the full width",
       Handle::Right,
       cg::Rect::make(20, 100, 300, 200),
       {60, 0},
       {3, 2},
       true,
       cg::Rect::make(20, 100, 360, 240)},
      {"2:3 top edge below the minimum width",
       Handle::Top,
       tall,
       {0, 200},
       {2, 3},
       false,
       cg::Rect::make(110, 280, 80, 120)},
  };
  // Limits allow at least 80 x 80 inside a box whose right edge is 380 and bottom is 580. `ratio`
  // and `horizontally` are reset for each row because `limits` is shared across the loop.
  omvi::editor::GridGeometry::DragLimits limits;
  limits.minSize = {80, 80};
  limits.maxRect = cg::Rect::make(20, 20, 360, 560);
  for (const auto& d : drags) {
    SCOPED_TRACE(d.name);
    limits.ratio = d.ratio;
    limits.horizontally = d.horizontally;
    expectGeometryRect(
        omvi::editor::GridGeometry::cropRect(d.handle, d.initial, d.translation, limits, current),
        d.expected);
  }
}

}  // namespace
