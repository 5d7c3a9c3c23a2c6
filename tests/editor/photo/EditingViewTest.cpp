// The editing canvas: the crop the render takes (untouched, to a size, after zooming and panning,
// turned), the render's order and its failures, the pixel label, fixed ratios, crop-to-size
// turns, the end of an edit on the clock, safe-area insets and edit data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/photo/MZEditingProtocol.h"
#include "editor/photo/MZEditingView.h"
#include "editor/photo/MZZoomingView.h"
#include "editor/photo/QNScaleSizeModel.h"
#include "editor/photo/Registration.h"
#include "editor/toolkit/MZTipsGuide.h"
#include "editor/toolkit/Registration.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Window.h"
#include "tests/editor/photo/lab/CropToSizeStage.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

namespace E = UIView_MZEditingProtocol;
using graphics_test::kBlue;
using graphics_test::kGreen;
using graphics_test::kRed;
using graphics_test::kWhite;

void advance(double seconds) {
  ASSERT_TRUE(dispatch::MainQueue::shared()->advanceClock(
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds))));
}

// Each pixel names its own coordinates: red the low byte of x, green the low byte of y, blue
// their high nibbles.
cg::ImageRef codedImage(int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t b = static_cast<std::uint32_t>(((x >> 8) & 0xF) << 4 | ((y >> 8) & 0xF));
      pixels[static_cast<std::size_t>(y) * width + x] =
          0xFF000000u | static_cast<std::uint32_t>(x & 0xFF) << 16 |
          static_cast<std::uint32_t>(y & 0xFF) << 8 | b;
    }
  }
  return cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()),
      static_cast<std::size_t>(width) * 4, cg::ImageAlphaInfo::NoneSkipFirst);
}

cg::Point sourceOf(const ui::Image& image, int x, int y) {
  cg::Pixel p = image.CGImage()->pixelAt(x, y);
  return {static_cast<double>(p.r | (p.b >> 4) << 8), static_cast<double>(p.g | (p.b & 0xF) << 8)};
}

struct Recorder : CropToSizeStage {
  std::vector<std::string> events;
  std::vector<std::shared_ptr<ui::Image>> refreshed;
  void canvasSaid(const std::string& event, const std::shared_ptr<ui::Image>& image) override {
    if (event == "refresh") {
      refreshed.push_back(image);
    } else {
      events.push_back(event);
    }
  }
};

// A full-screen canvas in a window, as the editor builds it.
struct Canvas {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<MZEditingView> view;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  ui::Driver driver;

  explicit Canvas(const std::optional<cg::Size>& cropSize = std::nullopt, bool resize = false) {
    ui::registerClasses();
    editor_toolkit::registerClasses();
    editor_photo::registerClasses();
    MZTipsGuideManager::manager()->setEnable(false);
    auto option = std::make_shared<PGGalleryOption>();
    if (cropSize) {
      option->setCrop(Json{{"width", cropSize->width}, {"height", cropSize->height}});
      option->setCropWidth(static_cast<int>(cropSize->width));
      option->setCropHeight(static_cast<int>(cropSize->height));
    }
    option->setResize(resize);
    QNKVImageManager::manager()->option = option;
    window = std::make_shared<ui::Window>(cg::Rect::make(0, 0, 375, 812));
    window->makeKeyAndVisible();
    view = MZEditingView::create(window->bounds());
    recorder->canvas = view;
    view->setClippingDelegate(recorder);
  }
  ~Canvas() { QNKVImageManager::manager()->option = nullptr; }

  // The editor's set-up, done before its screen is in the window: the picture, then crop to
  // size when the option asks.
  void show(const cg::ImageRef& picture, const std::optional<cg::Size>& cropSize = std::nullopt) {
    show(ui::Image::imageWithCGImage(picture), std::nullopt, cropSize);
  }
  void show(const std::shared_ptr<ui::Image>& picture, std::optional<std::vector<double>> durations,
            const std::optional<cg::Size>& cropSize = std::nullopt) {
    if (cropSize) {
      view->setController(recorder);
      auto model = std::make_shared<QNScaleSizeModel>();
      auto w = static_cast<std::int32_t>(cropSize->width),
           h = static_cast<std::int32_t>(cropSize->height);
      model->qn_aspectWidth = QNScaleSizeModel::aspectWidth(w, h);
      model->qn_aspectHeight = QNScaleSizeModel::aspectHeight(w, h);
      model->qn_aspectDelimiter = ":";
      MZGridView::ExtraAspectRatioList list{model};
      view->setExtraAspectRatioList(&list);
    }
    view->setImage(picture, std::move(durations));
    if (cropSize) {
      view->setAspectRatioIndex(1);
      view->setFixedAspectRatio(true);
      view->setClipping(true, true);
    }
    window->addSubview(view);
    if (cropSize) advance(1);
  }

