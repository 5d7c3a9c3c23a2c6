/*
 * Drives `MZGridView` inside a window stage whose driver pumps layout, animation time, taps and
 * drags. It checks the default rectangle and handle frames, how `setGridRect` fits a rectangle to
 * the selected ratio, and when ratio changes reach the delegate. It also checks that only the
 * handles take touches while others fall through to the canvas beneath, and how hiding the mask
 * clears dimming and interaction, including on `MZSafeAreaMaskView`. `GridListener` turns each
 * delegate callback into a string, so call order can be compared directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/photo/MZExtraAspectRatio.h"
#include "editor/photo/MZGridLayer.h"
#include "editor/photo/MZGridView.h"
#include "editor/photo/MZSafeAreaMaskView.h"
#include "editor/photo/QNScaleSizeModel.h"
#include "editor/toolkit/MZGridMaskLayer.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/editor/toolkit/LayerPixel.h"
#include "tests/support/WindowStage.h"

namespace {

using Strings = std::vector<std::string>;

// Uses a tolerance because fitted sizes such as 460 * 16 / 9 are not exact in doubles.
void expectGridRect(const cg::Rect& actual, const cg::Rect& expected) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
  EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
  EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

// A trailing "?" records a begin or end callback that arrived while `isDragging()` was false, so
// the tests also check the drag flag at each edge of a gesture.
struct GridListener : MZGridViewDelegate {
  Strings heard;
  std::vector<cg::Rect> rects;
  void mz_gridViewDidBeginResizing(MZGridView& g) override {
    heard.push_back(g.isDragging() ? "begin" : "begin?");
  }
  void mz_gridViewDidResizing(MZGridView& g) override {
    heard.push_back("resize");
    rects.push_back(g.gridRect());
  }
  void mz_gridViewDidEndResizing(MZGridView& g) override {
    heard.push_back(g.isDragging() ? "end" : "end?");
  }
  void mz_gridViewDidAspectRatio(MZGridView&) override { heard.push_back("ratio"); }
};

// A grid of 300 x 500 at (0, 100) on screen over a view that counts taps.
struct GridStage : omvi::testing::WindowStage {
  // The grid is a 300 x 500 frame at y = 100. The canvas is added first, so it lies beneath the
  // grid and receives touches the grid lets through.
  std::shared_ptr<MZGridView> grid = std::make_shared<MZGridView>(cg::Rect::make(0, 100, 300, 500));
  std::shared_ptr<GridListener> listener = std::make_shared<GridListener>();
  std::shared_ptr<ui::View> canvas = std::make_shared<ui::View>(cg::Rect::make(0, 0, 300, 700));

  // The delegate is set before the first pump, so no callback caused by the initial layout is
  // lost.
  GridStage() {
    add(canvas);
    add(grid);
    grid->setDelegate(listener);
    driver.pump();
  }
  // Maps grid-local points into the coordinates that the driver's taps and drags use.
  cg::Point screen(double x, double y) { return grid->convertPointToView({x, y}, nullptr); }
};

TEST(MZGridViewTest, StartsWithTheDefaultsAndItsEightHandlesOnTheRectangle) {
  GridStage s;
  auto& g = *s.grid;
  // By default the rectangle is inset 20 on every side of the 300 x 500 bounds, giving 260 x 460;
  // this is also the maximum.
  expectGridRect(g.gridRect(), cg::Rect::make(20, 20, 260, 460));
  expectGridRect(g.controlMaxRect(), cg::Rect::make(20, 20, 260, 460));
  EXPECT_EQ(g.controlMinSize(), (cg::Size{80, 80}));
  EXPECT_TRUE(g.showMaskLayer());
  EXPECT_TRUE(g.isUserInteractionEnabled());
  EXPECT_EQ(g.aspectRatio(), 0u);
  ASSERT_EQ(g.handles().size(), 8u);
  g.layoutIfNeeded();
  // The corner handles are 30 x 30 squares centred on the corners (20 - 15 = 5). The edge handles
  // fill the gaps between them, such as the top edge from x = 35 to 265. The order is the four
  // corners, then top, left, bottom and right.
  const cg::Rect expected[] = {cg::Rect::make(5, 5, 30, 30),     cg::Rect::make(265, 5, 30, 30),
                               cg::Rect::make(5, 465, 30, 30),   cg::Rect::make(265, 465, 30, 30),
                               cg::Rect::make(35, 5, 230, 30),   cg::Rect::make(5, 35, 30, 430),
                               cg::Rect::make(35, 465, 230, 30), cg::Rect::make(265, 35, 30, 430)};
  for (std::size_t i = 0; i < 8; ++i) expectGridRect(g.handles()[i]->frame(), expected[i]);
  EXPECT_EQ(g.gridMaskLayer()->maskRect(), g.gridRect());
  EXPECT_EQ(g.gridLayer()->gridRect(), g.gridRect());
}

TEST(MZGridViewTest, SettingTheRectangleFitsItToTheRatioUnderTheHeightCap) {
  GridStage s;
  auto& g = *s.grid;
  g.setAspectRatioHorizontally(true);
  g.setAspectRatioWithoutDelegate(2);  // 1:1
  // At 1:1 the width of 200 is kept and the height grows to 200 around the old centre, so y = 40 -
  // 50 = -10. The rectangle is not pulled back inside the maximum.
  g.setGridRect(cg::Rect::make(40, 40, 200, 100));
  expectGridRect(g.gridRect(), cg::Rect::make(40, -10, 200, 200));
  g.setAspectRatioWithoutDelegate(7);  // 16:9 in landscape
  g.setGridRect(cg::Rect::make(0, 0, 1600, 100));
  // 900 high is more than the cap of 460: 460 high, 817.8 wide, centred on the old width.
  const double w = 460.0 * 16 / 9;
  expectGridRect(g.gridRect(), cg::Rect::make((1600 - w) / 2, (100 - 460) / 2.0, w, 460));
  // Neither the "WithoutDelegate" setter nor `setGridRect` calls the delegate.
  EXPECT_TRUE(s.listener->heard.empty());
  EXPECT_EQ(g.gridMaskLayer()->maskRect(), g.gridRect()) << "the mask follows";
  g.setGridRect(cg::Rect::make(20, 20, 100, 100), false);
  EXPECT_NE(g.gridMaskLayer()->maskRect(), g.gridRect()) << "unless told not to";
}

TEST(MZGridViewTest, SelectingRatiosTellsTheDelegateOnlyWhenTheRectangleIsRefitted) {
  GridStage s;
  auto& g = *s.grid;
  // 2:3 on the width of 260 gives a height of 390, centred at y = 20 + (460 - 390) / 2 = 55.
  g.setAspectRatio(3);  // 2:3 in portrait
  EXPECT_EQ(s.listener->heard, Strings{"ratio"});
  expectGridRect(g.gridRect(), cg::Rect::make(20, 55, 260, 390));
  g.setAspectRatio(3);
  EXPECT_EQ(s.listener->heard, Strings{"ratio"}) << "the same ratio changes nothing";
  cg::Rect before = g.gridRect();
  // "Original" with no control size yields 0 x 0, so the rectangle is kept and no "ratio" callback
  // follows. Free selection is likewise silent.
  g.setAspectRatio(1);  // "Original" without a control size
  EXPECT_EQ(g.aspectRatio(), 1u);
  EXPECT_EQ(g.gridRect(), before);
  EXPECT_EQ(s.listener->heard, Strings{"ratio"});
  g.setAspectRatio(0);
  EXPECT_EQ(s.listener->heard, Strings{"ratio"}) << "free tells nobody";

  // Crop to size: a one-entry list, index 1 stored as 101, its title alone.
  auto model = std::make_shared<QNScaleSizeModel>();
  model->qn_aspectWidth = QNScaleSizeModel::aspectWidth(600, 400);
  model->qn_aspectHeight = QNScaleSizeModel::aspectHeight(600, 400);
  MZGridView::ExtraAspectRatioList list{model};
  g.setExtraAspectRatioList(&list);
  // With an extra list, index 1 is stored as 101 and only the list's titles are offered. The
  // `true` argument animates the refit, and the callback waits for the path animation, which 0.3
  // seconds of advance finishes.
  g.setAspectRatio(1, true);
  EXPECT_EQ(g.aspectRatio(), 101u);
  EXPECT_EQ(g.aspectRatioDescs(), Strings{"3x2"});
  EXPECT_EQ(s.listener->heard.size(), 1u) << "an animated change tells when its path has moved";
  s.driver.advance(0.3);
  EXPECT_EQ(s.listener->heard.size(), 2u);
  EXPECT_NEAR(g.gridRect().width() / g.gridRect().height(), 1.5, 1e-9);
  // The titles are kept once built, also when the list changes.
  MZGridView::ExtraAspectRatioList other{
      MZExtraAspectRatio::extraAspectRatioWithWidth(16, 9, false)};
  // Titles are cached. A new list is only picked up when the orientation changes, which rebuilds
  // them. Setting the list to null brings back the landscape presets, where index 2 is "3x2".
  g.setExtraAspectRatioList(&other);
  EXPECT_EQ(g.aspectRatioDescs(), Strings{"3x2"});
  g.setAspectRatioHorizontally(true);
  EXPECT_EQ(g.aspectRatioDescs(), Strings{"16x9"});
  g.setExtraAspectRatioList(nullptr);
  EXPECT_EQ(g.aspectRatioDescs().front(), "Original");
  EXPECT_EQ(g.aspectRatioDescs()[2], "3x2");
  g.setAngle(90);
  EXPECT_EQ(g.aspectRatioDescs()[2], "3x2") << "titles do not turn";
  g.setAspectRatioWithoutDelegate(3);
  EXPECT_EQ(g.aspectRatioSize(), (cg::Size{2, 3})) << "sizes do";
}

TEST(MZGridViewTest, DraggingAHandleResizesAndTouchesElsewherePassThrough) {
  GridStage s;
  auto& g = *s.grid;
  int canvasTaps = 0;
  s.canvas->addGestureRecognizer(
      std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++canvasTaps; }));
  // The centre of the grid is not a handle, so the tap falls through to the canvas.
  s.driver.tapAt(s.screen(150, 250));
  EXPECT_EQ(canvasTaps, 1) << "inside the grid, away from the handles";
  EXPECT_TRUE(s.listener->heard.empty());

  // A locked 3:2 landscape ratio; the bottom-right corner dragged up and left.
  g.setAspectRatioHorizontally(true);
  g.setAspectRatioWithoutDelegate(3);
  // A locked 3:2 rectangle of 240 x 160. Its bottom-right corner sits at grid point (260, 180),
  // which is where the drag starts.
  g.setGridRect(cg::Rect::make(20, 20, 240, 160));
  g.layoutIfNeeded();
  cg::Point corner = s.screen(260, 180);
  s.driver.drag({corner, {corner.x - 30, corner.y - 10}, {corner.x - 60, corner.y - 20}}, 0.3);
  ASSERT_GE(s.listener->heard.size(), 3u);
  EXPECT_EQ(s.listener->heard.front(), "begin");
  EXPECT_EQ(s.listener->heard.back(), "end");
  EXPECT_FALSE(g.isDragging());
  cg::Rect r = g.gridRect();
  EXPECT_NEAR(r.width() / r.height(), 1.5, 1e-9);
  EXPECT_LT(r.width(), 240);
  EXPECT_NEAR(r.origin.x, 20, 1e-9) << "the opposite corner stays";
  EXPECT_NEAR(r.origin.y, 20, 1e-9);
  EXPECT_EQ(g.gridLayer()->gridRect(), r) << "the lines follow";
  // Every handle must take touches again once the drag has ended.
  for (const auto& handle : g.handles()) EXPECT_TRUE(handle->isUserInteractionEnabled());

  // A touch that lands on one handle without dragging leaves the others usable.
  g.layoutIfNeeded();
  // A plain tap on the top-left handle comes first, so that the following left-edge drag shows the
  // tap left no handle unusable.
  s.driver.tapAt(s.screen(r.minX(), r.minY()));
  cg::Point left = s.screen(r.minX(), r.midY());
  s.listener->heard.clear();
  s.driver.drag({left, {left.x + 20, left.y}, {left.x + 40, left.y}}, 0.3);
  EXPECT_FALSE(s.listener->heard.empty());
}

TEST(MZGridViewTest, HidingTheMaskClearsTheDimmingAndTheTouches) {
  GridStage s;
  auto& g = *s.grid;
  // After the mask settles, the point (5, 5), outside the 20-point inset, is dimmed.
  s.driver.advance(0.3);
  EXPECT_NE(toolkit_test::pixelAt(*g.layer(), 5, 5), 0u);
  // Hiding the mask zeroes its rectangle and stops the grid from taking any touch.
  g.setShowMaskLayer(false);
  EXPECT_FALSE(g.isUserInteractionEnabled());
  EXPECT_EQ(g.gridMaskLayer()->maskRect(), cg::Rect::zero());
  s.driver.advance(0.3);
  // Nothing is dimmed; the thirds lines are still drawn.
  EXPECT_EQ(toolkit_test::pixelAt(*g.gridMaskLayer(), 5, 5), 0u);
  g.setShowMaskLayer(true);
  EXPECT_EQ(g.gridMaskLayer()->maskRect(), g.gridRect());

  // A safe-area mask keeps its rectangle at zero until it is shown. It leaves its own interaction
  // as it was. Once shown, it dims outside the rectangle, at (5, 5), and not inside it, at (30,
  // 30).
  auto safe = std::make_shared<MZSafeAreaMaskView>(cg::Rect::make(0, 0, 100, 100));
  safe->setMaskRect(cg::Rect::make(10, 10, 50, 50));
  EXPECT_EQ(safe->gridMaskLayer()->maskRect(), cg::Rect::zero()) << "hidden until shown";
  safe->setShowMaskLayer(true);
  EXPECT_EQ(safe->gridMaskLayer()->maskRect(), cg::Rect::make(10, 10, 50, 50));
  EXPECT_TRUE(safe->isUserInteractionEnabled()) << "left to its owner";
  s.driver.advance(0.3);
  EXPECT_NE(toolkit_test::pixelAt(*safe->layer(), 5, 5), 0u);
  EXPECT_EQ(toolkit_test::pixelAt(*safe->layer(), 30, 30), 0u);
}

}  // namespace
