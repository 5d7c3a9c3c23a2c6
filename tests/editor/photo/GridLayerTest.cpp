#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/photo/MZGridLayer.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Animation.h"
#include "tests/editor/toolkit/LayerPixel.h"

namespace {

using namespace std::chrono_literals;

void advanceLayerClock(std::chrono::milliseconds by) {
  ASSERT_TRUE(dispatch::MainLoopDriver::advanceClock(by));
}

using toolkit_test::pixelAt;

std::shared_ptr<MZGridLayer> gridLayer() {
  auto layer = std::make_shared<MZGridLayer>();
  layer->setFrame(cg::Rect::make(0, 0, 120, 100));
  return layer;
}

TEST(MZGridLayerTest, StrokesThirdsAndCornerMarksInTheGridColour) {
  auto layer = gridLayer();
  layer->setShadowOpacity(0);  // the soft shadow would blur the pixel checks
  layer->setGridColor(ui::Color::whiteColor());
  layer->setGridRect(cg::Rect::make(10, 10, 90, 60));
  EXPECT_EQ(layer->strokeColor(), ui::Color::whiteColor());
  EXPECT_EQ(layer->fillColor(), ui::Color::clearColor());
  struct Probe {
    double x, y;
    bool stroked;
  };
  const Probe probes[] = {
      {40, 30, true},   // first vertical third
      {70, 55, true},   // second vertical third
      {55, 30, true},   // first horizontal third
      {25, 38, false},  // inside a cell
      {15, 8, true},    // top-left corner mark, a point outside the rectangle
      {30, 8, false},   // past the mark's arm
      {106, 106, false},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(pixelAt(*layer, p.x, p.y) != 0, p.stroked) << p.x << "," << p.y;
  }
}

TEST(MZGridLayerTest, CompletionRunsOnceAtOnceOrWhenThePathAnimationEnds) {
  auto layer = gridLayer();
  std::vector<bool> heard;
  layer->setGridRect(cg::Rect::make(10, 10, 50, 50), false, [&](bool f) { heard.push_back(f); });
  EXPECT_EQ(heard, std::vector<bool>{true});
  layer->setGridRect(cg::Rect::make(10, 10, 60, 60));
  EXPECT_EQ(heard.size(), 1u);

  heard.clear();
  layer->setGridRect(cg::Rect::make(20, 20, 50, 50), true, [&](bool f) { heard.push_back(f); });
  auto animation = layer->animationForKey(MZGridLayer::kPathAnimationKey);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->keyPath(), "path");
  advanceLayerClock(100ms);
  // A second change without completion carries the pending one to its own end.
  layer->setGridRect(cg::Rect::make(25, 25, 40, 40), true);
  advanceLayerClock(200ms);
  EXPECT_TRUE(heard.empty());
  advanceLayerClock(50ms);
  EXPECT_EQ(heard, std::vector<bool>{true});
  EXPECT_EQ(layer->animationForKey(MZGridLayer::kPathAnimationKey), nullptr);
  advanceLayerClock(1s);
  EXPECT_EQ(heard.size(), 1u);
}

TEST(MZGridLayerTest, ARemovedPathAnimationReportsUnfinished) {
  auto layer = gridLayer();
  std::vector<bool> heard;
  layer->setGridRect(cg::Rect::make(20, 20, 50, 50), true, [&](bool f) { heard.push_back(f); });
  layer->removeAnimationForKey(MZGridLayer::kPathAnimationKey);
  // Told on the next turn of the main loop, as on the device.
  EXPECT_TRUE(heard.empty());
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(heard, std::vector<bool>{false});
  advanceLayerClock(1s);
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