  std::shared_ptr<ui::Image> render() {
    std::shared_ptr<ui::Image> result;
    bool done = false;
    view->createEditImage([&](std::shared_ptr<ui::Image> image) {
      result = std::move(image);
      done = true;
    });
    EXPECT_TRUE(dispatch::MainQueue::shared()->pumpUntil([&] { return done; }));
    return result;
  }

  // A handle drag that leaves the grid on `rect`, fitted to the edit area afterwards.
  void dragGridTo(const cg::Rect& rect) {
    auto grid = view->gridView();
    view->mz_gridViewDidBeginResizing(*grid);
    grid->setGridRect(rect);
    view->mz_gridViewDidResizing(*grid);
    view->mz_gridViewDidEndResizing(*grid);
    advance(1);
  }
};

TEST(EditingViewTest, AnUntouchedCanvasRendersTheWholePictureWithoutOverlay) {
  Canvas c;
  c.show(codedImage(400, 300));
  EXPECT_FALSE(c.view->clippingView()->editOtherImagesInRect(c.view->clippingView()->frame(), 0));
  for (bool clipped : {false, true}) {
    SCOPED_TRACE(clipped ? "in crop mode" : "outside crop mode");
    if (clipped) c.view->setClipping(true, false);
    auto image = c.render();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (cg::Size{400, 300}));
    EXPECT_EQ(sourceOf(*image, 0, 0), (cg::Point{0, 0}));
    EXPECT_EQ(sourceOf(*image, 399, 299), (cg::Point{399, 299}));
  }
}

TEST(EditingViewTest, CropToSizeUntouchedRendersTheLargestCentredRegionAtSourceResolution) {
  Canvas c(cg::Size{300, 200});
  c.show(codedImage(4000, 3000), cg::Size{300, 200});
  ASSERT_TRUE(c.view->isClipping());
  auto image = c.render();
  ASSERT_TRUE(image);
  // 4000 x 2666.67 from y = 166.67.
  EXPECT_NEAR(image->size().width, 4000, 1);
  EXPECT_NEAR(image->size().height, 2666.67, 1.5);
  cg::Point first = sourceOf(*image, 0, 0);
  EXPECT_NEAR(first.x, 0, 1);
  // Whole pixels of the region from row 166.67: a pixel either way.
  EXPECT_NEAR(first.y, 166.67, 2);
  int w = static_cast<int>(image->size().width), h = static_cast<int>(image->size().height);
  cg::Point last = sourceOf(*image, w - 1, h - 1);
  EXPECT_NEAR(last.x, 3999, 1);
  EXPECT_NEAR(last.y, 2832.33, 2);
  // The label snaps to the requested ratio.
  auto label = c.view->imagePixel();
  ASSERT_TRUE(label && label->text());
  cg::Size size = c.view->cropSize();
  EXPECT_EQ(*label->text(), std::to_string(static_cast<int>(size.width)) + "x" +
                                std::to_string(static_cast<int>(size.height)));
  EXPECT_NEAR(size.width / size.height, 1.5, 0.001);
  EXPECT_NEAR(size.width, 4000, 5) << "the label's arithmetic truncates a zoom ratio";
}

