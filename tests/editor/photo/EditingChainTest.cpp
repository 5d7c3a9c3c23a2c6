// The editing calls travelling from the outer canvas down to the layers, and the zooming view
// that holds the layers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editor/photo/MZClippingView.h"
#include "editor/photo/MZZoomingView.h"
#include "editor/photo/Registration.h"
#include "editor/toolkit/MZBlurryBrush.h"
#include "editor/toolkit/MZBrushCache.h"
#include "editor/toolkit/MZChalkBrush.h"
#include "editor/toolkit/MZContext.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZDrawView.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZEraserBrush.h"
#include "editor/toolkit/MZFluorescentBrush.h"
#include "editor/toolkit/MZHighlightBrush.h"
#include "editor/toolkit/MZMosaicBrush.h"
#include "editor/toolkit/MZMovingView.h"
#include "editor/toolkit/MZPaintBrush.h"
#include "editor/toolkit/MZSmearBrush.h"
#include "editor/toolkit/MZStampBrush.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZStickerView.h"
#include "editor/toolkit/MZTipsGuideManager.h"
#include "editor/toolkit/Registration.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/ManualTime.h"

namespace {

namespace E = UIView_MZEditingProtocol;

// A solid-colour picture of the given pixel size, used as photo content and as frames.
std::shared_ptr<ui::Image> picture(int w, int h, std::uint32_t argb = 0xFFC86432u) {
  return ui::Image::imageWithCGImage(graphics_test::solidImage(w, h, argb));
}

// A sticker item carrying a solid picture, for anything that must create a sticker.
std::shared_ptr<MZStickerItem> imageItem(int w, int h) {
  auto item = std::make_shared<MZStickerItem>();
  item->setImage(picture(w, h, 0xFFFF0000u));
  return item;
}

// The photo editor's chain: a plain outer canvas whose executor is a clipping view, whose
// executor is its zooming view, all on screen.
struct Chain {
  // Window and canvas share 375 by 812; the clipping view spans window y 100 to 600, so drags at y
  // 300 and 400 land on the photo.
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(cg::Rect::make(0, 0, 375, 812));
  std::shared_ptr<ui::View> canvas = std::make_shared<ui::View>(cg::Rect::make(0, 0, 375, 812));
  std::shared_ptr<MZClippingView> clipping =
      MZClippingView::create(cg::Rect::make(0, 100, 375, 500));
  std::shared_ptr<MZZoomingView> zooming;
  ui::Driver driver;
  // Class registration and the brush cache renewal come first, before any editor view does its
  // work. The canvas's executor is bound to the clipping view before the zooming view is read. The
  // picture matches the clipping frame's 375 by 500.
  Chain() {
    ui::registerClasses();
    editor_toolkit::registerClasses();
    editor_photo::registerClasses();
    editor_toolkit::registerBrushClasses();
    MZBrushCache::renew();
    MZTipsGuideManager::manager()->setEnable(false);
    window->addSubview(canvas);
    canvas->addSubview(clipping);
    window->makeKeyAndVisible();
    // This binding makes editing calls on the plain canvas pass to the clipping view, which passes
    // them on to its zooming view.
    E::setMz_protocolxecutor(*canvas, clipping);
    zooming = clipping->zoomingView();
    clipping->setImage(picture(375, 500));
  }
};

// Records each delegate callback as a string in arrival order, so a test can compare the whole
// sequence at once.
struct ChainHeard : MZPhotoEditDelegate {
  std::vector<std::string> events;
  void mz_photoEditDrawBegan() override { events.push_back("drawBegan"); }
  void mz_photoEditDrawEnded() override { events.push_back("drawEnded"); }
  // The flag reports whether the tapped sticker was already active before the tap.
  void mz_photoEditStickerDidSelectViewIsActive(bool wasActive) override {
    events.push_back(wasActive ? "tap:active" : "tap:inactive");
  }
  void mz_photoEditStickerMovingBegan() override { events.push_back("movingBegan"); }
  void mz_photoEditStickerMovingEnded() override { events.push_back("movingEnded"); }
  void mz_photoEditSplashBegan() override { events.push_back("splashBegan"); }
  void mz_photoEditSplashEnded() override { events.push_back("splashEnded"); }
};

TEST(EditingChainTest, CallsOnTheOuterCanvasReachTheLayersOfTheZoomingView) {
  Chain c;
  auto sticker = c.zooming->stickerView();
  auto display = c.zooming->imageView();
  ASSERT_TRUE(sticker && display);
  // The holder reached from the canvas is the zooming view at the end of the chain, not the
  // clipping view in the middle.
  EXPECT_EQ(&E::protocolHolder(*c.canvas), c.zooming.get());

  // Created through the canvas, the sticker must appear on the zooming view's sticker layer.
  E::createSticker(*c.canvas, imageItem(60, 40));
  ASSERT_EQ(sticker->count(), 1u)
      << "createSticker: ends as createStickerItem: on the sticker layer";
  auto item = sticker->movingViews()[0]->item();
  // The sticker just created is the selected one.
  EXPECT_EQ(E::getSelectSticker(*c.canvas), item);
  auto other = imageItem(30, 30);
  E::changeSelectSticker(*c.canvas, other);
  EXPECT_EQ(sticker->getSelectStickerItem(), other);

  // One forwarded property: its setter and getter, plus a lambda reading the same value straight
  // from the layer. filterType is wrapped to convert between long and double, so one loop covers
  // all rows.
  struct Row {
    const char* name;
    std::function<void(ui::View&, double)> set;
    std::function<double(ui::View&)> get;
    std::function<double()> layer;
  };
  const std::vector<Row> rows = {
      {"screenScale", E::setScreenScale, E::screenScale, [&] { return sticker->screenScale(); }},
      {"stickerMinScale", E::setStickerMinScale, E::stickerMinScale,
       [&] { return sticker->minScale(); }},
      {"stickerMaxScale", E::setStickerMaxScale, E::stickerMaxScale,
       [&] { return sticker->maxScale(); }},
      {"filterType", [](ui::View& v, double t) { E::changeFilterType(v, static_cast<long>(t)); },
       [](ui::View& v) { return static_cast<double>(E::getFilterType(v)); },
       [&] { return static_cast<double>(display->type()); }},
  };
  // Each row writes 3 on the canvas, then reads it on the layer, back through the canvas, and
  // through the clipping view in the middle.
  for (const Row& row : rows) {
    row.set(*c.canvas, 3);
    EXPECT_EQ(row.layer(), 3) << row.name << " reaches the layer";
    EXPECT_EQ(row.get(*c.canvas), 3) << row.name << " reads the layer";
    EXPECT_EQ(row.get(*c.clipping), 3) << row.name << " from the middle link";
  }

  E::activeSelectStickerView(*c.canvas);
  // The active sticker is held as a class-level value on MZMovingView, so it is checked there.
  EXPECT_TRUE(MZMovingView::activeEmoticonView());
  E::stickerDeactivated(*c.canvas);
  EXPECT_FALSE(MZMovingView::activeEmoticonView());
  E::removeSelectStickerView(*c.canvas);
  EXPECT_EQ(sticker->count(), 0u);
  // stickerEnable through the chain answers the layer's own isEnable.
  EXPECT_EQ(E::stickerEnable(*c.canvas), sticker->isEnable());
}

// A view with no executor ignores setters and answers 0, false or null; the canvas only gets the
// photoEditEnable toggles.
TEST(EditingChainTest, UnboundLayersIgnoreTheCalls) {
  Chain c;
  // A view with nothing bound, and the zooming view's own missing layers.
  auto lone = std::make_shared<ui::View>(cg::Rect::make(0, 0, 10, 10));
  for (ui::View* v : {lone.get(), c.canvas.get()}) {
    if (v == lone.get()) {
      E::createSticker(*v, imageItem(10, 10));
      E::changeFilterType(*v, 4);
      E::setScreenScale(*v, 2);
      // The filter type of 4 set above did not stick, so the getter answers 0.
      EXPECT_EQ(E::getFilterType(*v), 0);
      EXPECT_EQ(E::screenScale(*v), 0);
      EXPECT_FALSE(E::getSelectSticker(*v));
      EXPECT_FALSE(E::getFilterImage(*v));
      EXPECT_FALSE(E::stickerEnable(*v));
    }
    if (v == lone.get()) {
      E::setSplashEnable(*v, true);
      E::setDrawEnable(*v, true);
      E::setSplashStateType(*v, 1);
      E::drawUndo(*v);
      EXPECT_FALSE(E::splashEnable(*v) || E::drawEnable(*v) || E::drawCanUndo(*v))
          << "no layer bound";
      EXPECT_EQ(E::splashStateType(*v), 0u);
    }
    // On the lone view both calls must do nothing; on the canvas they turn editing off and back
    // on.
    E::photoEditEnable(*v, false);
    E::photoEditEnable(*v, true);
  }
  // The sticker created on the lone view never reached the chain's sticker layer.
  EXPECT_EQ(c.zooming->stickerView()->count(), 0u);
}

TEST(EditingChainTest, TurningEditingOffTwiceThenOnRestoresTheTouchStatesOfBefore) {
  Chain c;
  // Plain views bound as the draw and splash layers, so their touch flags can be set and read
  // directly.
  auto draw = std::make_shared<ui::View>(c.zooming->bounds());
  auto splash = std::make_shared<ui::View>(c.zooming->bounds());
  c.zooming->addSubview(draw);
  c.zooming->addSubview(splash);
  E::setMz_drawView(*c.zooming, draw);
  E::setMz_splashView(*c.zooming, splash);
  auto sticker = c.zooming->stickerView();
  struct Case {
    bool draw, splash, sticker;
  };
  // Mixed, one-only and all-off flag sets, so each flag's restore is checked in both directions.
  for (Case k : {Case{true, false, true}, Case{false, true, false}, Case{false, false, false}}) {
    draw->setUserInteractionEnabled(k.draw);
    splash->setUserInteractionEnabled(k.splash);
    sticker->setUserInteractionEnabled(k.sticker);
    // Turning editing off switches touch off on all three layers, whatever they were.
    E::photoEditEnable(*c.canvas, false);
    EXPECT_FALSE(draw->isUserInteractionEnabled() || splash->isUserInteractionEnabled() ||
                 sticker->isUserInteractionEnabled());
    // The second NO must not save the all-off state over the first.
    E::photoEditEnable(*c.canvas, false);
    // Turning editing back on restores the flags saved at the first off, not the all-off state.
    E::photoEditEnable(*c.canvas, true);
    EXPECT_EQ(draw->isUserInteractionEnabled(), k.draw);
    EXPECT_EQ(splash->isUserInteractionEnabled(), k.splash);
    EXPECT_EQ(sticker->isUserInteractionEnabled(), k.sticker);
    // drawEnable and splashEnable through the chain answer the layers' touch flags.
    EXPECT_EQ(E::drawEnable(*c.canvas), k.draw);
    EXPECT_EQ(E::splashEnable(*c.canvas), k.splash);
  }
}

TEST(EditingChainTest, StoredWidthsAndColourLiveOnTheViewThatHoldsTheLayers) {
  Chain c;
  // 0.1 is kept at single precision, so it reads back as 0.1f widened to double, not as the double
  // 0.1.
  E::setMz_drawLineWidth(*c.zooming, 0.1);
  EXPECT_EQ(E::mz_drawLineWidth(*c.zooming), static_cast<double>(0.1f))
      << "read back at single precision";
  E::setMz_drawLineColor(*c.zooming, ui::Color::whiteColor());
  EXPECT_EQ(E::mz_drawLineColor(*c.zooming), ui::Color::whiteColor());
  // Before any value is stored, editing reads as enabled.
  EXPECT_TRUE(E::mz_editEnable(*c.zooming)) << "YES until set";
  // Clearing the executor drops the stored colour and the sticker-layer binding on this view.
  E::clearProtocolxecutor(*c.zooming);
  EXPECT_FALSE(E::mz_drawLineColor(*c.zooming));
  EXPECT_FALSE(E::mz_stickerView(*c.zooming));
}

TEST(EditingChainTest, StickerDeactivatedReachesTheActiveStickerOfAnotherCanvas) {
  Chain c;
  // A sticker layer outside the chain; the active sticker is class-level, so deactivating through
  // the canvas clears this one too.
  auto elsewhere = std::make_shared<MZStickerView>(cg::Rect::make(0, 0, 375, 812));
  c.window->addSubview(elsewhere);
  elsewhere->createStickerItem(imageItem(40, 40));
  elsewhere->activeSelectStickerView();
  ASSERT_TRUE(MZMovingView::activeEmoticonView());
  E::stickerDeactivated(*c.canvas);
  EXPECT_FALSE(MZMovingView::activeEmoticonView());
}

TEST(EditingChainTest, TheEditDelegateHearsStickerGesturesUntilItIsTakenAway) {
  Chain c;
  auto heard = std::make_shared<ChainHeard>();
  E::setEditDelegate(*c.canvas, heard);
  EXPECT_EQ(E::editDelegate(*c.canvas), heard);
  // The sticker is deactivated after creation, so the first tap finds it inactive and the second
  // finds it active.
  E::createSticker(*c.canvas, imageItem(80, 80));
  auto moving = c.zooming->stickerView()->movingViews()[0];
  E::stickerDeactivated(*c.canvas);
  cg::Point at = ui::Driver::screenCenterOf(*moving);
  ASSERT_TRUE(c.driver.tapAt(at));
  // The manual clock moves half a second between gestures.
  omvi::testing::advanceSeconds(0.5);
  ASSERT_TRUE(c.driver.tapAt(at));
  omvi::testing::advanceSeconds(0.5);
  ASSERT_TRUE(c.driver.drag({at, {at.x + 20, at.y}, {at.x + 40, at.y}}, 0.3));
  omvi::testing::advanceSeconds(0.5);
  EXPECT_EQ(heard->events,
            (std::vector<std::string>{"tap:inactive", "tap:active", "movingBegan", "movingEnded"}));

  heard->events.clear();
  E::setEditDelegate(*c.canvas, nullptr);
  EXPECT_FALSE(E::editDelegate(*c.canvas));
  // The drag moved the sticker 40 points right, so its centre is read again before the next tap.
  at = ui::Driver::screenCenterOf(*moving);
  ASSERT_TRUE(c.driver.tapAt(at));
  omvi::testing::advanceSeconds(0.5);
  ASSERT_TRUE(c.driver.drag({at, {at.x - 20, at.y}, {at.x - 40, at.y}}, 0.3));
  omvi::testing::advanceSeconds(0.5);
  EXPECT_EQ(heard->events, std::vector<std::string>{}) << "nothing reaches a taken-away delegate";
}

TEST(EditingChainTest, TheFilterImageOfAnAnimatedPictureHasEveryFrame) {
  Chain c;
  auto frames = std::vector<std::shared_ptr<ui::Image>>{
      picture(40, 30, 0xFFFF0000u), picture(40, 30, 0xFF00FF00u), picture(40, 30, 0xFF0000FFu)};
  // Three frames with 0.1 seconds each; the filter image carries all three frames.
  c.clipping->setImage(ui::Image::animatedImageWithImages(frames, 0.3),
                       std::vector<double>{0.1, 0.1, 0.1});
  auto out = E::getFilterImage(*c.canvas);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->images().size(), 3u);
  // A still picture gives a filter image with an empty frame list.
  c.clipping->setImage(picture(40, 30));
  out = E::getFilterImage(*c.canvas);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->images().empty());
}

