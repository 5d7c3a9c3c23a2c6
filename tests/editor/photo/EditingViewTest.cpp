// The editing canvas: the crop the render takes (untouched, to a size, after zooming and panning,
// turned), the render's order and its failures, the pixel label, fixed ratios, crop-to-size
// turns, the end of an edit on the clock, safe-area insets and edit data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "editor/photo/MZEditingView.h"
#include "editor/photo/MZZoomingView.h"
#include "editor/photo/QNScaleSizeModel.h"
#include "editor/photo/Registration.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZStickerView.h"
#include "editor/toolkit/MZTipsGuideManager.h"
#include "editor/toolkit/Registration.h"
#include "picker/MZBlurryBrush.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Window.h"
#include "tests/editor/photo/lab/CropToSizeStage.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/ManualTime.h"

namespace {

namespace E = UIView_MZEditingProtocol;
using graphics_test::kBlue;
using graphics_test::kGreen;
using graphics_test::kRed;
using graphics_test::kWhite;

// Each pixel names its own coordinates: red the low byte of x, green the low byte of y, blue
// their high nibbles.
cg::ImageRef codedImage(int width, int height) {
  // The product is taken in size_t, so the buffer length for large test photos does not depend on
  // int arithmetic.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // b keeps bits 8 to 11 of x in its high nibble and of y in its low nibble, so coordinates up
      // to 4095 survive: x = 300 gives 300 >> 8 = 1, so a high nibble of 0x1, and 300 & 0xFF = 44
      // for red.
      std::uint32_t b = static_cast<std::uint32_t>(((x >> 8) & 0xF) << 4 | ((y >> 8) & 0xF));
      // Alpha sits in the top byte, x's low byte in bits 16 to 23, y's low byte in bits 8 to 15
      // and the nibble byte at the bottom of each 32-bit word.
      pixels[static_cast<std::size_t>(y) * width + x] =
          0xFF000000u | static_cast<std::uint32_t>(x & 0xFF) << 16 |
          static_cast<std::uint32_t>(y & 0xFF) << 8 | b;
    }
  }
  // The row stride is width * 4 because each pixel is one 32-bit word with no padding.
  return cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()),
      static_cast<std::size_t>(width) * 4, cg::ImageAlphaInfo::NoneSkipFirst);
}

// Inverts codedImage: x is red plus the high nibble of blue times 256, y is green plus the low
// nibble times 256; r = 44, g = 10, b = 0x12 traces to (44 + 256, 10 + 512) = (300, 522).
cg::Point sourceOf(const ui::Image& image, int x, int y) {
  cg::Pixel p = image.CGImage()->pixelAt(x, y);
  return {static_cast<double>(p.r | (p.b >> 4) << 8), static_cast<double>(p.g | (p.b & 0xF) << 8)};
}

// Along each edge, each pixel's source is a neighbour of the last one's: no foreign row or
// column, whichever way the picture was turned.
void expectContiguousEdges(const ui::Image& image) {
  // Point sizes are truncated to ints and used as pixel bounds for the edge walk.
  const int w = static_cast<int>(image.size().width), h = static_cast<int>(image.size().height);
  // Counts every neighbouring pair along the four edges whose sources are not one step apart, so a
  // single bad edge pixel can add up to two.
  int wrong = 0;
  // Compares two adjacent output pixels through the coordinates their colours encode.
  auto step = [&](int x0, int y0, int x1, int y1) {
    cg::Point a = sourceOf(image, x0, y0), b = sourceOf(image, x1, y1);
    // Coordinates wrap at 4096.
    auto d = [](double p, double q) {
      // The distance is taken around a ring of 4096, so 4095 and 0 are min(4095, 1) = 1 apart.
      int v = std::abs(static_cast<int>(p) - static_cast<int>(q));
      return std::min(v, 4096 - v);
    };
    // A step along an edge must move exactly one source pixel on one axis; a turned picture swaps
    // which axis moves, which this sum accepts, while 0 means a repeated pixel and 2 or more a
    // skipped or foreign one.
    if (d(a.x, b.x) + d(a.y, b.y) != 1) ++wrong;
  };
  // Top and bottom rows, left to right.
  for (int x = 1; x < w; ++x) {
    step(x - 1, 0, x, 0);
    step(x - 1, h - 1, x, h - 1);
  }
  // Left and right columns, top to bottom; the corners are visited by both loops.
  for (int y = 1; y < h; ++y) {
    step(0, y - 1, 0, y);
    step(w - 1, y - 1, w - 1, y);
  }
  EXPECT_EQ(wrong, 0) << "edge pixels that are not the picture's neighbours";
}

// Overrides canvasSaid to sort what the canvas reports: images sent with "refresh" are kept apart
// from every other event name, so tests can count refreshed pictures and lifecycle events such as
// "didAppearClip" separately.
struct EditingViewRecorder : CropToSizeStage {
  std::vector<std::string> events;
  std::vector<std::shared_ptr<ui::Image>> refreshed;
  // Any event other than "refresh" is stored by name only, and its image is dropped.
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
  // Each canvas has its own window; the view is later added to it as a subview in show().
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<MZEditingView> view;
  // Built with the canvas and handed to the view in the constructor, both as the clipping delegate
  // and with a handle back to the view.
  std::shared_ptr<EditingViewRecorder> recorder = std::make_shared<EditingViewRecorder>();
  // Drives touch drags in window coordinates for the pen tests.
  ui::Driver driver;