TEST(EditingViewTest, TheRenderTakesWhatTheCropShowsAfterZoomingAndPanning) {
  Canvas c;
  c.show(codedImage(400, 300));
  c.view->setClipping(true, false);
  auto clipping = c.view->clippingView();
  clipping->setZoomScale(clipping->zoomScale() * 2);
  clipping->setContentOffset({60, 40});
  // Picture pixels per content point of the clipping view: the picture is fitted to the
  // canvas's 375 points and zoomed.
  double perPoint = 400 / (375 * clipping->zoomScale());
  cg::Rect frame = MZMECGRectRound(clipping->frame());
  auto image = c.render();
  ASSERT_TRUE(image);
  EXPECT_NEAR(image->size().width, frame.width() * perPoint, 1);
  EXPECT_NEAR(image->size().height, frame.height() * perPoint, 1);
  cg::Point first = sourceOf(*image, 0, 0);
  EXPECT_NEAR(first.x, 60 * perPoint, 1);
  EXPECT_NEAR(first.y, 40 * perPoint, 1);
}

TEST(EditingViewTest, ATurnedAndCroppedPictureRendersInTheCropsShapeAsTheScreenShowsIt) {
  Canvas c;
  c.show(graphics_test::quadrantImage(400, 300));
  c.view->setClipping(true, false);
  c.view->rotate();
  advance(0.5);
  auto turned = c.render();
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->size(), (cg::Size{300, 400})) << "a quarter turn at source resolution";
  graphics_test::expectQuadrants(*turned->CGImage(), kGreen, kWhite, kRed, kBlue, 0);

  // Keep the left half of what the screen shows: the green over the red.
  cg::Rect f = c.view->clippingView()->frame();
  c.dragGridTo(cg::Rect::make(f.minX(), f.minY(), f.width() / 2, f.height()));
  auto half = c.render();
  ASSERT_TRUE(half);
  EXPECT_NEAR(half->size().width, 150, 1);
  EXPECT_NEAR(half->size().height, 400, 1);
  graphics_test::expectQuadrants(*half->CGImage(), kGreen, kGreen, kRed, kRed, 0);
}

TEST(EditingViewTest, TheFilterComesFirstAndTheDrawingLastOverTheTurnedCrop) {
  Canvas c;
  c.show(graphics_test::quadrantImage(400, 300));
  E::changeFilterType(*c.view, 11);  // inverts the colours
  E::setDrawLineWidth(*c.view, 12);
  E::setDrawColor(*c.view, ui::Color::blackColor());
  E::setDrawEnable(*c.view, true);
  // A stroke across the top of the picture, on screen from (40, 300) to (335, 300).
  ASSERT_TRUE(c.driver.drag({{40, 300}, {180, 300}, {335, 300}}, 0.3));
  E::setDrawEnable(*c.view, false);
  c.view->setClipping(true, false);
  c.view->rotate();
  advance(0.5);
  auto image = c.render();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), (cg::Size{300, 400}));
  // Inverted quadrants (cyan, magenta, yellow, black), turned counter-clockwise.
  graphics_test::expectQuadrants(*image->CGImage(), {255, 0, 255, 255}, {0, 0, 0, 255},
                                 {0, 255, 255, 255}, {255, 255, 0, 255}, 2);
  // The stroke ran along the top, 35 points into the picture; turned counter-clockwise it runs
  // down the left side, black and not inverted.
  int black = 0;
  for (int y = 80; y <= 320; y += 40) {
    for (int column = 20; column < 80; ++column) {
      if (graphics_test::near(image->CGImage()->pixelAt(column, y), {0, 0, 0, 255}, 30)) {
        ++black;
        break;
      }
    }
  }
  EXPECT_EQ(black, 7) << "a black band down the left edge";
}

TEST(EditingViewTest, AnimatedPicturesKeepTheirFramesAndAFailingFrameIsAFailure) {
  Canvas c;
  auto frame = [](std::uint32_t argb, int w, int h) {
    return ui::Image::imageWithCGImage(graphics_test::solidImage(w, h, argb));
  };
  auto animated = ui::Image::animatedImageWithImages(
      {frame(0xFFFF0000u, 200, 100), frame(0xFF00FF00u, 200, 100), frame(0xFF0000FFu, 200, 100)},
      0.6);
  c.show(animated, std::vector<double>{0.2, 0.2, 0.2});
  c.view->setClipping(true, false);
  c.dragGridTo(MZMECGRectRound(c.view->clippingView()->frame()).insetBy(40, 20));
  auto image = c.render();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->images().size(), 3u);
  EXPECT_DOUBLE_EQ(image->duration(), 0.6);
  EXPECT_LT(image->size().width, 200);
  EXPECT_TRUE(graphics_test::near(image->images()[2]->CGImage()->pixelAt(5, 5), kBlue, 0));

  // A frame too small for the crop gives nothing: the screen is taken instead of the picture.
  auto broken = ui::Image::animatedImageWithImages(
      {frame(0xFFFF0000u, 200, 100), frame(0xFF00FF00u, 4, 4), frame(0xFF0000FFu, 200, 100)}, 0.6);
  Canvas d;
  d.show(broken, std::nullopt);
  d.view->setClipping(true, false);
  d.dragGridTo(MZMECGRectRound(d.view->clippingView()->frame()).insetBy(40, 20));
  auto fallback = d.render();
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(fallback->images().empty()) << "not the unedited animation";
  EXPECT_NE(fallback, broken);
}