TEST(EditingChainTest, StrokesAndUndoGoThroughTheChainAndReportToTheDelegateUntilItIsTakenAway) {
  Chain c;
  auto heard = std::make_shared<ChainHeard>();
  E::setEditDelegate(*c.canvas, heard);
  // The draw layer starts with drawing off.
  EXPECT_FALSE(E::drawEnable(*c.canvas)) << "drawing starts off";
  E::setDrawLineWidth(*c.canvas, 5);
  E::setDrawEnable(*c.canvas, true);
  // The stroke runs at window y 300, inside the clipping view's 100 to 600.
  ASSERT_TRUE(c.driver.drag({{60, 300}, {120, 300}, {180, 320}}, 0.3));
  EXPECT_TRUE(E::drawCanUndo(*c.canvas));
  EXPECT_FALSE(E::isDrawing(*c.canvas));
  // One drag records one stroke on the draw layer.
  EXPECT_EQ(c.zooming->drawView()->count(), 1u);
  E::setDrawEnable(*c.canvas, false);
  // A mosaic brush draws once its photo pattern is loaded; the reports do not depend on it.
  c.zooming->splashView()->setBrush(std::make_shared<MZPaintBrush>());
  // Drawing is turned off first, so the next drag goes to the splash layer only.
  E::setSplashEnable(*c.canvas, true);
  ASSERT_TRUE(c.driver.drag({{60, 400}, {120, 400}, {180, 420}}, 0.3));
  EXPECT_TRUE(E::splashCanUndo(*c.canvas));
  EXPECT_EQ(heard->events,
            (std::vector<std::string>{"drawBegan", "drawEnded", "splashBegan", "splashEnded"}));
  // Undoing one stroke on each layer leaves neither with anything to undo.
  E::splashUndo(*c.canvas);
  E::drawUndo(*c.canvas);
  EXPECT_FALSE(E::drawCanUndo(*c.canvas) || E::splashCanUndo(*c.canvas));

  heard->events.clear();
  E::setEditDelegate(*c.canvas, nullptr);
  // With no delegate, this splash stroke and the draw stroke after it make no reports.
  ASSERT_TRUE(c.driver.drag({{60, 400}, {120, 400}, {180, 420}}, 0.3));
  E::setSplashEnable(*c.canvas, false);
  E::setDrawEnable(*c.canvas, true);
  ASSERT_TRUE(c.driver.drag({{60, 300}, {120, 300}, {180, 320}}, 0.3));
  // The first stroke was undone, so the draw layer holds only the stroke just drawn.
  EXPECT_EQ(c.zooming->drawView()->count(), 1u);
  EXPECT_EQ(heard->events, std::vector<std::string>{}) << "nil silences the reports at once";
}