  // Class registration runs again for every canvas. The tips guide is turned off before the view
  // is built, and a crop size is given to the option both as a Json object and as two truncated
  // ints.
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
    // The option lives on the shared manager, so it is set before the view is created; with two
    // canvases alive, the later constructor's option is the one in place.
    QNKVImageManager::manager()->option = option;
    // The 375-point width is what the tests' fitting arithmetic uses, such as 400 / 375 picture
    // pixels per point.
    window = std::make_shared<ui::Window>(cg::Rect::make(0, 0, 375, 812));
    window->makeKeyAndVisible();
    // The view covers the whole window, so view and window coordinates coincide.
    view = MZEditingView::create(window->bounds());
    recorder->canvas = view;
    view->setClippingDelegate(recorder);
  }
  // Clears the shared option so it cannot leak into the next test; whichever of two live canvases
  // is destroyed first clears it for both.
  ~Canvas() { QNKVImageManager::manager()->option = nullptr; }

  // The editor's set-up, done before its screen is in the window: the picture, then crop to
  // size when the option asks.
  void show(const cg::ImageRef& picture, const std::optional<cg::Size>& cropSize = std::nullopt) {
    // A single still image: no frame durations, and crop to size only when cropSize is given.
    show(ui::Image::imageWithCGImage(picture), std::nullopt, cropSize);
  }
  // Order matters here: the controller and the extra ratio list are given before setImage, the
  // ratio index, fixed ratio and crop mode after it, and the view enters the window last.
  void show(const std::shared_ptr<ui::Image>& picture, std::optional<std::vector<double>> durations,
            const std::optional<cg::Size>& cropSize = std::nullopt) {
    if (cropSize) {
      view->setController(recorder);
      auto model = std::make_shared<QNScaleSizeModel>();
      auto w = static_cast<std::int32_t>(cropSize->width),
           h = static_cast<std::int32_t>(cropSize->height);
      // The aspect numbers are derived from the requested size by QNScaleSizeModel; for 300 x 200
      // the tests later find the grid at a 1.5 ratio.
      model->qn_aspectWidth = QNScaleSizeModel::aspectWidth(w, h);
      model->qn_aspectHeight = QNScaleSizeModel::aspectHeight(w, h);
      model->qn_aspectDelimiter = ":";
      // A one-entry list; the fixed-ratio test sees it as grid aspect ratio 101.
      MZGridView::ExtraAspectRatioList list{model};
      view->setExtraAspectRatioList(&list);
    }
    view->setImage(picture, std::move(durations));
    if (cropSize) {
      // Selects the extra entry, locks the ratio and opens crop mode, all before the view has a
      // window.
      view->setAspectRatioIndex(1);
      view->setFixedAspectRatio(true);
      view->setClipping(true, true);
    }
    window->addSubview(view);
    // One second of manual time lets crop mode's opening finish before a test reads the grid or
    // renders.
    if (cropSize) omvi::testing::advanceSeconds(1);
  }

  // Starts the asynchronous render and pumps the main loop until its callback has run; if it never
  // runs, the EXPECT fails and null comes back. A render that reports failure also comes back
  // null, which several tests expect.
  std::shared_ptr<ui::Image> render() {
    std::shared_ptr<ui::Image> result;
    bool done = false;
    view->createEditImage([&](std::shared_ptr<ui::Image> image) {
      result = std::move(image);
      done = true;
    });
    EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return done; }));
    return result;
  }

  // A handle drag that leaves the grid on `rect`, fitted to the edit area afterwards.
  void dragGridTo(const cg::Rect& rect) {
    // Replays the grid's delegate calls in the order a real drag makes them: begin, the rect
    // change, the resize, then the end.
    auto grid = view->gridView();
    view->mz_gridViewDidBeginResizing(*grid);
    grid->setGridRect(rect);
    view->mz_gridViewDidResizing(*grid);
    view->mz_gridViewDidEndResizing(*grid);
    // One second lets the fit to the edit area finish before the next render.
    omvi::testing::advanceSeconds(1);
  }
};

// editOtherImagesInRect being false shows there is nothing but the picture to draw; the same
// render is then checked outside and inside crop mode, expecting the source size and the identity
// mapping at two corners.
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
  // The last row is 166.67 + 2666.67 - 1 = 2832.33.
  EXPECT_NEAR(last.y, 2832.33, 2);
  expectContiguousEdges(*image);
  // The label snaps to the requested ratio.
  auto label = c.view->imagePixel();
  ASSERT_TRUE(label && label->text());
  // The label text is the crop size with each side truncated to an int.
  cg::Size size = c.view->cropSize();
  EXPECT_EQ(*label->text(), std::to_string(static_cast<int>(size.width)) + "x" +
                                std::to_string(static_cast<int>(size.height)));
  EXPECT_NEAR(size.width / size.height, 1.5, 0.001);
  EXPECT_NEAR(size.width, 4000, 5) << "the label's arithmetic truncates a zoom ratio";
}

