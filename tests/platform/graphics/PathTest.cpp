/*
 * Checks cg::Path and ui::BezierPath by building shapes from rectangles, ellipses, lines and arcs,
 * then asking them for point containment, stroke hits and bounds. The arc tests pin down
 * direction: cg::Path with clockwise false and ui::BezierPath with clockwise true both sweep from
 * angle 0 to pi/2 through increasing y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Path.h"

namespace {

using cg::Point;
using cg::Rect;

constexpr double kPathPi = std::numbers::pi;

TEST(CGPathTest, RectanglesEllipsesAndRoundedRectanglesContainTheirInsides) {
  cg::Path rounded;
  rounded.addRoundedRect({0, 0, 100, 50}, 20, 20);
  EXPECT_TRUE(rounded.containsPoint({50, 25}));
  // Corners of radius 20 span y 0 to 20 and 30 to 50, so y 25 lies on the straight left edge and x
  // 2 is inside.
  EXPECT_TRUE(rounded.containsPoint({2, 25}));
  // The corner circle is centred at (20,20); (1,1) lies about 26.9 from it, beyond the radius of
  // 20.
  EXPECT_FALSE(rounded.containsPoint({1, 1}));  // cut off by the corner
  EXPECT_EQ(rounded.boundingBox(), (Rect{0, 0, 100, 50}));

  cg::Path oval;
  oval.addEllipseInRect({0, 0, 40, 20});
  EXPECT_TRUE(oval.containsPoint({20, 10}));
  // With centre (20,10) and semi-axes 20 and 10, (2,2) gives 0.81 + 0.64 = 1.45, which is above 1
  // and so outside.
  EXPECT_FALSE(oval.containsPoint({2, 2}));
  Rect tight = oval.pathBoundingBox();
  EXPECT_NEAR(tight.width(), 40, 1e-6);
  EXPECT_NEAR(tight.height(), 20, 1e-6);
}

TEST(CGPathTest, FillRulesDecideHoles) {
  cg::Path nested;
  nested.addRect({0, 0, 100, 100});
  nested.addRect({25, 25, 50, 50});
  // The second argument picks the fill rule: false keeps (50,50) inside despite the inner square,
  // and true makes the inner square a hole.
  EXPECT_TRUE(nested.containsPoint({50, 50}, false));
  EXPECT_FALSE(nested.containsPoint({50, 50}, true));
  // (10,10) lies only in the outer square, so it stays inside under the hole rule too.
  EXPECT_TRUE(nested.containsPoint({10, 10}, true));
}

TEST(CGPathTest, StrokeHitTestFollowsTheLineWidth) {
  cg::Path line;
  line.moveTo(0, 0);
  line.addLineTo(100, 0);
  // A width of 6 puts the stroke edge 3 from the line, so y 2.9 is inside and y 3.5 is outside.
  EXPECT_TRUE(line.strokeContainsPoint({50, 2.9}, 6));
  EXPECT_FALSE(line.strokeContainsPoint({50, 3.5}, 6));
  // (102,0) is 2 past the end: a butt cap stops at x 100, while a square cap reaches half the
  // width further, to x 103.
  EXPECT_FALSE(line.strokeContainsPoint({102, 0}, 6, cg::LineCap::Butt));
  EXPECT_TRUE(line.strokeContainsPoint({102, 0}, 6, cg::LineCap::Square));
  EXPECT_FALSE(cg::Path().strokeContainsPoint({0, 0}, 10));
}

TEST(CGPathTest, ArcsRunByTheDevicesClockwiseConvention) {
  // Not clockwise: increasing angles, a quarter from +x to +y.
  cg::Path quarter;
  quarter.addArc(0, 0, 10, 0, kPathPi / 2, false);
  Point end = quarter.currentPoint();
  EXPECT_NEAR(end.x, 0, 1e-9);
  EXPECT_NEAR(end.y, 10, 1e-9);
  Rect box = quarter.pathBoundingBox();
  EXPECT_NEAR(box.minX(), 0, 1e-6);
  EXPECT_NEAR(box.minY(), 0, 1e-6);
  EXPECT_NEAR(box.maxX(), 10, 1e-6);
  // Clockwise between the same angles goes the long way round, through -x and -y.
  cg::Path longWay;
  // Clockwise here takes the other three quarters of the circle, so the bounds reach -10 on both
  // axes.
  longWay.addArc(0, 0, 10, 0, kPathPi / 2, true);
  Rect big = longWay.pathBoundingBox();
  EXPECT_NEAR(big.minX(), -10, 1e-3);
  EXPECT_NEAR(big.minY(), -10, 1e-3);
  // An arc after a point joins it with a line.
  cg::Path joined;
  joined.moveTo(-5, -5);
  // The arc starts at (1,0), not at (-5,-5), so element 1 is the joining line and the curve comes
  // after it.
  joined.addArc(0, 0, 1, 0, kPathPi, false);
  EXPECT_EQ(joined.elements()[1].type, cg::Path::ElementType::AddLineToPoint);
}

TEST(CGPathTest, TransformedAndAddedPaths) {
  cg::Path square;
  square.addRect({0, 0, 10, 10});
  cg::Path moved = square.transformed(cg::AffineTransform::makeTranslation(5, 5));
  EXPECT_EQ(moved.boundingBox(), (Rect{5, 5, 10, 10}));
  cg::Path both;
  both.addPath(square);
  // The scaled copy spans 0 to 20, and its union with the unscaled square gives the expected box.
  both.addPath(square, cg::AffineTransform::makeScale(2, 2));
  EXPECT_EQ(both.boundingBox(), (Rect{0, 0, 20, 20}));
  EXPECT_TRUE(cg::Path().isEmpty());
  EXPECT_TRUE(cg::Path().boundingBox().isNull());
}

TEST(UIBezierPathTest, ClockwiseMeansClockwiseOnScreen) {
  // On a top-down screen, clockwise from 0 to pi/2 sweeps from the right to the bottom.
  auto arc = ui::BezierPath::bezierPathWithArcCenter({50, 50}, 10, 0, kPathPi / 2, true);
  EXPECT_NEAR(arc.currentPoint().x, 50, 1e-9);
  EXPECT_NEAR(arc.currentPoint().y, 60, 1e-9);
  Rect box = arc.CGPath().pathBoundingBox();
  EXPECT_NEAR(box.minX(), 50, 1e-6);
  EXPECT_NEAR(box.minY(), 50, 1e-6);
}

TEST(UIBezierPathTest, RoundedRectanglesLimitTheRadiusAndRoundOnlyChosenCorners) {
  // The radius of 50 is more than half the height of 20, yet the test expects the bounds to be
  // unchanged, (1,1) to be cut off and (10,10) to be filled, which is consistent with a radius of
  // 10.
  auto pill = ui::BezierPath::bezierPathWithRoundedRect({0, 0, 100, 20}, 50);
  EXPECT_EQ(pill.bounds(), (Rect{0, 0, 100, 20}));
  EXPECT_TRUE(pill.containsPoint({10, 10}));
  EXPECT_FALSE(pill.containsPoint({1, 1}));
  auto top = ui::BezierPath::bezierPathWithRoundedRect(
      {0, 0, 40, 40}, ui::RectCornerTopLeft | ui::RectCornerTopRight, {10, 10});
  // Only the top corners are rounded, so (0.5,39.5) in the square bottom-left corner stays inside.
  EXPECT_FALSE(top.containsPoint({0.5, 0.5}));
  EXPECT_TRUE(top.containsPoint({0.5, 39.5}));
}

TEST(UIBezierPathTest, StrokeHitTestUsesThePathsStyle) {
  auto path = ui::BezierPath::bezierPath();
  path.moveToPoint({0, 0});
  path.addLineToPoint({100, 0});
  // Width 20 puts the edge 10 from the line, covering y 9; width 2 reaches only y 1, until the
  // translation moves the line onto y 9.
  path.setLineWidth(20);
  EXPECT_TRUE(path.strokeContainsPoint({50, 9}));
  path.setLineWidth(2);
  EXPECT_FALSE(path.strokeContainsPoint({50, 9}));
  path.applyTransform(cg::AffineTransform::makeTranslation(0, 9));
  EXPECT_TRUE(path.strokeContainsPoint({50, 9}));
  path.removeAllPoints();
  EXPECT_TRUE(path.isEmpty());
}

}  // namespace