TEST(EditingChainTest, ColourAndWidthReachEachBrushAsItsClassTakesThem) {
  Chain c;
  // Width 4 and red are stored before any brush is set, so each brush takes them as it is set.
  E::setDrawLineWidth(*c.canvas, 4);
  E::setDrawColor(*c.canvas, ui::Color::redColor());
  struct Case {
    const char* name;
    std::shared_ptr<MZBrush> brush;
    double width;
    bool takesColour;
  };
  // Expected width after setting: paint and stamp take the stored 4, the others keep their own
  // widths; only paint and chalk take the stored colour.
  const std::vector<Case> cases = {
      {"paint", std::make_shared<MZPaintBrush>(), 4, true},
      {"chalk", std::make_shared<MZChalkBrush>(), 10, true},
      {"fluorescent", std::make_shared<MZFluorescentBrush>(), 18, false},
      {"eraser", std::make_shared<MZEraserBrush>(), 8, false},
      {"blur", std::make_shared<MZBlurryBrush>(), 20, false},
      {"mosaic", std::make_shared<MZMosaicBrush>(), 20, false},
      {"smear", std::make_shared<MZSmearBrush>(), 80, false},
      {"stamp", std::make_shared<MZStampBrush>(), 4, false},
  };
  for (const Case& k : cases) {
    E::setDrawBrush(*c.canvas, k.brush);
    EXPECT_EQ(c.zooming->drawView()->brush(), k.brush) << k.name;
    EXPECT_DOUBLE_EQ(k.brush->lineWidth(), k.width) << k.name;
    if (k.takesColour) {
      // The qualified call reads MZPaintBrush's own lineColor without virtual dispatch, so
      // overrides in brush classes that derive from it are bypassed.
      EXPECT_EQ(static_cast<MZPaintBrush&>(*k.brush).MZPaintBrush::lineColor(),
                ui::Color::redColor())
          << k.name;
    }
  }
  // cases[3] is the eraser; setting blue while it is the brush leaves its colour unchanged.
  auto eraser = std::static_pointer_cast<MZPaintBrush>(cases[3].brush);
  auto before = eraser->MZPaintBrush::lineColor();
  E::setDrawBrush(*c.canvas, eraser);
  E::setDrawColor(*c.canvas, ui::Color::blueColor());
  EXPECT_EQ(eraser->MZPaintBrush::lineColor(), before) << "the eraser keeps its colour";
  // A null brush is ignored, so the eraser stays set.
  E::setDrawBrush(*c.canvas, nullptr);
  EXPECT_EQ(c.zooming->drawView()->brush(), eraser) << "no brush changes nothing";

  // The highlighter: the colour outside, black or white inside; both whites count as white.
  struct Light {
    ui::Color colour;
    ui::Color inner;
  };
  // White by components and whiteColor both give a black inner line; red gives white. The outer
  // width is 4 / 1.6 = 2.5.
  for (const Light& l : {Light{ui::Color::colorWithRed(1, 1, 1, 1), ui::Color::blackColor()},
                         Light{ui::Color::whiteColor(), ui::Color::blackColor()},
                         Light{ui::Color::redColor(), ui::Color::whiteColor()}}) {
    E::setDrawColor(*c.canvas, l.colour);
    auto highlight = std::make_shared<MZHighlightBrush>();
    E::setDrawBrush(*c.canvas, highlight);
    EXPECT_EQ(highlight->outerLineColor(), l.colour);
    EXPECT_EQ(highlight->lineColor(), l.inner) << l.colour.hexString();
    EXPECT_DOUBLE_EQ(highlight->lineWidth(), 4);
    EXPECT_DOUBLE_EQ(highlight->outerLineWidth(), 4 / 1.6);
  }
}