// Zooms to twice the fitted scale and pans by (60, 40) content points, then checks that size and
// origin follow.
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
  // The expected size uses the rounded frame, and the tolerances allow one pixel for that
  // rounding.
  cg::Rect frame = MZMECGRectRound(clipping->frame());
  auto image = c.render();
  ASSERT_TRUE(image);
  EXPECT_NEAR(image->size().width, frame.width() * perPoint, 1);
  EXPECT_NEAR(image->size().height, frame.height() * perPoint, 1);
  cg::Point first = sourceOf(*image, 0, 0);
  EXPECT_NEAR(first.x, 60 * perPoint, 1);
  EXPECT_NEAR(first.y, 40 * perPoint, 1);
}

// The quadrant picture has red, green, blue and white at top left, top right, bottom left and
// bottom right; after the turn green is top left, which is a counter-clockwise quarter turn.
TEST(EditingViewTest, ATurnedAndCroppedPictureRendersInTheCropsShapeAsTheScreenShowsIt) {
  Canvas c;
  c.show(graphics_test::quadrantImage(400, 300));
  c.view->setClipping(true, false);
  c.view->rotate();
  // The turn's animation ends at 0.25 seconds, as the timing test shows, so half a second is
  // enough.
  omvi::testing::advanceSeconds(0.5);
  auto turned = c.render();
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->size(), (cg::Size{300, 400})) << "a quarter turn at source resolution";
  graphics_test::expectQuadrants(*turned->CGImage(), kGreen, kWhite, kRed, kBlue, 0);

  // Keep the left half of what the screen shows: the green over the red.
  cg::Rect f = c.view->clippingView()->frame();
  // Half the crop frame's width, from its left edge, keeps the turned picture's left column of
  // quadrants: green over red, 150 x 400.
  c.dragGridTo(cg::Rect::make(f.minX(), f.minY(), f.width() / 2, f.height()));
  auto half = c.render();
  ASSERT_TRUE(half);
  EXPECT_NEAR(half->size().width, 150, 1);
  EXPECT_NEAR(half->size().height, 400, 1);
  graphics_test::expectQuadrants(*half->CGImage(), kGreen, kGreen, kRed, kRed, 0);
}

// Applies a colour filter, draws a thick black stroke, turns and crops, then checks that the
// stroke is black, so it was drawn over the filtered picture rather than filtered with it.
TEST(EditingViewTest, TheFilterComesFirstAndTheDrawingLastOverTheTurnedCrop) {
  Canvas c;
  c.show(graphics_test::quadrantImage(400, 300));
  E::changeFilterType(*c.view, 11);  // inverts the colours
  E::setDrawLineWidth(*c.view, 12);
  E::setDrawColor(*c.view, ui::Color::blackColor());
  E::setDrawEnable(*c.view, true);
  // A stroke across the top of the picture, on screen from (40, 300) to (335, 300).
  ASSERT_TRUE(c.driver.drag({{40, 300}, {180, 300}, {335, 300}}, 0.3));
  // Drawing is switched off before crop mode so later gestures do not add strokes.
  E::setDrawEnable(*c.view, false);
  c.view->setClipping(true, false);
  c.view->rotate();
  omvi::testing::advanceSeconds(0.5);
  auto image = c.render();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), (cg::Size{300, 400}));
  // Inverted quadrants (cyan, magenta, yellow, black), turned counter-clockwise.
  graphics_test::expectQuadrants(*image->CGImage(), {255, 0, 255, 255}, {0, 0, 0, 255},
                                 {0, 255, 255, 255}, {255, 255, 0, 255}, 2);
  // The stroke ran along the top, 35 points into the picture; turned counter-clockwise it runs
  // down the left side, black and not inverted.
  int black = 0;
  // Rows 80, 120, … 320 make 7 samples; the stroke spans screen x 40 to 335, about picture x 43 to
  // 357, which the counter-clockwise turn maps to rows 43 to 357, covering them all.
  for (int y = 80; y <= 320; y += 40) {
    for (int column = 20; column < 80; ++column) {
      // The break counts each row once, however many columns of the band are black.
      if (graphics_test::near(image->CGImage()->pixelAt(column, y), {0, 0, 0, 255}, 30)) {
        ++black;
        break;
      }
    }
  }
  EXPECT_EQ(black, 7) << "a black band down the left edge";
}

// Three solid 200 x 100 frames of 0.2 seconds each; after an inset crop the render keeps all three
// frames, the total duration and their colours, with a narrower size.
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
  // The third frame keeps its own colour, so frames are not replaced by the first.
  EXPECT_TRUE(graphics_test::near(image->images()[2]->CGImage()->pixelAt(5, 5), kBlue, 0));

  // A frame too small for the crop gives nothing: the render fails, neither the unedited
  // animation nor a capture of the screen.
  auto broken = ui::Image::animatedImageWithImages(
      {frame(0xFFFF0000u, 200, 100), frame(0xFF00FF00u, 4, 4), frame(0xFF0000FFu, 200, 100)}, 0.6);
  // A second canvas takes over the shared option; a 4 x 4 frame cannot hold the 40 x 20 inset crop
  // of the 200 x 100 frames, and the test expects a null render.
  Canvas d;
  d.show(broken, std::nullopt);
  d.view->setClipping(true, false);
  d.dragGridTo(MZMECGRectRound(d.view->clippingView()->frame()).insetBy(40, 20));
  EXPECT_FALSE(d.render());
}