TEST(EditingViewTest, ThePixelLabelSnapsToTheRatioWithoutOverflow) {
  struct Case {
    const char* name;
    cg::Size grid;
    std::optional<std::pair<std::int32_t, std::int32_t>> aspect;
    cg::Size expected;
  } cases[] = {
      {"free", {1000, 700}, std::nullopt, {1000, 700}},
      {"3:2 widens", {1000, 700}, std::pair{3, 2}, {1050, 700}},
      {"3:2 of a tall crop lowers", {600, 1000}, std::pair{3, 2}, {600, 400}},
      {"2:3 of a wide crop narrows", {1000, 700}, std::pair{2, 3}, {466, 700}},
      {"2147483647:1 clamps",
       {1000, 700},
       std::pair{std::numeric_limits<std::int32_t>::max(), 1},
       {static_cast<double>(std::numeric_limits<std::int32_t>::max()), 700}},
      {"1:2147483647 clamps",
       {700, 1000},
       std::pair{1, std::numeric_limits<std::int32_t>::max()},
       {700, static_cast<double>(std::numeric_limits<std::int32_t>::max())}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Zoomed to the first minimum, a picture at its reference size: grid points are pixels.
    EXPECT_EQ(MZEditingView::pixelSize(k.grid, 0.5, 0.5, 1, {2000, 1400}, {2000, 1400}, k.aspect),
              k.expected);
  }
  EXPECT_EQ(MZEditingView::pixelSize({100, 70}, 1, 0.5, 2, {1000, 700}, {500, 350}, std::nullopt),
            (cg::Size{200, 140}))
      << "zoomed in twice, a picture of scale 2 twice its reference";

  Canvas resized(std::nullopt, true);
  resized.show(codedImage(400, 300));
  EXPECT_FALSE(resized.view->imagePixel()) << "no label when resizing";
  resized.view->setClipping(true, false);
  EXPECT_TRUE(resized.view->isClipping());
  // The whole picture, give or take the truncation of the label's arithmetic.
  EXPECT_NEAR(resized.view->cropSize().width, 400, 1);
  EXPECT_NEAR(resized.view->cropSize().height, 300, 1);
}

TEST(EditingViewTest, AFixedRatioHidesTheRatiosAndResetsToTheGrid) {
  Canvas c(cg::Size{300, 200});
  c.show(codedImage(400, 300), cg::Size{300, 200});
  EXPECT_FALSE(c.view->aspectRatioDescs());
  EXPECT_EQ(c.view->aspectRatioIndex(), 0u);
  EXPECT_EQ(c.view->gridView()->aspectRatio(), 101u) << "the one extra entry";
  cg::Rect grid = c.view->gridView()->gridRect();
  EXPECT_NEAR(grid.width() / grid.height(), 1.5, 0.01);
  EXPECT_FALSE(c.view->canReset());

  auto clipping = c.view->clippingView();
  clipping->setZoomScale(clipping->zoomScale() * 1.5);
  EXPECT_TRUE(c.view->canReset());
  c.view->reset();
  advance(1);
  EXPECT_EQ(c.view->gridView()->aspectRatio(), 101u);
  EXPECT_FALSE(c.view->canReset());
  cg::Rect after = c.view->gridView()->gridRect();
  EXPECT_NEAR(after.width(), grid.width(), 0.5);
  EXPECT_NEAR(after.height(), grid.height(), 0.5);

  Canvas free;
  free.show(codedImage(400, 300));
  ASSERT_TRUE(free.view->aspectRatioDescs());
  EXPECT_FALSE(free.view->aspectRatioDescs()->empty());
  EXPECT_FALSE(free.view->canReset()) << "not in crop mode";
}

TEST(EditingViewTest, TurningToASizeReplacesThePictureAndReopensCropMode) {
  Canvas c(cg::Size{300, 200});
  c.show(graphics_test::quadrantImage(400, 300), cg::Size{300, 200});
  auto before = c.view->image();
  c.view->rotate();
  ASSERT_EQ(c.recorder->refreshed.size(), 1u);
  auto turned = c.recorder->refreshed[0];
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->size(), (cg::Size{300, 400}));
  graphics_test::expectQuadrants(*turned->CGImage(), kGreen, kWhite, kRed, kBlue, 0);
  EXPECT_EQ(c.view->image(), turned);
  EXPECT_EQ(c.view->clippingView()->angle(), 0) << "the picture turned, not the view";
  advance(1);
  EXPECT_TRUE(c.view->isClipping());
  EXPECT_EQ(std::count(c.recorder->events.begin(), c.recorder->events.end(), "didAppearClip"), 2);
  auto image = c.render();
  ASSERT_TRUE(image);
  EXPECT_NEAR(image->size().width / image->size().height, 1.5, 0.01) << "still the requested ratio";
}