TEST(EditingChainTest, TheSplashStateTypeChoosesTheMosaicBrushWithTheStoredWidth) {
  Chain c;
  auto splash = c.zooming->splashView();
  E::setSplashLineWidth(*c.canvas, 10);
  struct Case {
    unsigned long type;
    unsigned long reads;
    double width;
  };
  // Type 1 uses the stored 10; type 2 uses 40 whatever is stored; 0 reads 0 with width 10; 3 reads
  // back as 2 and keeps the type 2 brush.
  for (Case k : {Case{1, 1, 10}, Case{2, 2, 40}, Case{0, 0, 10}, Case{2, 2, 40}, Case{3, 2, 40}}) {
    auto previous = splash->brush();
    E::setSplashStateType(*c.canvas, k.type);
    EXPECT_EQ(E::splashStateType(*c.canvas), k.reads) << k.type;
    EXPECT_DOUBLE_EQ(splash->brush()->lineWidth(), k.width) << k.type;
    if (k.type == 3) {
      EXPECT_EQ(splash->brush(), previous) << "3 leaves the brush as it was";
    }
  }
}

TEST(ZoomingViewTest, TheContextTypeFollowsThePictureShape) {
  Chain c;
  // The screen width sets the size of the picture that is wider than 12.5 screens.
  cg::Size screen = ui::Screen::mainScreen()->bounds().size;
  struct Case {
    const char* name;
    std::shared_ptr<ui::Image> image;
    long type;
  };
  auto animated = ui::Image::animatedImageWithImages({picture(10, 400), picture(10, 400)}, 0.2);
  // 100 by 2000 has ratio 20 and counts as large; 40 by 500 is exactly 12.5 and stays default, so
  // only a ratio above 12.5 counts. The animated 10 by 400 frames have ratio 40 yet stay default.
  const std::vector<Case> cases = {
      {"100 x 2000: ratio 20", picture(100, 2000), MZContextTypeLargeImage},
      {"1000 x 1000", picture(1000, 1000), MZContextTypeDefault},
      {"ratio exactly 12.5", picture(40, 500), MZContextTypeDefault},
      {"wider than 12.5 screens",
       picture(static_cast<int>(screen.width * 12.5) + 2, static_cast<int>(screen.width * 2)),
       MZContextTypeLargeImage},
      {"animated, ratio 40", animated, MZContextTypeDefault},
  };
  for (const Case& k : cases) {
    c.zooming->setImage(k.image);
    EXPECT_EQ(c.zooming->imageView()->contextType(), k.type) << k.name;
  }
}