// Cases for the label arithmetic alone, without a canvas.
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
  // The same function with the zoom, the picture's scale and its size all differing from the
  // reference gives twice the grid, 200 x 140.
  EXPECT_EQ(MZEditingView::pixelSize({100, 70}, 1, 0.5, 2, {1000, 700}, {500, 350}, std::nullopt),
            (cg::Size{200, 140}))
      << "zoomed in twice, a picture of scale 2 twice its reference";

  // With the resize option set, the canvas shows no pixel label, yet crop mode still reports a
  // crop size.
  Canvas resized(std::nullopt, true);
  resized.show(codedImage(400, 300));
  EXPECT_FALSE(resized.view->imagePixel()) << "no label when resizing";
  resized.view->setClipping(true, false);
  EXPECT_TRUE(resized.view->isClipping());
  // The whole picture, give or take the truncation of the label's arithmetic.
  EXPECT_NEAR(resized.view->cropSize().width, 400, 1);
  EXPECT_NEAR(resized.view->cropSize().height, 300, 1);
}

// Under crop to size the ratio list is hidden, the index reads 0 and the grid holds the extra
// entry at 1.5; reset is offered only once the zoom differs, and it brings the grid back to its
// first size.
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
  // A 1.5 times zoom is enough to make the canvas resettable.
  clipping->setZoomScale(clipping->zoomScale() * 1.5);
  EXPECT_TRUE(c.view->canReset());
  c.view->reset();
  omvi::testing::advanceSeconds(1);
  EXPECT_EQ(c.view->gridView()->aspectRatio(), 101u);
  EXPECT_FALSE(c.view->canReset());
  cg::Rect after = c.view->gridView()->gridRect();
  EXPECT_NEAR(after.width(), grid.width(), 0.5);
  EXPECT_NEAR(after.height(), grid.height(), 0.5);

  // A free canvas outside crop mode offers the preset ratios but no reset.
  Canvas free;
  free.show(codedImage(400, 300));
  ASSERT_TRUE(free.view->aspectRatioDescs());
  EXPECT_FALSE(free.view->aspectRatioDescs()->empty());
  EXPECT_FALSE(free.view->canReset()) << "not in crop mode";
}

// In crop to size a turn produces a new turned picture, reported once through "refresh", and that
// picture replaces the view's image; the clipping view's angle stays 0, crop mode reopens after a
// second, and "didAppearClip" has been heard twice, once from show and once after the turn.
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
  omvi::testing::advanceSeconds(1);
  EXPECT_TRUE(c.view->isClipping());
  EXPECT_EQ(std::count(c.recorder->events.begin(), c.recorder->events.end(), "didAppearClip"), 2);
  auto image = c.render();
  ASSERT_TRUE(image);
  EXPECT_NEAR(image->size().width / image->size().height, 1.5, 0.01) << "still the requested ratio";
}

// The turn reports "willBeginEditing" at once and holds kZooming until it ends at 0.25 seconds;
// "didEndEditing" is not heard at 0.45 but is heard by 0.55, so it comes about 0.25 seconds after
// the zoom ends, at about 0.5.
TEST(EditingViewTest, TheEndOfAnEditIsHeardAQuarterSecondAfterTheLastZoomEnds) {
  Canvas c;
  c.show(codedImage(400, 300));
  c.view->setClipping(true, false);
  omvi::testing::advanceSeconds(1);
  // Events from opening crop mode are cleared so only the turn's events remain.
  c.recorder->events.clear();
  c.view->rotate();
  EXPECT_EQ(c.recorder->events, std::vector<std::string>{"willBeginEditing"});
  EXPECT_EQ(c.view->editedOperation(), static_cast<unsigned long>(MZEditingView::kZooming));
  omvi::testing::advanceSeconds(0.3);  // the turn ends at 0.25
  EXPECT_EQ(c.view->editedOperation(), 0u);
  omvi::testing::advanceSeconds(0.15);
  EXPECT_EQ(c.recorder->events, std::vector<std::string>{"willBeginEditing"}) << "not yet";
  omvi::testing::advanceSeconds(0.1);
  EXPECT_EQ(c.recorder->events, (std::vector<std::string>{"willBeginEditing", "didEndEditing"}));
  // The grid's mask shows again once the edit has ended.
  EXPECT_TRUE(c.view->gridView()->showMaskLayer());
}

TEST(EditingViewTest, SafeAreasNotCoveredByTheCentringBecomeExtraInsets) {
  // A 375 x 812 screen with a 44-point top and a 34-point bottom portrait safe area; the last line
  // of the test resets the profile to an empty one.
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(
      Json{{"screen", {{"width", 375}, {"height", 812}, {"scale", 3}}},
           {"safeAreaInsets",
            {{"portrait", {{"top", 44}, {"left", 0}, {"bottom", 34}, {"right", 0}}}}}}));
  {
    // A tall picture fills the height: the safe area is all extra.
    Canvas tall;
    // 300 x 1200 fitted to 812 points high is only 203 wide, so it touches both the top and the
    // bottom and all of the safe area becomes extra.
    tall.show(codedImage(300, 1200));
    EXPECT_EQ(tall.view->extraSafeAreaInsets(), (ui::EdgeInsets{44, 0, 34, 0}));
    tall.view->setClipping(true, false);
    cg::Rect grid = tall.view->gridView()->gridRect();
    // The crop's top, relative to the scroll offset, must clear the 44-point inset plus 20 points,
    // with half a point for rounding.
    EXPECT_GE(grid.minY() - tall.view->contentOffset().y, 44 + 20 - 0.5)
        << "the crop stays below the top inset";
    // A wide picture is centred far from both edges: nothing extra.
    Canvas wide;
    // 400 x 300 fits to 281.25 points, leaving about 265 points above and below, more than either
    // inset.
    wide.show(codedImage(400, 300));
    EXPECT_EQ(wide.view->extraSafeAreaInsets(), (ui::EdgeInsets{}));
  }
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(Json::object()));
}