TEST(EditingViewTest, TheEndOfAnEditIsHeardAQuarterSecondAfterTheLastZoomEnds) {
  Canvas c;
  c.show(codedImage(400, 300));
  c.view->setClipping(true, false);
  advance(1);
  c.recorder->events.clear();
  c.view->rotate();
  EXPECT_EQ(c.recorder->events, std::vector<std::string>{"willBeginEditing"});
  EXPECT_EQ(c.view->editedOperation(), static_cast<unsigned long>(MZEditingView::kZooming));
  advance(0.3);  // the turn ends at 0.25
  EXPECT_EQ(c.view->editedOperation(), 0u);
  advance(0.15);
  EXPECT_EQ(c.recorder->events, std::vector<std::string>{"willBeginEditing"}) << "not yet";
  advance(0.1);
  EXPECT_EQ(c.recorder->events, (std::vector<std::string>{"willBeginEditing", "didEndEditing"}));
  EXPECT_TRUE(c.view->gridView()->showMaskLayer());
}

TEST(EditingViewTest, SafeAreasNotCoveredByTheCentringBecomeExtraInsets) {
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(
      Json{{"screen", {{"width", 375}, {"height", 812}, {"scale", 3}}},
           {"safeAreaInsets",
            {{"portrait", {{"top", 44}, {"left", 0}, {"bottom", 34}, {"right", 0}}}}}}));
  {
    // A tall picture fills the height: the safe area is all extra.
    Canvas tall;
    tall.show(codedImage(300, 1200));
    EXPECT_EQ(tall.view->extraSafeAreaInsets(), (ui::EdgeInsets{44, 0, 34, 0}));
    tall.view->setClipping(true, false);
    cg::Rect grid = tall.view->gridView()->gridRect();
    EXPECT_GE(grid.minY() - tall.view->contentOffset().y, 44 + 20 - 0.5)
        << "the crop stays below the top inset";
    // A wide picture is centred far from both edges: nothing extra.
    Canvas wide;
    wide.show(codedImage(400, 300));
    EXPECT_EQ(wide.view->extraSafeAreaInsets(), (ui::EdgeInsets{}));
  }
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(Json::object()));
}

