/*
 * These tests drive a drawing view through simulated touches on a window stage. They check the
 * strokes it records, the order of their layers, its serialised data, undo, and rebuilding from
 * data. DrawStage registers the brush classes and renews the brush cache before adding the view
 * with a paint brush. It counts calls to the began and ended blocks so tests can tell when a
 * stroke starts and stops. Pixels are read from the view's layer to compare a view with one
 * rebuilt from its data. Some tests use the brushes and geometry helpers directly, without a view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/MZBrush.h"
#include "editor/toolkit/MZBrushCache.h"
#include "editor/toolkit/MZDrawView.h"
#include "editor/toolkit/MZMosaicBrush.h"
#include "editor/toolkit/MZPaintBrush.h"
#include "editor/toolkit/Registration.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/editor/toolkit/LayerPixel.h"
#include "tests/support/WindowStage.h"

namespace {

// This is the pixel expected where a stroke of the default red paint brush lies.
constexpr std::uint32_t kInkRed = 0xFFFF0000;

// A draw view of 200 x 200 at the top-left of the screen, counting its blocks.
struct DrawStage : omvi::testing::WindowStage {
  // The frame starts at the screen origin, so driver touch points and the view's points coincide.
  std::shared_ptr<MZDrawView> view = std::make_shared<MZDrawView>(cg::Rect::make(0, 0, 200, 200));
  int began = 0;
  int ended = 0;

  DrawStage() {
    editor_toolkit::registerBrushClasses();
    // The shared cache is renewed in every stage, so values forced by an earlier test, such as the
    // mosaic colour, do not carry over.
    MZBrushCache::renew();
    add(view);
    view->setBrush(std::make_shared<MZPaintBrush>());
    view->setDrawBegan([this] { ++began; });
    view->setDrawEnded([this] { ++ended; });
    driver.pump();
  }
  // The drag goes through three points at height y, from x0 to x1 by way of their midpoint; with
  // the defaults, x = 100 lies on the stroke. An ASSERT failure here only returns from this
  // helper, not from the test.
  void stroke(double y, double x0 = 20, double x1 = 180) {
    ASSERT_TRUE(driver.drag({{x0, y}, {(x0 + x1) / 2, y}, {x1, y}}, 0.3));
  }
};

// The levels of the stroke layers from the bottom up.
std::vector<long> levelsBottomUp(const MZDrawView& view) {
  std::vector<long> levels;
  // sublayers() runs from the bottom up, so index 0 is the layer drawn underneath.
  for (const auto& layer : view.layer()->sublayers()) levels.push_back(mz_level(*layer));
  return levels;
}

std::shared_ptr<ui::Image> solidImage(int width, int height, const ui::Color& color) {
  auto context = cg::Context::createBitmap(width, height);
  context->setFillColor(color);
  context->fillRect(cg::Rect::make(0, 0, width, height));
  return ui::Image::imageWithCGImage(context->makeImage());
}

TEST(DrawViewTest, ATapDrawsNothingAndADragRecordsOneStrokeStartingAtItsFirstMovement) {
  DrawStage s;
  ASSERT_TRUE(s.driver.tapAt({50, 50}));
  EXPECT_EQ(s.view->layerArray().size(), 0u);
  EXPECT_EQ(s.view->count(), 0u);
  EXPECT_EQ(s.began + s.ended, 0);
  EXPECT_FALSE(s.view->data().has_value());

  // Touching down alone does not start a stroke. The first movement does, and began fires only
  // once. The recorded points still begin at the touch-down point (40, 40).
  auto ids = s.driver.touchDown({{40, 40}});
  EXPECT_FALSE(s.view->isDrawing());
  EXPECT_EQ(s.began, 0);
  s.driver.touchMove({{ids[0], {60, 40}}});
  EXPECT_TRUE(s.view->isDrawing());
  EXPECT_EQ(s.began, 1);
  s.driver.touchMove({{ids[0], {80, 40}}});
  EXPECT_EQ(s.began, 1);
  s.driver.touchUp(ids);
  EXPECT_FALSE(s.view->isDrawing());
  EXPECT_EQ(s.ended, 1);
  EXPECT_EQ(s.view->count(), 1u);
  EXPECT_TRUE(s.view->canUndo());
  const auto& track = s.view->brushData().front();
  EXPECT_EQ(*track.get<std::string>(kMZBrushClassName), "MZPaintBrush");
  EXPECT_EQ(*track.get<omvi::editor::EditDictionary::Strings>(kMZBrushAllPoints),
            (omvi::editor::EditDictionary::Strings{"{40, 40}", "{60, 40}", "{80, 40}"}));
  EXPECT_EQ(*track.get<ui::Color>(kMZPaintBrushLineColor), ui::Color::redColor());
  // The default paint brush records a width of 5 and red, and it writes no bundle key.
  EXPECT_EQ(track.number(kMZBrushLineWidth), 5);
  EXPECT_FALSE(track.contains(kMZBrushBundle));
}

TEST(DrawViewTest, ASecondFingerDuringAStrokeStartsNothing) {
  DrawStage s;
  auto first = s.driver.touchDown({{40, 40}});
  s.driver.touchMove({{first[0], {60, 40}}});
  // A second finger arriving mid-stroke is ignored: still one stroke, one layer and one began.
  auto second = s.driver.touchDown({{100, 100}});
  s.driver.touchMove({{second[0], {120, 120}}});
  s.driver.touchUp(second);
  s.driver.touchUp(first);
  EXPECT_EQ(s.view->layerArray().size(), 1u);
  EXPECT_EQ(s.view->count(), 1u);
  EXPECT_EQ(s.began, 1);
  // Two fingers landing together draw nothing at all.
  auto both = s.driver.touchDown({{30, 150}, {90, 150}});
  s.driver.touchMove({{both[0], {50, 160}}, {both[1], {110, 160}}});
  s.driver.touchUp(both);
  EXPECT_EQ(s.view->count(), 1u);
}

TEST(DrawViewTest, HigherLevelsLieBeneathAndLaterStrokesOfALevelOnTop) {
  DrawStage s;
  // A blue colour is forced under the mosaic image-colour key, so the mosaic strokes here have a
  // colour without any brush image being loaded.
  MZBrushCache::share()->setForceObject(ui::Color::blueColor(), kMZMosaicBrushImageColor);
  auto paint = std::make_shared<MZPaintBrush>();
  auto mosaic = std::make_shared<MZMosaicBrush>();
  s.view->setBrush(mosaic);
  s.stroke(20);
  s.view->setBrush(paint);
  s.stroke(40);
  s.stroke(60);
  s.view->setBrush(mosaic);
  s.stroke(80);
  // Mosaic strokes carry level 5 and paint strokes level 0, so the mosaic layers sit at the bottom
  // even though one mosaic stroke came last.
  EXPECT_EQ(levelsBottomUp(*s.view), (std::vector<long>{5, 5, 0, 0}));
  // The second mosaic stroke lies above the first, the paint strokes keep their order on top.
  const auto& layers = s.view->layerArray();
  const auto& sub = s.view->layer()->sublayers();
  EXPECT_EQ(sub[0], layers[0]);
  EXPECT_EQ(sub[1], layers[3]);
  EXPECT_EQ(sub[2], layers[1]);
  EXPECT_EQ(sub[3], layers[2]);
  // Where paint crosses mosaic, paint shows.
  s.view->setBrush(paint);
  // The vertical paint stroke at x = 100 crosses the mosaic stroke at y = 80. A red pixel there
  // shows paint lies above mosaic.
  ASSERT_TRUE(s.driver.drag({{100, 10}, {100, 50}, {100, 90}}, 0.3));
  EXPECT_EQ(toolkit_test::pixelAt(*s.view->layer(), 100, 80), kInkRed);
}

TEST(DrawViewTest, UndoTakesTheLastStrokeAndDataRebuildsTheSamePixels) {
  DrawStage s;
  s.view->undo();  // nothing to undo: nothing happens
  EXPECT_EQ(s.view->count(), 0u);
  s.stroke(50);
  // With no brush set, a drag records nothing, so the count after three drags is 2.
  s.view->setBrush(nullptr);
  s.stroke(100);  // no brush: no stroke
  s.view->setBrush(std::make_shared<MZPaintBrush>());
  std::static_pointer_cast<MZPaintBrush>(s.view->brush())->setLineColor(ui::Color::blueColor());
  s.view->brush()->setLineWidth(12);
  s.stroke(150);
  ASSERT_EQ(s.view->count(), 2u);

  auto data = s.view->data();
  ASSERT_TRUE(data.has_value());
  auto copy = std::make_shared<MZDrawView>(cg::Rect::make(0, 0, 200, 200));
  copy->setData(data);
  EXPECT_EQ(copy->count(), 2u);
  EXPECT_EQ(copy->data(), data);
  // The sample rows 148 and 155 lie near the edges of the 12-wide blue stroke centred on y = 150,
  // so the rebuilt view must match line width as well as position.
  for (double y : {50.0, 100.0, 148.0, 150.0, 155.0}) {
    for (double x : {25.0, 60.0, 100.0, 140.0, 170.0}) {
      EXPECT_EQ(toolkit_test::pixelAt(*copy->layer(), x, y),
                toolkit_test::pixelAt(*s.view->layer(), x, y))
          << x << "," << y;
    }
  }
  EXPECT_EQ(toolkit_test::pixelAt(*s.view->layer(), 100, 50), kInkRed);

  s.view->undo();
  EXPECT_EQ(s.view->count(), 1u);
  EXPECT_EQ(toolkit_test::pixelAt(*s.view->layer(), 100, 150), 0u);
  EXPECT_EQ(toolkit_test::pixelAt(*s.view->layer(), 100, 50), kInkRed);
  s.view->undo();
  EXPECT_FALSE(s.view->canUndo());
  // Once the last stroke is undone, data() has no value at all rather than an empty list.
  EXPECT_FALSE(s.view->data().has_value());
  EXPECT_EQ(toolkit_test::pixelAt(*s.view->layer(), 100, 50), 0u);
}

TEST(DrawViewTest, TracksNamingNoBrushBuildNothingButAreKeptAndUndoStaysPaired) {
  DrawStage s;
  s.stroke(50);
  omvi::editor::EditDictionary good = s.view->brushData().front();
  omvi::editor::EditDictionary::List tracks;
  // None of these names gives a concrete brush, so each track builds no layer. They are still
  // stored in the data.
  for (const char* name : {"MZBrush", "NoSuchBrush", "MZDrawView", "NSObject"}) {
    omvi::editor::EditDictionary track = good;
    track.set(kMZBrushClassName, std::string(name));
    EXPECT_EQ(MZBrush::drawLayerWithTrackDict(track), nullptr) << name;
    tracks.push_back(track);
  }
  omvi::editor::EditDictionary moved = good;
  moved.set(kMZBrushAllPoints,
            omvi::editor::EditDictionary::Strings{"{20, 150}", "{100, 150}", "{180, 150}"});
  tracks.push_back(moved);
  omvi::editor::EditDictionary data;
  data.set(kMZDrawViewData, tracks);

  auto view = std::make_shared<MZDrawView>(cg::Rect::make(0, 0, 200, 200));
  view->setData(data);
  // All five tracks are counted and round-trip unchanged through data(), yet only the moved track
  // produced a sublayer.
  EXPECT_EQ(view->count(), 5u);
  EXPECT_EQ(view->layer()->sublayers().size(), 1u);
  EXPECT_EQ(view->data(), data);
  EXPECT_EQ(toolkit_test::pixelAt(*view->layer(), 100, 150), kInkRed);
  // Undo removes the last track, the one with a layer. Its pixel clears and the count falls to 4,
  // so the tracks without layers do not shift which layer undo removes.
  view->undo();  // the stroke that showed
  EXPECT_EQ(toolkit_test::pixelAt(*view->layer(), 100, 150), 0u);
  EXPECT_EQ(view->count(), 4u);
}

TEST(DrawViewTest, ThePlainBrushDrawsNothingAndSaysSo) {
  // Failures are counted from their number before the call, so assertions recorded by earlier
  // tests do not matter.
  auto before = ns::AssertionHandler::currentHandler().failures().size();
  MZBrush brush;
  EXPECT_EQ(brush.createDrawLayerWithPoint({1, 2}), nullptr);
  auto failures = ns::AssertionHandler::currentHandler().failures();
  ASSERT_EQ(failures.size(), before + 1);
  EXPECT_EQ(failures.back().description, "Use subclasses of MZBrush.");
  // A paint brush with no point yet reports an infinite x as its current point.
  EXPECT_TRUE(std::isinf(MZPaintBrush().currentPoint().x));
}

TEST(DrawViewTest, APaintStrokeOfTwoPointsEndsAtTheirMidpoint) {
  MZPaintBrush brush;
  auto layer = std::dynamic_pointer_cast<ca::ShapeLayer>(brush.createDrawLayerWithPoint({10, 10}));
  ASSERT_TRUE(layer);
  brush.addPoint({30, 50});
  // After the second point, the path ends at the midpoint of the two points: ((10+30)/2,
  // (10+50)/2) = (20, 30).
  EXPECT_EQ(layer->path()->currentPoint(), (cg::Point{20, 30}));
  EXPECT_EQ(brush.previousPoint(), (cg::Point{10, 10}));
  // Without a colour nothing starts and nothing is recorded.
  brush.setLineColor(std::nullopt);
  // With no line colour, no layer is created and no tracks are recorded.
  EXPECT_EQ(brush.createDrawLayerWithPoint({5, 5}), nullptr);
  EXPECT_FALSE(brush.allTracks().has_value());
}

TEST(DrawViewTest, GeometryTables) {
  struct AngleCase {
    cg::Point to;
    double degrees;
  };
  for (const AngleCase& c : std::vector<AngleCase>{{{0, 10}, 0},
                                                   {{10, 0}, 90},
                                                   {{0, -10}, 180},
                                                   {{-10, 0}, 270},
                                                   {{10, 10}, 45},
                                                   {{-10, 10}, 315},
                                                   {{0, 0}, 0}}) {
    // Angles are measured from the +y direction towards +x: (10, 0) gives 90, (-10, 10) gives 315,
    // and equal points give 0.
    EXPECT_NEAR(MZAngle({0, 0}, c.to), c.degrees, 1e-9) << c.to.x << "," << c.to.y;
  }
  double inf = INFINITY;
  // An infinite coordinate makes the angle and distance 0 and the midpoint the origin, instead of
  // propagating infinity.
  EXPECT_EQ(MZAngle({inf, 0}, {1, 1}), 0);
  EXPECT_EQ(MZDistance({0, 0}, {inf, 1}), 0);
  EXPECT_EQ(MZMidpoint({2, 4}, {inf, 1}), (cg::Point{0, 0}));
  EXPECT_EQ(MZMidpoint({2, 4}, {4, 8}), (cg::Point{3, 6}));
  EXPECT_EQ(MZDistance({0, 0}, {3, 4}), 5);

  for (cg::Point p : {cg::Point{0.1, -2.5}, cg::Point{1.0 / 3, 1e-7}, cg::Point{12345.678, 0}}) {
    // Point strings round-trip exactly, even for 1/3 and 1e-7. The format is "{x, y}", and text
    // without braces or with a non-number is rejected.
    EXPECT_EQ(omvi::editor::PointFromString(omvi::editor::StringFromPoint(p)), p);
  }
  EXPECT_EQ(omvi::editor::StringFromPoint({1.5, -2}), "{1.5, -2}");
  EXPECT_FALSE(omvi::editor::PointFromString("1, 2").has_value());
  EXPECT_FALSE(omvi::editor::PointFromString("{a, 2}").has_value());
}

TEST(DrawViewTest, MosaicStrokesComeBackFromDataAfterAMemoryWarning) {
  DrawStage s;
  auto photo = solidImage(40, 30, ui::Color::colorWithRed(0, 0, 1, 1));
  bool loaded = false;
  MZMosaicBrush::loadBrushImage(photo, 15, {200, 150}, true, [&](bool ok) { loaded = ok; });
  // The brush image loads asynchronously, so the main loop is pumped until the callback reports
  // success.
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return loaded; }));
  s.view->setBrush(std::make_shared<MZMosaicBrush>());
  s.stroke(50);
  ASSERT_EQ(s.view->count(), 1u);
  EXPECT_EQ(toolkit_test::pixelAt(*s.view->layer(), 100, 50), 0xFF0000FFu);
  auto data = s.view->data();

  ui::Application::sharedApplication()->receiveMemoryWarning();
  // The memory warning empties the mosaic brush cache, so the next mosaic drag records nothing.
  EXPECT_FALSE(MZMosaicBrush::mosaicBrushCache());
  s.stroke(100);  // no pattern: nothing is drawn
  EXPECT_EQ(s.view->count(), 1u);

  auto reopened = std::make_shared<MZDrawView>(cg::Rect::make(0, 0, 200, 200));
  // Rebuilding from saved data restores the mosaic cache. After that, the original view can draw
  // mosaic strokes again.
  reopened->setData(data);
  EXPECT_TRUE(MZMosaicBrush::mosaicBrushCache());
  EXPECT_EQ(toolkit_test::pixelAt(*reopened->layer(), 100, 50), 0xFF0000FFu);
  s.stroke(100);
  EXPECT_EQ(s.view->count(), 2u);
}

}  // namespace