// Picks ratio index 2, the square preset, leaves crop mode, then carries the edit data to a new
// canvas with the same picture and expects the same ratio, crop rectangle and render.
TEST(EditingViewTest, EditDataCarriesTheRatioAndTheCropToANewCanvas) {
  Canvas c;
  // Fitted to 375 x 282 points: whole points, so the untouched picture sits where a reset puts it.
  c.show(codedImage(750, 564));
  EXPECT_FALSE(c.view->photoEditData()) << "untouched, free ratio";
  c.view->setClipping(true, false);
  c.view->setAspectRatioIndex(2);
  omvi::testing::advanceSeconds(1);
  c.view->setClipping(false, false);
  auto data = c.view->photoEditData();
  ASSERT_TRUE(data);
  // The ratio sits in a nested level under "MZClippingViewData", which must both be present and
  // hold a value.
  const auto* ratio = data->get<omvi::editor::EditDictionary::Level>("MZClippingViewData");
  ASSERT_TRUE(ratio && *ratio);
  EXPECT_EQ((*ratio)->number("kMZEditingViewData_gridView_aspectRatio"), 2);
  EXPECT_TRUE(data->contains("kMZEditingViewData_clippingView"));
  auto first = c.render();

  Canvas again;
  again.show(codedImage(750, 564));
  // Edit data is applied after show, once the new canvas has its picture.
  again.view->setPhotoEditData(data);
  EXPECT_EQ(again.view->gridView()->aspectRatio(), 2u);
  EXPECT_EQ(again.view->old_aspectRatio(), 2u);
  // The restored rectangle is read from clippingRect and compared with the old canvas's clipping
  // frame to within 1e-9 points.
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

// Each size goes through reset, cancel and turn in turn; only the turn leaves edit data.
TEST(EditingViewTest, AnUntouchedPictureHasNoEditDataWhereverItsMarginsFallAndAfterACancelledCrop) {
  // 375 x 282 leaves whole margins; 375 x 375 leaves 218.5 points above, placed on 219.
  for (cg::Size size : {cg::Size{750, 564}, cg::Size{300, 300}, cg::Size{301, 457}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    Canvas c;
    c.show(codedImage(static_cast<int>(size.width), static_cast<int>(size.height)));
    EXPECT_FALSE(c.view->photoEditData());
    c.view->setClipping(true, false);
    omvi::testing::advanceSeconds(1);
    // Reset inside crop mode, then leaving crop mode, must count as untouched.
    c.view->reset();
    c.view->setClipping(false, false);
    omvi::testing::advanceSeconds(1);
    EXPECT_FALSE(c.view->photoEditData()) << "after a reset";
    c.view->setClipping(true, false);
    omvi::testing::advanceSeconds(1);
    // Cancelling a crop must count as untouched.
    c.view->cancelClipping(false);
    omvi::testing::advanceSeconds(1);
    EXPECT_FALSE(c.view->photoEditData()) << "after a cancelled crop";
    c.view->setClipping(true, false);
    // A quarter turn is a real edit even with the crop untouched.
    c.view->rotate();
    omvi::testing::advanceSeconds(1);
    c.view->setClipping(false, false);
    omvi::testing::advanceSeconds(1);
    EXPECT_TRUE(c.view->photoEditData()) << "turned";
  }
}

// Checks the two static turning routines on a 40 x 20 quadrant picture with red, green, blue and
// white at top left, top right, bottom left and bottom right; each case gives the expected size
// and corner colours.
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
  // Each result must have scale 1, and its quadrants are compared with a tolerance of 8.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.image);
    EXPECT_NEAR(k.image->size().width, k.size.width, 1);
    EXPECT_NEAR(k.image->size().height, k.size.height, 1);
    EXPECT_EQ(k.image->scale(), 1);
    graphics_test::expectQuadrants(*k.image->CGImage(), k.tl, k.tr, k.bl, k.br, 8);
  }
  // A 45-degree turn needs a bounding box (40 + 20) / √2 ≈ 42.4 wide, and the corners outside the
  // turned picture stay transparent.
  auto tilted = MZEditingView::imageRotatedByDegrees(picture, 45);
  ASSERT_TRUE(tilted);
  EXPECT_NEAR(tilted->size().width, 60 / std::sqrt(2.0), 1) << "the turned bounding box";
  EXPECT_EQ(tilted->CGImage()->pixelAt(0, 0).a, 0) << "corners left empty";
}

// --- Camera-size photos ---

const cg::Pixel kGrey{128, 128, 128, 255};
// Pure black, used to find pen strokes.
const cg::Pixel kBlack{0, 0, 0, 255};