TEST(EditingViewTest, EditDataCarriesTheRatioAndTheCropToANewCanvas) {
  Canvas c;
  // Fitted to 375 x 282 points: whole points, so the untouched picture sits where a reset puts it.
  c.show(codedImage(750, 564));
  EXPECT_FALSE(c.view->photoEditData()) << "untouched, free ratio";
  c.view->setClipping(true, false);
  c.view->setAspectRatioIndex(2);
  advance(1);
  c.view->setClipping(false, false);
  auto data = c.view->photoEditData();
  ASSERT_TRUE(data);
  const auto* ratio = data->get<MZEditDictionary::Level>("MZClippingViewData");
  ASSERT_TRUE(ratio && *ratio);
  EXPECT_EQ((*ratio)->number("kMZEditingViewData_gridView_aspectRatio"), 2);
  EXPECT_TRUE(data->contains("kMZEditingViewData_clippingView"));
  auto first = c.render();

  Canvas again;
  again.show(codedImage(750, 564));
  again.view->setPhotoEditData(data);
  EXPECT_EQ(again.view->gridView()->aspectRatio(), 2u);
  EXPECT_EQ(again.view->old_aspectRatio(), 2u);
  cg::Rect before = c.view->clippingView()->frame(), restored = again.view->clippingRect();
  EXPECT_NEAR(restored.minY(), before.minY(), 1e-9);
  EXPECT_NEAR(restored.height(), before.height(), 1e-9);
  auto second = again.render();
  ASSERT_TRUE(first && second);
  EXPECT_NEAR(second->size().width, first->size().width, 1);
  EXPECT_NEAR(second->size().height, first->size().height, 1);
  EXPECT_NEAR(first->size().width / first->size().height, 1, 0.01) << "the square preset";
  EXPECT_NEAR(sourceOf(*second, 0, 0).x, sourceOf(*first, 0, 0).x, 1);
}

TEST(EditingViewTest, AnUntouchedPictureHasNoEditDataWhereverItsMarginsFallAndAfterACancelledCrop) {
  // 375 x 282 leaves whole margins; 375 x 375 leaves 218.5 points above, placed on 219.
  for (cg::Size size : {cg::Size{750, 564}, cg::Size{300, 300}, cg::Size{301, 457}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    Canvas c;
    c.show(codedImage(static_cast<int>(size.width), static_cast<int>(size.height)));
    EXPECT_FALSE(c.view->photoEditData());
    c.view->setClipping(true, false);
    advance(1);
    c.view->reset();
    c.view->setClipping(false, false);
    advance(1);
    EXPECT_FALSE(c.view->photoEditData()) << "after a reset";
    c.view->setClipping(true, false);
    advance(1);
    c.view->cancelClipping(false);
    advance(1);
    EXPECT_FALSE(c.view->photoEditData()) << "after a cancelled crop";
    c.view->setClipping(true, false);
    c.view->rotate();
    advance(1);
    c.view->setClipping(false, false);
    advance(1);
    EXPECT_TRUE(c.view->photoEditData()) << "turned";
  }
}

TEST(EditingViewTest, TheTwoSpareImageRoutinesTurnAboutTheCentre) {
  auto picture = ui::Image::imageWithCGImage(graphics_test::quadrantImage(40, 20));
  struct Case {
    const char* name;
    std::shared_ptr<ui::Image> image;
    cg::Size size;
    cg::Pixel tl, tr, bl, br;
  } cases[] = {
      {"quarter step 2: clockwise",
       MZEditingView::image_rotation(picture, 2),
       {20, 40},
       kBlue,
       kRed,
       kWhite,
       kGreen},
      {"quarter step 3: counter-clockwise",
       MZEditingView::image_rotation(picture, 3),
       {20, 40},
       kGreen,
       kWhite,
       kRed,
       kBlue},
      {"step 1: half a turn",
       MZEditingView::image_rotation(picture, 1),
       {40, 20},
       kWhite,
       kBlue,
       kGreen,
       kRed},
      {"any other step: as it is",
       MZEditingView::image_rotation(picture, 7),
       {40, 20},
       kRed,
       kGreen,
       kBlue,
       kWhite},
      {"90 degrees",
       MZEditingView::imageRotatedByDegrees(picture, 90),
       {20, 40},
       kBlue,
       kRed,
       kWhite,
       kGreen},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.image);
    EXPECT_NEAR(k.image->size().width, k.size.width, 1);
    EXPECT_NEAR(k.image->size().height, k.size.height, 1);
    EXPECT_EQ(k.image->scale(), 1);
    graphics_test::expectQuadrants(*k.image->CGImage(), k.tl, k.tr, k.bl, k.br, 8);
  }
  auto tilted = MZEditingView::imageRotatedByDegrees(picture, 45);
  ASSERT_TRUE(tilted);
  EXPECT_NEAR(tilted->size().width, 60 / std::sqrt(2.0), 1) << "the turned bounding box";
  EXPECT_EQ(tilted->CGImage()->pixelAt(0, 0).a, 0) << "corners left empty";
}
}  // namespace