TEST(ZoomingViewTest, TheOverlayIsNothingWithoutContentAndTheStickersAloneTurned) {
  Chain c;
  cg::Rect area = cg::Rect::make(0, 0, 200, 100);
  // With no sticker or stroke there is no overlay image.
  EXPECT_FALSE(c.zooming->editOtherImagesInRect(area, 0));
  E::createSticker(*c.canvas, imageItem(60, 60));
  E::stickerDeactivated(*c.canvas);
  auto flat = c.zooming->editOtherImagesInRect(area, 0);
  ASSERT_TRUE(flat);
  EXPECT_NEAR(flat->size().width, 200, 1);
  EXPECT_NEAR(flat->size().height, 100, 1);
  // A quarter turn gives a 100 by 200 image, within a point.
  auto turned = c.zooming->editOtherImagesInRect(area, std::numbers::pi / 2);
  ASSERT_TRUE(turned);
  EXPECT_NEAR(turned->size().width, flat->size().height, 1) << "a quarter turn swaps the sides";
  EXPECT_NEAR(turned->size().height, flat->size().width, 1);
}

TEST(ZoomingViewTest, EditDataHoldsOnlyWhatTheLayersHold) {
  Chain c;
  // An untouched zooming view has no edit data.
  EXPECT_FALSE(c.zooming->photoEditData()) << "untouched: nothing";
  E::changeFilterType(*c.canvas, 3);
  E::createSticker(*c.canvas, imageItem(50, 50));
  auto data = c.zooming->photoEditData();
  ASSERT_TRUE(data);
  // Only the layers that were changed get a key; nothing was drawn, so there is no draw key.
  EXPECT_TRUE(data->contains("MZZoomingViewData_filter"));
  EXPECT_TRUE(data->contains("MZZoomingViewData_sticker"));
  EXPECT_FALSE(data->contains("MZZoomingViewData_draw"));

  auto again = std::make_shared<MZZoomingView>(c.zooming->frame());
  c.window->addSubview(again);
  again->setImage(picture(375, 500));
  // Loading the data on a new zooming view restores filter type 3 and the one sticker.
  again->setPhotoEditData(data);
  EXPECT_EQ(again->imageView()->type(), 3u);
  EXPECT_EQ(again->stickerView()->count(), 1u);
  // An empty value resets the filter to 0 but leaves the stickers already on the layer.
  again->setPhotoEditData(std::nullopt);
  EXPECT_EQ(again->imageView()->type(), 0u) << "nil shows the picture without filter";
  EXPECT_EQ(again->stickerView()->count(), 1u) << "the sticker layer keeps what it holds";
}

}  // namespace