// Grey, with the bottom row red and the right column blue: a lost row or column shows.
cg::ImageRef markedImage(int width, int height) {
  // The right column is written after the bottom row, so the bottom-right pixel is blue;
  // expectMarkedEdges leaves that pixel out of its red check.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xFF808080u);
  for (int x = 0; x < width; ++x)
    pixels[static_cast<std::size_t>(height - 1) * width + x] = 0xFFFF0000u;
  for (int y = 0; y < height; ++y)
    pixels[static_cast<std::size_t>(y) * width + width - 1] = 0xFF0000FFu;
  return cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()),
      static_cast<std::size_t>(width) * 4, cg::ImageAlphaInfo::NoneSkipFirst);
}

// Every pixel of the bottom row red and of the right column blue.
void expectMarkedEdges(const ui::Image& image) {
  // Reads pixel dimensions from the bitmap itself, not from the point size.
  const auto& pixels = *image.CGImage();
  const int w = static_cast<int>(pixels.width()), h = static_cast<int>(pixels.height());
  int bottom = 0, right = 0;
  // Stops one short of the right column, whose corner pixel is blue.
  for (int x = 0; x + 1 < w; ++x)
    bottom += graphics_test::near(pixels.pixelAt(x, h - 1), kRed, 0) ? 0 : 1;
  for (int y = 0; y < h; ++y)
    right += graphics_test::near(pixels.pixelAt(w - 1, y), kBlue, 0) ? 0 : 1;
  EXPECT_EQ(bottom, 0) << "pixels of the bottom row that are not the picture's bottom row";
  EXPECT_EQ(right, 0) << "pixels of the right column that are not the picture's right column";
}

// Where a point of the picture (in fractions of its sides) shows in the window.
cg::Point onScreen(const Canvas& c, double fx, double fy) {
  // Measures in the zooming view's bounds, so the point follows zoom, pan and turn when converted
  // into window coordinates.
  auto zooming = c.view->clippingView()->zoomingView();
  cg::Size b = zooming->bounds().size;
  return zooming->convertPointToView({fx * b.width, fy * b.height}, c.window.get());
}

// A short black pen stroke across (fx, fy) of the picture.
void stroke(Canvas& c, double fx, double fy, double width = 2) {
  // Each stroke sets the width and colour again, since an earlier stroke may have used other
  // values.
  E::setDrawLineWidth(*c.view, width);
  E::setDrawColor(*c.view, ui::Color::blackColor());
  E::setDrawEnable(*c.view, true);
  // Three points 3% of the picture's width either side of the centre make a short horizontal
  // stroke.
  cg::Point a = onScreen(c, fx - 0.03, fy), m = onScreen(c, fx, fy), b = onScreen(c, fx + 0.03, fy);
  ASSERT_TRUE(c.driver.drag({a, m, b}, 0.3));
  // Drawing is switched off so later drags or taps do not add strokes.
  E::setDrawEnable(*c.view, false);
}

// A sticker (an image, or a text) moved so that its centre is at (fx, fy) of the picture.
void stick(Canvas& c, const std::shared_ptr<MZStickerItem>& item, double fx, double fy) {
  // The new sticker becomes the sticker view's last subview, which is the one moved below.
  E::createSticker(*c.view, item);
  omvi::testing::advanceSeconds(0.5);  // an image sticker shows once loaded
  auto zooming = c.view->clippingView()->zoomingView();
  auto stickers = zooming->stickerView();
  ASSERT_TRUE(stickers && !stickers->subviews().empty());
  cg::Size b = zooming->bounds().size;
  // The centre is set with the zooming view's bounds scaled by the fractions, in the sticker
  // view's coordinates.
  stickers->subviews().back()->setCenter({fx * b.width, fy * b.height});
  // Deactivating ends the sticker's editing before the next layer or render.
  E::stickerDeactivated(*c.view);
}

// A 300 x 300 solid sticker image.
std::shared_ptr<MZStickerItem> redSticker() {
  auto item = std::make_shared<MZStickerItem>();
  item->setImage(ui::Image::imageWithCGImage(graphics_test::solidImage(300, 300, 0xFFFF0000u)));
  return item;
}

// Bold 30-point green text, with no extra style and a null rectangle.
std::shared_ptr<MZStickerItem> textSticker(const std::string& text) {
  auto item = std::make_shared<MZStickerItem>();
  ui::TextAttributes attributes;
  attributes.font = ui::Font::boldSystemFontOfSize(30);
  attributes.foregroundColor = ui::Color::colorWithRed(0, 1, 0, 1);
  item->setText(MZText{ns::AttributedString(text, attributes), std::nullopt, cg::Rect::null()});
  return item;
}

// How many pixels around (fx, fy) of the picture are near `colour`, in a box of `half` pixels.
int countNear(const ui::Image& image, double fx, double fy, int half, const cg::Pixel& colour) {
  const auto& pixels = *image.CGImage();
  const int w = static_cast<int>(pixels.width()), h = static_cast<int>(pixels.height());
  // The centre is the fraction of the pixel size, truncated.
  const int cx = static_cast<int>(fx * w), cy = static_cast<int>(fy * h);
  int n = 0;
  for (int y = std::max(0, cy - half); y <= std::min(h - 1, cy + half); y += 2) {
    for (int x = std::max(0, cx - half); x <= std::min(w - 1, cx + half); x += 2) {
      n += graphics_test::near(pixels.pixelAt(x, y), colour, 60) ? 1 : 0;
    }
  }
  return n;
}

