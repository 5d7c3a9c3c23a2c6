/*
 * Exercises the cg geometry value types and ui::EdgeInsets with GoogleTest. The Rect tests cover
 * standardising negative sizes, null versus empty rectangles, intersection, union, integral
 * rounding, insetting, containment and division. The AffineTransform tests cover composition
 * order, inversion, and applying a transform to points, sizes and rectangles. Table-driven tests
 * loop over a local array of cases under SCOPED_TRACE, so a failure names its row. Exact
 * comparisons are used wherever the arithmetic is exact, and a tolerance only where sines and
 * cosines of pi/2 come in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Rect.h"

namespace {

using cg::AffineTransform;
using cg::Point;
using cg::Rect;
using cg::RectEdge;
using cg::Size;

// Used for quarter turns; cos(pi/2) in doubles is about 6e-17 rather than 0, which is why rotated
// results are compared with a tolerance.
constexpr double kGeometryPi = std::numbers::pi;

// Compares the four fields within 1e-9, for rectangles whose corners went through an inexact
// rotation.
void expectRectNear(const Rect& a, const Rect& b) {
  EXPECT_NEAR(a.origin.x, b.origin.x, 1e-9);
  EXPECT_NEAR(a.origin.y, b.origin.y, 1e-9);
  EXPECT_NEAR(a.size.width, b.size.width, 1e-9);
  EXPECT_NEAR(a.size.height, b.size.height, 1e-9);
}

// Trace: {10, 20, -4, -6} standardises to origin 10-4=6, 20-6=14 and size 4 by 6, so maxX is 10
// and midY is 14+6/2=17. equalTo compares standardised forms while == compares the raw fields, so
// the two disagree here.
TEST(CGRectTest, NegativeSizesAreStandardisedForEveryQuery) {
  Rect r{10, 20, -4, -6};
  EXPECT_EQ(r.standardized(), (Rect{6, 14, 4, 6}));
  EXPECT_EQ(r.minX(), 6);
  EXPECT_EQ(r.maxX(), 10);
  EXPECT_EQ(r.minY(), 14);
  EXPECT_EQ(r.maxY(), 20);
  EXPECT_EQ(r.width(), 4);
  EXPECT_EQ(r.midY(), 17);
  EXPECT_TRUE(r.equalTo(Rect{6, 14, 4, 6}));
  EXPECT_FALSE(r == (Rect{6, 14, 4, 6}));
  // Containment is tested against the standardised area [6,10) x [14,20).
  EXPECT_TRUE(r.contains(Point{7, 15}));
}

// null and zero are both empty, but only null reports isNull; offset, inset and integral all keep
// a null rect null, and a null rect contains no point.
TEST(CGRectTest, NullAndEmptyRectangles) {
  EXPECT_TRUE(Rect::null().isNull());
  EXPECT_TRUE(Rect::null().isEmpty());
  EXPECT_FALSE(Rect::zero().isNull());
  EXPECT_TRUE(Rect::zero().isEmpty());
  // A zero width alone makes a rect empty, even with a height of 10.
  EXPECT_TRUE((Rect{5, 5, 0, 10}).isEmpty());
  EXPECT_FALSE((Rect{5, 5, 1, 1}).isEmpty());
  EXPECT_TRUE(Rect::null().offsetBy(3, 3).isNull());
  EXPECT_TRUE(Rect::null().insetBy(1, 1).isNull());
  EXPECT_TRUE(Rect::null().integral().isNull());
  EXPECT_FALSE(Rect::null().contains(Point{0, 0}));
  EXPECT_TRUE(Rect::null().equalTo(Rect::null()));
}

TEST(CGRectTest, IntersectionTable) {
  struct Case {
    const char* name;
    Rect a, b, expected;
  };
  // Touching edges yield a zero-width rect that is not null, so intersects still reports true for
  // it; only disjoint rects and a null operand give null. The negative-size row is standardised to
  // {0, 0, 10, 10} before it is intersected.
  const Case cases[] = {
      {"overlap", {0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {"contained", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
      {"touching edges give an empty rect", {0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},
      {"disjoint", {0, 0, 10, 10}, {11, 0, 5, 5}, Rect::null()},
      {"negative sizes", {10, 10, -10, -10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {"with null", {0, 0, 10, 10}, Rect::null(), Rect::null()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rect got = c.a.intersection(c.b);
    // A null expectation stands for no overlap at all, so such rows also require intersects to be
    // false.
    if (c.expected.isNull()) {
      EXPECT_TRUE(got.isNull());
      EXPECT_FALSE(c.a.intersects(c.b));
    } else {
      EXPECT_EQ(got, c.expected);
      EXPECT_TRUE(c.a.intersects(c.b));
    }
  }
}

TEST(CGRectTest, UnionIgnoresNullButKeepsEmpty) {
  // The union spans from the origin of the first rect to the far corner of the second, 5+2=7.
  EXPECT_EQ((Rect{0, 0, 1, 1}).unionWith(Rect{5, 5, 2, 2}), (Rect{0, 0, 7, 7}));
  EXPECT_EQ(Rect::null().unionWith(Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
  EXPECT_EQ((Rect{1, 2, 3, 4}).unionWith(Rect::null()), (Rect{1, 2, 3, 4}));
  // {10, 10, 0, 0} is empty but not null, so its point still stretches the union out to 10, 10.
  EXPECT_EQ((Rect{10, 10, 0, 0}).unionWith(Rect{0, 0, 1, 1}), (Rect{0, 0, 10, 10}));
  EXPECT_TRUE(Rect::null().unionWith(Rect::null()).isNull());
}

TEST(CGRectTest, IntegralInsetOffsetAndContains) {
  // integral floors the origin and ceils the far edge: 0.5+10.1=10.6 rounds up to 11 with origin
  // 0, and 1.2+3.3=4.5 rounds up to 5 with origin 1, giving height 4.
  EXPECT_EQ((Rect{0.5, 1.2, 10.1, 3.3}).integral(), (Rect{0, 1, 11, 4}));
  // For negatives the floor of -0.5 is -1 and the far edge 0.5 ceils to 1, so the size grows to 2.
  EXPECT_EQ((Rect{-0.5, -0.5, 1, 1}).integral(), (Rect{-1, -1, 2, 2}));
  // Each side moves in by its amount: width 10-2*2=6 and height 10-2*3=4. Negative amounts grow
  // the rect instead.
  EXPECT_EQ((Rect{0, 0, 10, 10}).insetBy(2, 3), (Rect{2, 3, 6, 4}));
  EXPECT_EQ((Rect{0, 0, 10, 10}).insetBy(-2, -2), (Rect{-2, -2, 14, 14}));
  // Insetting a width of 10 by 6 on each side would leave -2, and the result is null rather than a
  // rect with negative width.
  EXPECT_TRUE((Rect{0, 0, 10, 10}).insetBy(6, 0).isNull());
  EXPECT_EQ((Rect{0, 0, 10, 10}).offsetBy(3, -4), (Rect{3, -4, 10, 10}));
  Rect r{0, 0, 10, 10};
  EXPECT_TRUE(r.contains(Point{0, 0}));
  EXPECT_FALSE(r.contains(Point{10, 5}));  // the far edge is outside
  EXPECT_FALSE(r.contains(Point{5, 10}));
  EXPECT_TRUE(r.contains(Rect{0, 0, 10, 10}));
  EXPECT_TRUE(r.contains(Rect{2, 2, 3, 3}));
  // This rect reaches 11 on each axis, past the far edges at 10.
  EXPECT_FALSE(r.contains(Rect{8, 8, 3, 3}));
  // A null rect counts as contained in any rect.
  EXPECT_TRUE(r.contains(Rect::null()));
}

// divide cuts a slice of the given amount from the named edge and returns it with the remainder.
// The amount is clamped to [0, extent]: 500 becomes 100, leaving a zero-width remainder at x=100,
// and -5 becomes 0, giving an empty slice.
TEST(CGRectTest, DivideCutsFromEachEdgeAndClampsTheAmount) {
  struct Case {
    RectEdge edge;
    double amount;
    Rect slice, remainder;
  };
  const Rect r{0, 0, 100, 50};
  const Case cases[] = {
      {RectEdge::MinX, 30, {0, 0, 30, 50}, {30, 0, 70, 50}},
      {RectEdge::MaxX, 30, {70, 0, 30, 50}, {0, 0, 70, 50}},
      {RectEdge::MinY, 10, {0, 0, 100, 10}, {0, 10, 100, 40}},
      {RectEdge::MaxY, 10, {0, 40, 100, 10}, {0, 0, 100, 40}},
      {RectEdge::MinX, 500, {0, 0, 100, 50}, {100, 0, 0, 50}},
      {RectEdge::MinY, -5, {0, 0, 100, 0}, {0, 0, 100, 50}},
  };
  for (const Case& c : cases) {
    // The edge enum is traced as its integer value.
    SCOPED_TRACE(static_cast<int>(c.edge));
    auto [slice, rest] = r.divide(c.amount, c.edge);
    EXPECT_EQ(slice, c.slice);
    EXPECT_EQ(rest, c.remainder);
  }
}

TEST(CGAffineTransformTest, StepsApplyBeforeTheExistingTransform) {
  // translate then rotate, as the device's functions build it: the rotation acts first.
  AffineTransform t = AffineTransform::makeTranslation(10, 0).rotatedBy(kGeometryPi / 2);
  // (1, 0) rotates to (0, 1), and the translation then moves it to (10, 1).
  Point p = t.apply(Point{1, 0});
  EXPECT_NEAR(p.x, 10, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  // The translation acts before the existing scale: (0, 0) goes to (1, 1) and is then scaled to
  // (2, 3).
  AffineTransform s = AffineTransform::makeScale(2, 3).translatedBy(1, 1);
  Point q = s.apply(Point{0, 0});
  EXPECT_EQ(q, (Point{2, 3}));
  // concat: the receiver first, then the argument.
  AffineTransform c =
      AffineTransform::makeScale(2, 2).concat(AffineTransform::makeTranslation(5, 0));
  // (1, 1) is scaled to (2, 2) and then translated by 5 in x, giving (7, 2).
  EXPECT_EQ(c.apply(Point{1, 1}), (Point{7, 2}));
}

TEST(CGAffineTransformTest, InvertRoundTripsAndSingularStaysUnchanged) {
  AffineTransform t = AffineTransform::makeRotation(0.3).scaledBy(2, 5).translatedBy(7, -3);
  // A transform concatenated with its inverse must come back to the identity within 1e-12.
  AffineTransform back = t.concat(t.inverted());
  EXPECT_NEAR(back.a, 1, 1e-12);
  EXPECT_NEAR(back.b, 0, 1e-12);
  EXPECT_NEAR(back.c, 0, 1e-12);
  EXPECT_NEAR(back.d, 1, 1e-12);
  EXPECT_NEAR(back.tx, 0, 1e-12);
  EXPECT_NEAR(back.ty, 0, 1e-12);
  // A zero x scale has determinant 0, and inverted then hands back the transform unchanged.
  AffineTransform singular = AffineTransform::makeScale(0, 1);
  EXPECT_EQ(singular.inverted(), singular);
  EXPECT_TRUE(AffineTransform::identity().isIdentity());
}

TEST(CGAffineTransformTest, AppliesToSizesAndRectangles) {
  AffineTransform rot = AffineTransform::makeRotation(kGeometryPi / 2);
  // Sizes go through the linear part without standardising, so the rotated width keeps its sign as
  // -2.
  Size s = rot.apply(Size{4, 2});
  EXPECT_NEAR(s.width, -2, 1e-12);
  EXPECT_NEAR(s.height, 4, 1e-12);
  // A rect maps to the bounding box of its transformed corners: {0, 0, 4, 2} rotates to x in [-2,
  // 0] and y in [0, 4].
  expectRectNear(rot.apply(Rect{0, 0, 4, 2}), Rect{-2, 0, 2, 4});
  // A mirror in x maps the span 1..3 to -3..-1, so the box starts at -3 and keeps width 2.
  expectRectNear(AffineTransform::makeScale(-1, 1).apply(Rect{1, 1, 2, 2}), Rect{-3, 1, 2, 2});
  EXPECT_TRUE(rot.apply(Rect::null()).isNull());
}

TEST(UIEdgeInsetsTest, InsetsEachEdge) {
  ui::EdgeInsets insets{1, 2, 3, 4};
  // The result shows the fields taken as top 1, left 2, bottom 3, right 4: the width is 100-2-4=94
  // and the height 50-1-3=46.
  EXPECT_EQ(insets.insetRect(Rect{0, 0, 100, 50}), (Rect{2, 1, 94, 46}));
  EXPECT_EQ(ui::EdgeInsets::zero().insetRect(Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
}

}  // namespace
