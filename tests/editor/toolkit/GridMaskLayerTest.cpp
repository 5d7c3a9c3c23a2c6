/*
 * Checks MZGridMaskLayer, a layer that dims its area with the mask colour except where the mask
 * rectangle, or the circle drawn from it, is cut out. maskLayer() gives each test a 100x100 layer
 * dimmed with half-transparent black. pixelAt reads back 32-bit values with alpha in the top byte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "editor/toolkit/MZGridMaskLayer.h"
#include "platform/uikit/Animation.h"
#include "tests/editor/toolkit/LayerPixel.h"

namespace {

using toolkit_test::pixelAt;

std::shared_ptr<MZGridMaskLayer> maskLayer() {
  auto layer = std::make_shared<MZGridMaskLayer>();
  layer->setFrame(cg::Rect::make(0, 0, 100, 100));
  layer->setMaskColor(ui::Color::colorWithWhite(0, 0.5));
  return layer;
}

TEST(MZGridMaskLayerTest, DimsOutsideTheRectangleOnlyAndAZeroRectangleDimsNothing) {
  auto layer = maskLayer();
  EXPECT_EQ(layer->fillRule(), ca::FillRule::EvenOdd);
  layer->setMaskRect(cg::Rect::make(20, 20, 40, 40));
  // Alpha 0.5 renders as about 128 in the top byte, with no colour bits.
  std::uint32_t outside = pixelAt(*layer, 5, 5);
  EXPECT_NEAR(outside >> 24, 128, 1) << "half-transparent black outside";
  EXPECT_EQ(outside & 0xFFFFFFu, 0u);
  EXPECT_EQ(pixelAt(*layer, 40, 40), 0u) << "clear inside";
  // Without the animated flag, no opacity fade is added.
  EXPECT_EQ(layer->animationForKey(MZGridMaskLayer::kOpacityAnimationKey), nullptr);

  layer->clearMask();
  EXPECT_EQ(layer->maskRect(), cg::Rect::zero());
  // After clearMask the rectangle is zero and nothing is dimmed anywhere.
  for (double p : {1.0, 40.0, 99.0}) EXPECT_EQ(pixelAt(*layer, p, p), 0u) << p;
}

TEST(MZGridMaskLayerTest, CircleModeClearsACircleOfTheRectanglesWidth) {
  auto layer = maskLayer();
  layer->setCircle(true);
  // Width 60 gives a circle of radius 30 around (50, 50). (50, 25) is 25 away, so it is clear,
  // although it lies above the rectangle's top at 30. Corner (22, 22) is about 39.6 away, so it
  // stays dimmed.
  layer->setMaskRect(cg::Rect::make(20, 30, 60, 40));
  EXPECT_EQ(pixelAt(*layer, 50, 50), 0u) << "centre";
  EXPECT_EQ(pixelAt(*layer, 50, 25), 0u) << "inside the circle, outside the rectangle";
  EXPECT_NE(pixelAt(*layer, 22, 22), 0u) << "rectangle corner outside the circle";
}

TEST(MZGridMaskLayerTest, AnimatedChangesFadeAndReplaceTheRunningFade) {
  auto layer = maskLayer();
  layer->setMaskRect(cg::Rect::make(20, 20, 40, 40), true);
  auto first = layer->animationForKey(MZGridMaskLayer::kOpacityAnimationKey);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->keyPath(), "opacity");
  EXPECT_DOUBLE_EQ(first->duration(), 0.25);
  // A second animated change puts a new 0.25 second opacity fade under the same key and stops the
  // first. A change without animation then removes the fade.
  layer->setMaskRect(cg::Rect::make(10, 10, 40, 40), true);
  auto second = layer->animationForKey(MZGridMaskLayer::kOpacityAnimationKey);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(first->isRunning());
  layer->setMaskRect(cg::Rect::make(10, 10, 40, 40), false);
  EXPECT_EQ(layer->animationForKey(MZGridMaskLayer::kOpacityAnimationKey), nullptr);
}

}  // namespace