// Six photo sizes, including the extreme 12000 x 100 and a portrait shape, each rendered with a
// stroke both untouched and after crop mode is opened and closed; the render must keep the full
// size, the marked edges and the stroke.
TEST(EditingViewTest, AnEditWithoutACropKeepsEveryRowAndColumnOfACameraPhoto) {
  struct Case {
    int width, height;
  } cases[] = {{4032, 3024}, {4000, 3000}, {1600, 1200}, {12000, 3000}, {12000, 100}, {3024, 4032}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
    for (bool visitedCrop : {false, true}) {
      SCOPED_TRACE(visitedCrop ? "after crop mode was opened and closed" : "untouched crop");
      Canvas c;
      c.show(markedImage(k.width, k.height));
      stroke(c, 0.4, 0.5);
      if (visitedCrop) {
        c.view->setClipping(true, false);
        // Crop mode on an untouched picture must report every pixel, not a rounded size.
        EXPECT_EQ(c.view->cropSize(), (cg::Size{double(k.width), double(k.height)}))
            << "the label counts every pixel";
        c.view->setClipping(false, false);
      }
      auto image = c.render();
      ASSERT_TRUE(image);
      ASSERT_EQ(image->size(), (cg::Size{double(k.width), double(k.height)}));
      expectMarkedEdges(*image);
      EXPECT_GT(countNear(*image, 0.4, 0.5, 2, kBlack), 0) << "the stroke";
    }
  }
}

// Four strokes near the corners, an image sticker and a text sticker, rendered at full size; each
// mark must be found where it was placed on screen.
TEST(EditingViewTest, StrokesStickersAndTextNearTheCornersLandAtTheSamePlaceAtFullResolution) {
  struct Case {
    int width, height;
  } cases[] = {{4032, 3024}, {12000, 3000}};
  const double corners[][2] = {{0.1, 0.15}, {0.9, 0.15}, {0.1, 0.85}, {0.9, 0.85}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
    Canvas c;
    c.show(markedImage(k.width, k.height));
    for (const auto& p : corners) stroke(c, p[0], p[1]);
    stick(c, redSticker(), 0.5, 0.5);
    stick(c, textSticker("HELLO"), 0.75, 0.7);
    auto image = c.render();
    ASSERT_TRUE(image) << "a render with every layer";
    ASSERT_EQ(image->size(), (cg::Size{double(k.width), double(k.height)}));
    for (const auto& p : corners) {
      SCOPED_TRACE("stroke at " + std::to_string(p[0]) + ", " + std::to_string(p[1]));
      EXPECT_GT(countNear(*image, p[0], p[1], 4, kBlack), 0);
      // A tenth of the height below each stroke must hold no black, so each stroke was not
      // stretched or shifted there.
      EXPECT_EQ(countNear(*image, p[0], p[1] + 0.1, 4, kBlack), 0) << "and only there";
    }
    EXPECT_GT(countNear(*image, 0.5, 0.5, 4, kRed), 0) << "the sticker";
    // The text search box is wide, k.width / 40 pixels either side, 100 for 4032.
    EXPECT_GT(countNear(*image, 0.75, 0.7, k.width / 40, {0, 255, 0, 255}), 0) << "the text";
    // Column width / 5, row half the height lies between the strokes, sticker and text, so it must
    // still be plain grey.
    EXPECT_TRUE(graphics_test::near(image->CGImage()->pixelAt(k.width / 5, k.height / 2), kGrey, 0))
        << "the photo between them";
    expectMarkedEdges(*image);
  }
}

TEST(EditingViewTest, ARenderThatCannotDrawItsLayersFailsInsteadOfDroppingThem) {
  // Wider than any bitmap can be drawn: the drawing cannot be drawn at the picture's size.
  Canvas c;
  // A 40000 x 4 picture with a stroke; the test expects the render to fail rather than return the
  // picture alone.
  c.show(markedImage(40000, 4));
  stroke(c, 0.5, 0.5);
  EXPECT_FALSE(c.render()) << "not the picture without its drawing";
}

// Preset ratios on camera sizes: 4032 x 3024 square gives 3024 x 3024 and 16:9 gives 4032 * 9 / 16
// = 2268 rows; the label, the crop size and the render must agree exactly.
TEST(EditingViewTest, RatioCropsAnswerExactlyAndTheLabelSaysTheRenderedSize) {
  struct Case {
    int width, height;
    unsigned long ratio;  // the grid's presets: 1 the original, 2 square, 4 4:3, 7 16:9
    cg::Size expected;
  } cases[] = {
      {4032, 3024, 1, {4032, 3024}}, {4032, 3024, 2, {3024, 3024}}, {4032, 3024, 7, {4032, 2268}},
      {4000, 3000, 4, {4000, 3000}}, {1199, 1199, 2, {1199, 1199}}, {1600, 1200, 2, {1200, 1200}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height) + " ratio " +
                 std::to_string(k.ratio));
    Canvas c;
    c.show(markedImage(k.width, k.height));
    c.view->setClipping(true, false);
    c.view->setAspectRatioIndex(k.ratio);
    // One second lets the grid settle on the preset before it is read.
    omvi::testing::advanceSeconds(1);
    EXPECT_EQ(c.view->cropSize(), k.expected);
    EXPECT_EQ(*c.view->imagePixel()->text(),
              std::to_string(int(k.expected.width)) + "x" + std::to_string(int(k.expected.height)));
    auto image = c.render();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), k.expected);

    // The original ratio case ends here, before the turn.
    if (k.ratio == 1) continue;  // "Original" keeps the untouched proportions after a turn
    c.view->rotate();
    omvi::testing::advanceSeconds(1);
    // After a turn, the crop must still fit within the photo's longest side, and the render must
    // equal the crop size.
    EXPECT_LE(c.view->cropSize().height, std::max(k.width, k.height));
    auto after = c.render();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), c.view->cropSize()) << "after a turn, the label is still the render";
    EXPECT_LE(after->size().width, k.height);
    EXPECT_LE(after->size().height, k.width);
  }
}

