/*
 * Checks view geometry: how frame, bounds and center respond to a transform and to each other, how
 * a bounds origin scrolls content, how points and rectangles convert between views, which view a
 * hit test returns, and how autoresizing masks share a parent's growth. The tables run each case
 * under SCOPED_TRACE so a failure names its case. The helpers compare each component of a point or
 * rectangle within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace {

constexpr double kEps = 1e-9;

// Compares the four components separately so a failure reports which one is off. The default 1e-6
// absorbs rounding from square roots and pi.
void expectRect(const cg::Rect& actual, const cg::Rect& expected, double eps = 1e-6) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, eps);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, eps);
  EXPECT_NEAR(actual.size.width, expected.size.width, eps);
  EXPECT_NEAR(actual.size.height, expected.size.height, eps);
}

void expectPoint(const cg::Point& actual, const cg::Point& expected, double eps = 1e-6) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
}

TEST(ViewGeometryTest, FrameBoundsAndCenterFollowTheTransformAsOnTheDevice) {
  struct Case {
    const char* name;
    cg::AffineTransform transform;
    cg::Rect frameAfterTransform;
    // Setting this frame with the transform in place...
    cg::Rect setFrame;
    // ...gives these bounds and this center.
    cg::Size boundsAfterSet;
    cg::Point centerAfterSet;
  };
  // Square root of two, used by the eighth turn. A 100 by 50 rectangle turned 45 degrees has a
  // bounding box of (100 + 50) / s per side, so its origin lies 75 / s left of and above the
  // center (60, 45).
  const double s = std::sqrt(2.0);
  // Frames after the transform are boxes around the center (60, 45). Scale 2 doubles 100 by 50 to
  // 200 by 100 at (60 - 100, 45 - 50), and a quarter turn swaps the sides, giving (60 - 25, 45 -
  // 50). In every case the center after setFrame is the middle of the set frame.
  const Case cases[] = {
      {"identity",
       cg::AffineTransform::identity(),
       {{10, 20}, {100, 50}},
       {{0, 0}, {40, 30}},
       {40, 30},
       {20, 15}},
      {"scale 2",
       cg::AffineTransform::makeScale(2, 2),
       {{-40, -5}, {200, 100}},
       {{0, 0}, {100, 100}},
       {50, 50},
       {50, 50}},
      {"translate",
       cg::AffineTransform::makeTranslation(5, -7),
       {{15, 13}, {100, 50}},
       {{0, 0}, {100, 50}},
       {100, 50},
       {50, 25}},
      {"quarter turn",
       cg::AffineTransform::makeRotation(std::numbers::pi / 2),
       {{35, -5}, {50, 100}},
       {{0, 0}, {100, 50}},
       {50, 100},
       {50, 25}},
      {"eighth turn",
       cg::AffineTransform::makeRotation(std::numbers::pi / 4),
       {{60 - 75 / s, 45 - 75 / s}, {150 / s, 150 / s}},
       {{0, 0}, {100, 100}},
       {100 * s, 100 * s},
       {50, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view per case keeps transforms from piling up; frame (10, 20, 100, 50) puts the center
    // at (60, 45).
    auto view = std::make_shared<ui::View>(cg::Rect{{10, 20}, {100, 50}});
    view->setTransform(c.transform);
    // The transform turns the view about its center and leaves bounds and center alone.
    expectRect(view->bounds(), {{0, 0}, {100, 50}});
    expectPoint(view->center(), {60, 45});
    expectRect(view->frame(), c.frameAfterTransform);
    view->setFrame(c.setFrame);
    EXPECT_NEAR(view->bounds().width(), c.boundsAfterSet.width, 1e-6);
    EXPECT_NEAR(view->bounds().height(), c.boundsAfterSet.height, 1e-6);
    expectPoint(view->center(), c.centerAfterSet);
    // Without rotation or translation the frame reads back as it was set.
    bool plain =
        c.transform.b == 0 && c.transform.c == 0 && c.transform.tx == 0 && c.transform.ty == 0;
    // Of the cases only identity and scale 2 qualify; scaling about the center still returns the
    // frame that was set.
    if (plain) expectRect(view->frame(), c.setFrame);
  }
}

TEST(ViewGeometryTest, BoundsOriginMovesTheContentAndCenterMovesTheView) {
  auto parent = std::make_shared<ui::View>(cg::Rect{{0, 0}, {300, 300}});
  auto child = std::make_shared<ui::View>(cg::Rect{{50, 60}, {10, 10}});
  parent->addSubview(child);
  expectPoint(child->convertPointToView({0, 0}, parent.get()), {50, 60});
  // Moving the bounds origin shifts the parent's own coordinate space, in which the child's frame
  // is given, so conversions between the two stay at (50, 60).
  parent->setBounds({{20, 30}, {300, 300}});
  expectPoint(child->convertPointToView({0, 0}, parent.get()), {50, 60});
  expectPoint(parent->convertPointFromView({0, 0}, child.get()), {50, 60});
  // Seen from the grandparent the scrolled content moved up and left.
  auto root = std::make_shared<ui::View>(cg::Rect{{0, 0}, {400, 400}});
  root->addSubview(parent);
  // The child's origin is (50, 60) in the parent's space, which starts at the bounds origin (20,
  // 30), so the root sees (50 - 20, 60 - 30).
  expectPoint(child->convertPointToView({0, 0}, root.get()), {30, 30});
  child->setCenter({100, 100});
  expectRect(child->frame(), {{95, 95}, {10, 10}});
}

TEST(ViewGeometryTest, ConvertsPointsAndRectanglesBetweenBranchesAndThroughTransforms) {
  auto window = std::make_shared<ui::Window>(cg::Rect{{0, 0}, {375, 812}});
  auto a = std::make_shared<ui::View>(cg::Rect{{100, 100}, {100, 100}});
  auto b = std::make_shared<ui::View>(cg::Rect{{10, 10}, {50, 50}});
  auto c = std::make_shared<ui::View>(cg::Rect{{200, 300}, {40, 20}});
  window->addSubview(a);
  a->addSubview(b);
  window->addSubview(c);
  a->setTransform(cg::AffineTransform::makeScale(2, 2));  // a's frame is now (50,50,200,200)

  struct Case {
    const char* name;
    ui::View* from;
    ui::View* to;
    cg::Point point;
    cg::Point expected;
  };
  // A null target means the window here. a's bounds origin lands at (50, 50) in the window and a's
  // coordinates are doubled, so b's origin (10, 10) lands at 50 + 2 * 10 = 70. b's (5, 5) reaches
  // the window at (80, 80), which is (-120, -220) from c's origin (200, 300).
  const Case cases[] = {
      {"b to window", b.get(), nullptr, {0, 0}, {70, 70}},
      {"b to window far corner", b.get(), nullptr, {50, 50}, {170, 170}},
      {"window to b", window.get(), b.get(), {70, 70}, {0, 0}},
      {"b to sibling branch c", b.get(), c.get(), {5, 5}, {-120, -220}},
      {"c to b", c.get(), b.get(), {-120, -220}, {5, 5}},
      {"a to b", a.get(), b.get(), {10, 10}, {0, 0}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    expectPoint(t.from->convertPointToView(t.point, t.to), t.expected);
    expectPoint(t.from->convertPointFromView(t.expected, t.to), t.point);
  }
  expectRect(b->convertRectToView({{0, 0}, {50, 50}}, nullptr), {{70, 70}, {100, 100}});
  expectRect(window->convertRectToView({{70, 70}, {100, 100}}, b.get()), {{0, 0}, {50, 50}});
  // A quarter turn turns a wide rectangle into a tall bounding box.
  a->setTransform(cg::AffineTransform::makeRotation(std::numbers::pi / 2));
  expectRect(b->convertRectToView({{0, 0}, {50, 10}}, a.get()), {{10, 10}, {50, 10}});
  cg::Rect inWindow = b->convertRectToView({{0, 0}, {50, 10}}, nullptr);
  EXPECT_NEAR(inWindow.width(), 10, kEps);
  EXPECT_NEAR(inWindow.height(), 50, kEps);
}

TEST(ViewGeometryTest, HitTestingSkipsHiddenTransparentAndNonInteractiveViews) {
  auto window = std::make_shared<ui::Window>(cg::Rect{{0, 0}, {300, 300}});
  window->setHidden(false);
  auto back = std::make_shared<ui::View>(cg::Rect{{0, 0}, {300, 300}});
  auto front = std::make_shared<ui::View>(cg::Rect{{50, 50}, {100, 100}});
  window->addSubview(back);
  window->addSubview(front);
  // (100, 100) lies in both views, so the answer is front when it takes the touch and back
  // otherwise.
  const cg::Point inside{100, 100};

  struct Case {
    const char* name;
    std::function<void()> change;
    ui::View* expected;
  };
  // Alpha 0.01 is the cut-off and is itself still hit. The label covers all of front yet front is
  // returned, so the label takes no touch; it stays in front for the checks after the loop.
  const Case cases[] = {
      {"front view on top", [] {}, front.get()},
      {"hidden", [&] { front->setHidden(true); }, back.get()},
      {"alpha below 0.01", [&] { front->setAlpha(0.009); }, back.get()},
      {"alpha of 0.01 still counts", [&] { front->setAlpha(0.01); }, front.get()},
      {"user interaction off", [&] { front->setUserInteractionEnabled(false); }, back.get()},
      {"label ignores touches by default",
       [&] {
         auto label = std::make_shared<ui::Label>(cg::Rect{{0, 0}, {100, 100}});
         front->addSubview(label);
       },
       front.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    front->setHidden(false);
    front->setAlpha(1);
    front->setUserInteractionEnabled(true);
    c.change();
    EXPECT_EQ(window->hitTest(inside, nullptr).get(), c.expected);
  }
  // A hidden ancestor hides its whole subtree; a child outside its parent's bounds is not hit.
  auto child = std::make_shared<ui::View>(cg::Rect{{90, 90}, {50, 50}});
  front->addSubview(child);
  // child spans (140, 140) to (190, 190) in the window, and (145, 145) is inside both front and
  // child. (180, 180) is inside child but outside front's 100 by 100 bounds, so back is hit.
  EXPECT_EQ(window->hitTest({145, 145}, nullptr).get(), child.get());
  EXPECT_EQ(window->hitTest({180, 180}, nullptr).get(), back.get());
  front->setHidden(true);
  EXPECT_EQ(window->hitTest({145, 145}, nullptr).get(), back.get());
  // The far edges are outside.
  EXPECT_EQ(window->hitTest({300, 10}, nullptr), nullptr);
}

TEST(ViewGeometryTest, HitTestingFollowsTransformsAndSubviewOrder) {
  auto root = std::make_shared<ui::View>(cg::Rect{{0, 0}, {200, 200}});
  auto rotated = std::make_shared<ui::View>(cg::Rect{{50, 90}, {100, 20}});
  root->addSubview(rotated);
  rotated->setTransform(cg::AffineTransform::makeRotation(std::numbers::pi / 2));
  // Turned upright, the bar now covers x 90..110, y 50..150.
  EXPECT_EQ(root->hitTest({100, 60}, nullptr).get(), rotated.get());
  // (60, 100) was on the bar before the turn; it now falls through to root itself.
  EXPECT_EQ(root->hitTest({60, 100}, nullptr).get(), root.get());
  auto cover = std::make_shared<ui::View>(cg::Rect{{0, 0}, {200, 100}});
  root->addSubview(cover);
  EXPECT_EQ(root->hitTest({100, 60}, nullptr).get(), cover.get());
  // Sending to back reorders both the subviews and the layer's sublayers, as the last two checks
  // confirm.
  root->sendSubviewToBack(cover.get());
  EXPECT_EQ(root->hitTest({100, 60}, nullptr).get(), rotated.get());
  EXPECT_EQ(root->subviews().front().get(), cover.get());
  EXPECT_EQ(root->layer()->sublayers().front().get(), cover->layer().get());
}

TEST(ViewGeometryTest, AutoresizingSpreadsTheChangeOverTheFlexibleParts) {
  struct Case {
    const char* name;
    ui::ViewAutoresizing mask;
    cg::Rect expected;
  };
  // Child at x 20, width 60 in a 100 wide parent (right margin 20) that grows to 200.
  const Case cases[] = {
      {"none", ui::kViewAutoresizingNone, {{20, 10}, {60, 30}}},
      {"flexible width", ui::kViewAutoresizingFlexibleWidth, {{20, 10}, {160, 30}}},
      {"flexible left", ui::kViewAutoresizingFlexibleLeftMargin, {{120, 10}, {60, 30}}},
      {"flexible left and right",
       ui::kViewAutoresizingFlexibleLeftMargin | ui::kViewAutoresizingFlexibleRightMargin,
       {{70, 10}, {60, 30}}},
      {"flexible all three",
       ui::kViewAutoresizingFlexibleLeftMargin | ui::kViewAutoresizingFlexibleWidth |
           ui::kViewAutoresizingFlexibleRightMargin,
       {{40, 10}, {120, 30}}},
  };
  // The parent grows by 100, and only flexible parts share it, in proportion to their sizes.
  // Flexible left alone moves x to 120, and left plus right split 50 each for x 70. With all
  // three, the 20 : 60 : 20 parts take 20, 60 and 20, giving x 40 and width 120. Height never
  // changes, so y stays 10.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = std::make_shared<ui::View>(cg::Rect{{0, 0}, {100, 100}});
    auto child = std::make_shared<ui::View>(cg::Rect{{20, 10}, {60, 30}});
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrame({{0, 0}, {200, 100}});
    expectRect(child->frame(), c.expected);
  }
  auto parent = std::make_shared<ui::View>(cg::Rect{{0, 0}, {100, 100}});
  auto child = std::make_shared<ui::View>(cg::Rect{{20, 10}, {60, 30}});
  child->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth);
  // With autoresizing of subviews off, the mask is ignored and the child keeps its frame.
  parent->setAutoresizesSubviews(false);
  parent->addSubview(child);
  parent->setFrame({{0, 0}, {200, 100}});
  expectRect(child->frame(), {{20, 10}, {60, 30}});
}

}  // namespace
