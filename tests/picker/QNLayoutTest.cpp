/*
 * Tests QNLayout's static frame helpers and its pulse animation, both working on a `ui::View`. The
 * getters and setters read or move one edge, centre or size of the frame while leaving the rest
 * alone. The pulse animation runs on the layer's transform, and the manual clock of `ui::Driver`
 * steps it through time.
 */
#include <gtest/gtest.h>

#include "picker/QNLayout.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

namespace {

TEST(QNLayoutTest, SettersChangeOnePartOfTheFrame) {
  ui::Driver driver;
  // Origin (10,20) and size (30,40): right is 10+30=40, bottom is 20+40=60, centerX is 10+15=25
  // and centerY is 20+20=40.
  auto view = std::make_shared<ui::View>(cg::Rect{{10, 20}, {30, 40}});
  EXPECT_EQ(QNLayout::qnkv_right(*view), 40);
  EXPECT_EQ(QNLayout::qnkv_bottom(*view), 60);
  EXPECT_EQ(QNLayout::qnkv_centerX(*view), 25);
  EXPECT_EQ(QNLayout::qnkv_centerY(*view), 40);

  // Setting the right edge to 100 moves x to 100-30=70 and keeps the width.
  QNLayout::setQnkv_right(*view, 100);
  EXPECT_EQ(view->frame(), (cg::Rect{{70, 20}, {30, 40}})) << "moved, never resized";
  // Bottom 100 with height 40 puts y at 60.
  QNLayout::setQnkv_bottom(*view, 100);
  EXPECT_EQ(view->frame(), (cg::Rect{{70, 60}, {30, 40}}));
  QNLayout::setQnkv_width(*view, 50);
  QNLayout::setQnkv_height(*view, 10);
  EXPECT_EQ(view->frame(), (cg::Rect{{70, 60}, {50, 10}}));
  QNLayout::setQnkv_left(*view, 1);
  QNLayout::setQnkv_top(*view, 2);
  EXPECT_EQ(QNLayout::qnkv_origin(*view), (cg::Point{1, 2}));
  // CenterX 100 with width 50 gives x=75; centerY 200 with height 10 gives y=195.
  QNLayout::setQnkv_centerX(*view, 100);
  QNLayout::setQnkv_centerY(*view, 200);
  EXPECT_EQ(view->frame(), (cg::Rect{{75, 195}, {50, 10}}));
  QNLayout::setQnkv_size(*view, {4, 6});
  EXPECT_EQ(view->frame(), (cg::Rect{{75, 195}, {4, 6}}));
  // Moving the origin keeps the size, as the getters after it show.
  QNLayout::setQnkv_origin(*view, {0, 0});
  EXPECT_EQ(QNLayout::qnkv_size(*view), (cg::Size{4, 6}));
  EXPECT_EQ(QNLayout::qnkv_width(*view), 4);
  EXPECT_EQ(QNLayout::qnkv_height(*view), 6);
}

TEST(QNLayoutTest, PulseStepsThroughItsScalesOnTheClock) {
  struct Case {
    long type;
    double first, second;
  };
  // For each type, scale `a` starts at `first`, holds through 0.14 s, reads `second` at 0.16 s, is
  // back to identity at 0.31 s, and the animation is gone by 0.51 s.
  for (const Case& c : {Case{0, 1.15, 0.92}, Case{1, 0.5, 1.15}}) {
    SCOPED_TRACE(c.type);
    // A new driver for each case, so one case's clock and animations don't carry into the next.
    ui::Driver driver;
    auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
    QNLayout::showOscillatoryAnimationWithLayer(view->layer(), c.type);
    EXPECT_DOUBLE_EQ(view->layer()->affineTransform().a, c.first);
    driver.advance(0.14);
    EXPECT_DOUBLE_EQ(view->layer()->affineTransform().a, c.first);
    driver.advance(0.02);
    EXPECT_DOUBLE_EQ(view->layer()->affineTransform().a, c.second);
    driver.advance(0.15);
    EXPECT_DOUBLE_EQ(view->layer()->affineTransform().a, 1.0);
    EXPECT_DOUBLE_EQ(view->layer()->affineTransform().d, 1.0);
    driver.advance(0.2);
    EXPECT_TRUE(view->layer()->animationKeys().empty());
  }
}

}  // namespace