// Three photos by three requested sizes, each as taken and then turned; the label must be at least
// one pixel each way, equal the render, fit within the photo and hold the requested ratio.
TEST(EditingViewTest, CropToSizeAnswersTheLabelsSizeOnEveryPhotoAndKeepsOnePixelAtLeast) {
  const cg::Size photos[] = {{1, 1}, {1600, 1200}, {12000, 100}};
  const cg::Size sizes[] = {{300, 200}, {1, 1}, {4000, 10}};
  for (const auto& photo : photos) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) +
                   " of " + std::to_string(int(photo.width)) + "x" +
                   std::to_string(int(photo.height)));
      Canvas c(size);
      // A 1 x 1 photo with a 4000 x 10 request must still give a render of at least one pixel.
      c.show(codedImage(int(photo.width), int(photo.height)), size);
      for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "as taken");
        if (turned) {
          c.view->rotate();
          omvi::testing::advanceSeconds(1);
        }
        const cg::Size label = c.view->cropSize();
        EXPECT_GE(label.width, 1);
        EXPECT_GE(label.height, 1);
        auto image = c.render();
        ASSERT_TRUE(image) << "never a capture of the screen, never nothing";
        EXPECT_EQ(image->size(), label);
        const double longest = std::max(photo.width, photo.height);
        EXPECT_LE(image->size().width, longest);
        EXPECT_LE(image->size().height, longest);
        expectContiguousEdges(*image);
        // The ratio, up to the whole pixels of one side.
        const int g = std::gcd(int(size.width), int(size.height));
        const double aw = size.width / g, ah = size.height / g;
        EXPECT_LT(std::abs(label.width * ah - label.height * aw), std::max(aw, ah));
      }
    }
  }
}

// 1600 x 1200 at 3:2: the full width would need 1066.67 rows, truncated to 1066, and 1066 * 1.5 =
// 1599 columns.
TEST(EditingViewTest, CropToSizeKeepsEveryEdgeRowAndColumnOfTheRegion) {
  Canvas c(cg::Size{300, 200});
  c.show(codedImage(1600, 1200), cg::Size{300, 200});
  auto image = c.render();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), c.view->cropSize());
  EXPECT_EQ(image->size().width, 1599) << "3:2 of 1066 rows";
  EXPECT_EQ(image->size().height, 1066);
  // Every edge row and column must come from neighbouring source pixels.
  expectContiguousEdges(*image);
}
// Each photo is stored 400 x 300 with a turned orientation, and the upright copy from
// MZME_fixOrientation gives the expected pixels.
TEST(EditingViewTest, ASidewaysPhotoRendersUprightWhetherCroppedOrNot) {
  // Stored 400 x 300 and shown turned, as a camera writes EXIF orientations 6 and 8.
  for (auto orientation : {ui::ImageOrientation::Right, ui::ImageOrientation::Left}) {
    SCOPED_TRACE(orientation == ui::ImageOrientation::Right ? "EXIF 6" : "EXIF 8");
    auto photo = ui::Image::imageWithCGImage(codedImage(400, 300), 1, orientation);
    // The upright copy is 300 x 400, the reference the renders are compared with.
    auto upright = UIImage_MZBlurryBrush::MZME_fixOrientation(photo);
    ASSERT_TRUE(upright);
    ASSERT_EQ(upright->size(), (cg::Size{300, 400}));
    {
      Canvas c;
      // Without a crop, the render must be the upright photo; the sampled points avoid the stroke
      // at the centre.
      c.show(photo, std::nullopt);
      stroke(c, 0.5, 0.5);
      auto image = c.render();
      ASSERT_TRUE(image);
      ASSERT_EQ(image->size(), (cg::Size{300, 400}));
      for (auto [x, y] : {std::pair{0, 0}, {299, 0}, {0, 399}, {299, 399}, {150, 20}}) {
        EXPECT_EQ(sourceOf(*image, x, y), sourceOf(*upright, x, y)) << x << "," << y;
      }
    }
    // Crop to size 300 x 200 on the upright 300 x 400 keeps the full width and 200 rows centred,
    // starting at (400 − 200) / 2 = 100.
    Canvas c(cg::Size{300, 200});
    c.show(photo, std::nullopt, cg::Size{300, 200});
    auto image = c.render();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), c.view->cropSize());
    EXPECT_EQ(image->size(), (cg::Size{300, 200}));
    const cg::Point first = sourceOf(*image, 0, 0);
    EXPECT_EQ(first, sourceOf(*upright, 0, 100)) << "the centred 3:2 of the upright photo";
    // The last pixel is upright row 100 + 199 = 299.
    EXPECT_EQ(sourceOf(*image, 299, 199), sourceOf(*upright, 299, 299));
  }
}

}  // namespace
