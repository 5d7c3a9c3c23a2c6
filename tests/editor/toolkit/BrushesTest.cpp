/*
 * Exercises the drawing brushes and their shared cache against images written into a sandbox
 * bundle at run time. Tests that need images build a BrushFixture first. It renews the shared
 * brush cache, writes three one-colour stamps, a half-opaque chalk texture and a smear tip as
 * PNGs, then opens them as a bundle that brushes read through setBundle. Photo-backed brushes
 * (smear, eraser, mosaic, blur) load their pattern off the main flow and answer through a
 * callback, so tests pump the main loop until a flag set there turns true. Most brushes are
 * checked twice: once on the live layer built from touches and once on the layer rebuilt from the
 * recorded track dictionary.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/MZBBPattern.h"
#include "editor/toolkit/MZBlurryBrush.h"
#include "editor/toolkit/MZBrushCache.h"
#include "editor/toolkit/MZChalkBrush.h"
#include "editor/toolkit/MZDrawView.h"
#include "editor/toolkit/MZEraserBrush.h"
#include "editor/toolkit/MZFluorescentBrush.h"
#include "editor/toolkit/MZHighlightBrush.h"
#include "editor/toolkit/MZMosaicBrush.h"
#include "editor/toolkit/MZSmearBrush.h"
#include "editor/toolkit/MZStampBrush.h"
#include "editor/toolkit/Registration.h"
#include "platform/base/Random.h"
#include "platform/coreimage/Filter.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ShapeLayer.h"
#include "tests/editor/toolkit/LayerPixel.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

// Writes the image as PNG at the given scale (2 by default, matching the @2x names), creating
// missing folders first; e.g. a 40 x 20-pixel image becomes 20 x 10 points.
void writePng(const fs::path& path, const cg::ImageRef& image, double scale = 2) {
  fs::create_directories(path.parent_path());
  auto bytes = *ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(image, scale));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A bundle of brush images: stamps of one colour each, a chalk texture opaque in its left half,
// a smear tip of 20 x 10 points.
struct BrushFixture {
  fs::path root = omvi::testing::sandbox() / "Brushes.bundle";
  std::shared_ptr<ns::Bundle> bundle;
  // Bundle paths in the order the stamp brush cycles through them.
  std::vector<std::string> stamps{"brush/s/1@2x.png", "brush/s/2@2x.png", "brush/s/3@2x.png"};

  BrushFixture() {
    editor_toolkit::registerBrushClasses();
    // Renews the shared cache so patterns cached by earlier tests cannot leak into this one.
    MZBrushCache::renew();
    writePng(root / stamps[0], graphics_test::solidImage(20, 20, 0xFFFF0000u));
    writePng(root / stamps[1], graphics_test::solidImage(20, 20, 0xFF00FF00u));
    writePng(root / stamps[2], graphics_test::solidImage(20, 20, 0xFF0000FFu));
    // 16 x 16 pixels cleared to 0, then the first 8 of every row set to 0xFFFFFFFF, so the left
    // half is opaque; rows are 64 bytes, 16 pixels of 4 bytes each.
    std::vector<std::uint32_t> half(16 * 16, 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) half[y * 16 + x] = 0xFFFFFFFFu;
    writePng(root / "brush/chalk@2x.png",
             cg::Image::createWithPixels(16, 16, reinterpret_cast<const std::uint8_t*>(half.data()),
                                         64));
    // 40 x 20 pixels at scale 2 gives the 20 x 10-point tip.
    writePng(root / "brush/tip@2x.png", graphics_test::solidImage(40, 20, 0xFFFFFFFFu));
    bundle = ns::Bundle::bundleWithPath(root);
  }
};

// Wraps a bitmap as a UI image without a scale argument; used as the photo handed to the brush
// loaders.
std::shared_ptr<ui::Image> photo(const cg::ImageRef& image) {
  return ui::Image::imageWithCGImage(image);
}

// Runs the main loop until flag turns true and returns pumpUntil's result, so callers can ASSERT
// that an asynchronous callback arrived. The lambda reads flag by reference on every check.
bool pump(const bool& flag) {
  return dispatch::MainLoopDriver::pumpUntil([&] { return flag; });
}

// Default width is 22.5. A colour set at alpha 1 comes back at 0.5, and the layer rebuilt from the
// track keeps 0.5, the square cap and the width, so the halving is not applied a second time on
// rebuild.
TEST(BrushesTest, FluorescentColoursAreHalfTransparentAndStayHalfOnRebuild) {
  MZFluorescentBrush brush;
  EXPECT_EQ(brush.lineWidth(), 22.5);
  brush.setLineColor(ui::Color::colorWithRed(0, 0, 1, 1));
  EXPECT_EQ(brush.lineColor()->alpha(), 0.5);
  auto layer = std::dynamic_pointer_cast<ca::ShapeLayer>(brush.createDrawLayerWithPoint({10, 10}));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->lineCap(), cg::LineCap::Square);
  brush.addPoint({50, 10});
  auto rebuilt = std::dynamic_pointer_cast<ca::ShapeLayer>(
      MZBrush::drawLayerWithTrackDict(*brush.allTracks()));
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->strokeColor()->alpha(), 0.5);
  EXPECT_EQ(rebuilt->lineCap(), cg::LineCap::Square);
  EXPECT_EQ(rebuilt->lineWidth(), 22.5);
}

// The tinted pattern is cached per colour: reading lineColor twice, or setting the colour it
// already has, returns the same image, while a new colour makes a new tile.
TEST(BrushesTest, ChalkTintsItsTextureAndRemakesItOnlyForANewColour) {
  BrushFixture f;
  MZChalkBrush brush("brush/chalk@2x.png");
  brush.setBundle(f.bundle);
  auto red = brush.lineColor();
  ASSERT_TRUE(red && red->patternImage());
  EXPECT_EQ(brush.lineColor()->patternImage(), red->patternImage()) << "cached";
  brush.setLineColor(ui::Color::redColor());
  EXPECT_EQ(brush.lineColor()->patternImage(), red->patternImage()) << "same colour, same pattern";
  brush.setLineColor(ui::Color::blueColor());
  auto blue = brush.lineColor();
  ASSERT_TRUE(blue && blue->patternImage());
  EXPECT_NE(blue->patternImage(), red->patternImage());
  // Pixel (2, 5) lies in the opaque left half of the 16-wide texture and (12, 5) in the clear
  // right half.
  const auto& tile = *blue->patternImage()->CGImage();
  EXPECT_EQ(tile.pixelAt(2, 5), (cg::Pixel{0, 0, 255, 255})) << "tinted where the chalk is";
  EXPECT_EQ(tile.pixelAt(12, 5).a, 0) << "clear where it is not";
  // A chalk brush with no texture name, once the cache is emptied, yields no colour and no layer.
  MZChalkBrush nameless;
  nameless.setBundle(f.bundle);
  MZBrushCache::share()->removeAllObjects();
  EXPECT_FALSE(nameless.lineColor().has_value());
  EXPECT_EQ(nameless.createDrawLayerWithPoint({1, 1}), nullptr);
}

// Width 5 times scale 10 gives 50 x 50 stamps, and spacing 1 makes the test require centres at
// least 51 apart. Touch-down at 0 places nothing; of the touches 1, 6, 11 and on to 196, the
// stamps fall at 1, then 56, 111 and 166, and the next would need 217, past the last touch.
TEST(BrushesTest, StampsKeepTheirSpacingSkipTheTouchDownAndRebuildInPlace) {
  BrushFixture f;
  MZStampBrush brush;
  brush.setBundle(f.bundle);
  brush.setPatterns(f.stamps);
  brush.setLineWidth(5);
  brush.setScale(10);
  brush.setSpacing(1);
  auto layer = brush.createDrawLayerWithPoint({0, 100});
  ASSERT_TRUE(layer);
  EXPECT_EQ(mz_level(*layer), 3);
  for (double x = 1; x <= 200; x += 5) brush.addPoint({x, 100});
  const auto& stamps = layer->sublayers();
  ASSERT_EQ(stamps.size(), 4u) << "at 1, 56, 111, 166";
  // Points are recorded as strings, starting from the first stamped touch rather than the
  // touch-down.
  EXPECT_EQ(brush.allPoints().front(), "{1, 100}");
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    EXPECT_EQ(stamps[i]->frame().size, (cg::Size{50, 50}));
    if (i) {
      EXPECT_GE(stamps[i]->frame().midX() - stamps[i - 1]->frame().midX(), 51);
    }
  }
  // Pixels at 1 and 166 match the first stamp image and 56 the second, so the images are used in
  // turn and wrap after three.
  EXPECT_EQ(toolkit_test::pixelAt(*layer, 1, 100), 0xFFFF0000u);
  EXPECT_EQ(toolkit_test::pixelAt(*layer, 56, 100), 0xFF00FF00u);
  EXPECT_EQ(toolkit_test::pixelAt(*layer, 166, 100), 0xFFFF0000u) << "the images in turn";

  // The rebuilt layer must repeat every frame and reuse the same contents object for each stamp.
  auto rebuilt = MZBrush::drawLayerWithTrackDict(*brush.allTracks());
  ASSERT_TRUE(rebuilt);
  ASSERT_EQ(rebuilt->sublayers().size(), stamps.size());
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    EXPECT_EQ(rebuilt->sublayers()[i]->frame(), stamps[i]->frame());
    EXPECT_EQ(rebuilt->sublayers()[i]->contents(), stamps[i]->contents());
  }

  // No patterns, or missing images: nothing placed, nothing recorded, no track.
  for (std::vector<std::string> patterns :
       {std::vector<std::string>{}, std::vector<std::string>{"brush/none.png"}}) {
    // Each pass sets empty or unreadable patterns; the layer then stays empty and no track is
    // recorded.
    brush.setPatterns(patterns);
    auto empty = brush.createDrawLayerWithPoint({0, 0});
    brush.addPoint({10, 10});
    brush.addPoint({100, 10});
    EXPECT_TRUE(empty->sublayers().empty());
    EXPECT_FALSE(brush.allTracks().has_value());
  }
}

TEST(BrushesTest, SmearDabsLandNearTheTouchInThePhotosColoursAndRebuildTheSame) {
  BrushFixture f;
  auto view = std::make_shared<MZDrawView>(cg::Rect::make(0, 0, 200, 100));
  // The photo: left half red, right half blue, at canvas size.
  std::vector<std::uint32_t> pixels(200 * 100);
  // Stored 0xFFFF0000 for x below 100 and 0xFF0000FF from 100 on, in rows of 800 bytes; the dab
  // colours below are checked against this split at x = 100.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) pixels[y * 200 + x] = x < 100 ? 0xFFFF0000u : 0xFF0000FFu;
  auto picture = photo(cg::Image::createWithPixels(
      200, 100, reinterpret_cast<const std::uint8_t*>(pixels.data()), 800));
  bool done = false;
  bool made = false;
  // With the cache allowed, the first load answers only after the pump, while an identical second
  // load calls back before it returns.
  MZSmearBrush::loadBrushImage(picture, {200, 100}, true, [&](bool ok) { made = ok, done = true; });
  ASSERT_TRUE(pump(done));
  ASSERT_TRUE(made);
  bool again = false;
  MZSmearBrush::loadBrushImage(picture, {200, 100}, true, [&](bool ok) { again = ok; });
  EXPECT_TRUE(again) << "cached: at once";

  auto smear = std::make_shared<MZSmearBrush>("brush/tip@2x.png");
  smear->setBundle(f.bundle);
  smear->setLineWidth(10);
  // Seeding fixes the dabs' random offsets, so the twin below, seeded the same way, must record
  // identical points.
  base::seedRandom(7);
  auto layer = smear->createDrawLayerWithPoint({20, 50});
  view->layer()->addSublayer(layer);
  std::vector<cg::Point> touches{{40, 50}, {60, 50}, {150, 50}, {170, 60}};
  for (cg::Point p : touches) smear->addPoint(p);
  ASSERT_EQ(smear->points().size(), touches.size());
  // Each dab centre, read back from its string, stays within 10 in x and 5 in y of its touch, and
  // its colour is the photo's colour on that side of x = 100.
  for (std::size_t i = 0; i < touches.size(); ++i) {
    auto centre =
        *omvi::editor::PointFromString(*smear->points()[i].get<std::string>(kMZSmearBrushPoint));
    EXPECT_LE(std::abs(centre.x - touches[i].x), 10) << i;
    EXPECT_LE(std::abs(centre.y - touches[i].y), 5) << i;
    const ui::Color* color = smear->points()[i].get<ui::Color>(kMZSmearBrushColor);
    ASSERT_TRUE(color) << i;
    EXPECT_EQ(*color, centre.x < 100 ? ui::Color::colorWithRed(1, 0, 0, 1)
                                     : ui::Color::colorWithRed(0, 0, 1, 1));
  }
  // The same seed gives the same dabs.
  base::seedRandom(7);
  MZSmearBrush twin("brush/tip@2x.png");
  twin.setBundle(f.bundle);
  twin.setLineWidth(10);
  view->layer()->addSublayer(twin.createDrawLayerWithPoint({20, 50}));
  for (cg::Point p : touches) twin.addPoint(p);
  EXPECT_EQ(twin.points(), smear->points());

  // Rebuilding gives one sublayer per touch, and the pixel under each touch matches the live
  // layer.
  auto rebuilt = MZBrush::drawLayerWithTrackDict(*smear->allTracks());
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->sublayers().size(), touches.size());
  for (cg::Point p : touches) {
    EXPECT_EQ(toolkit_test::pixelAt(*rebuilt, p.x, p.y), toolkit_test::pixelAt(*layer, p.x, p.y))
        << p.x;
  }
  // Without the photo the dabs are the plain tip.
  ui::Application::sharedApplication()->receiveMemoryWarning();
  // A memory warning drops the smear pattern, so new dabs carry no colour entry and fall back to
  // the plain tip.
  EXPECT_FALSE(MZSmearBrush::smearBrushCache());
  smear->createDrawLayerWithPoint({20, 50});
  smear->addPoint({40, 50});
  EXPECT_FALSE(smear->points()[0].contains(kMZSmearBrushColor));
}

TEST(BrushesTest, TheEraserWaitsForItsPhotoAndColoursStrokesMadeBefore) {
  BrushFixture f;
  MZEraserBrush brush;
  // Default width is 9, and no layer can be made until a photo has been loaded.
  EXPECT_EQ(brush.lineWidth(), 9);
  EXPECT_EQ(brush.createDrawLayerWithPoint({1, 1}), nullptr) << "no photo yet";
  bool done = false;
  MZEraserBrush::loadEraserImage(photo(graphics_test::solidImage(20, 20, 0xFF00FF00u)), {100, 100},
                                 true, [&](bool) { done = true; });
  ASSERT_TRUE(pump(done));
  auto layer = std::dynamic_pointer_cast<ca::ShapeLayer>(brush.createDrawLayerWithPoint({10, 10}));
  ASSERT_TRUE(layer);
  brush.addPoint({60, 10});
  brush.addPoint({90, 10});
  // x = 50 lies on the stroke drawn from 10 to 60, so it shows the loaded photo's colour.
  EXPECT_EQ(toolkit_test::pixelAt(*layer, 50, 10), 0xFF00FF00u);
  // A new photo, loaded without the cache, reaches the stroke already drawn.
  done = false;
  // Loading with false bypasses the cache, and the stroke already on screen must show the new
  // photo.
  MZEraserBrush::loadEraserImage(photo(graphics_test::solidImage(20, 20, 0xFFFF0000u)), {100, 100},
                                 false, [&](bool) { done = true; });
  ASSERT_TRUE(pump(done));
  EXPECT_EQ(toolkit_test::pixelAt(*layer, 50, 10), 0xFFFF0000u);
}

TEST(BrushesTest, TheHighlighterRecordsBothColoursAndRebuildsOuterBeneathInner) {
  MZHighlightBrush brush;
  brush.setOuterLineColor(ui::Color::blueColor());
  auto layer = brush.createDrawLayerWithPoint({10, 50});
  ASSERT_TRUE(layer);
  brush.addPoint({100, 50});
  brush.addPoint({190, 50});
  auto track = *brush.allTracks();
  EXPECT_EQ(*track.get<ui::Color>(kMZHighlightBrushOuterLineColor), ui::Color::blueColor());
  EXPECT_EQ(*track.get<ui::Color>(kMZHighlightBrushLineColor), ui::Color::whiteColor());
  // The outer width is recorded as 5 / 1.6, i.e. 3.125, alongside the blue outer and white inner
  // colours.
  EXPECT_EQ(track.number(kMZHighlightBrushOuterLineWidth), 5 / 1.6);
  auto rebuilt = MZBrush::drawLayerWithTrackDict(track);
  ASSERT_TRUE(rebuilt);
  for (auto* l : {layer.get(), rebuilt.get()}) {
    // Both the live and the rebuilt layer show the inner colour at the stroke's middle and the
    // outer colour 4.5 below it.
    EXPECT_EQ(toolkit_test::pixelAt(*l, 100, 50), 0xFFFFFFFFu) << "inner line in the middle";
    EXPECT_EQ(toolkit_test::pixelAt(*l, 100, 50 + 4.5), 0xFF0000FFu) << "outer edge";
  }
  // With no line colour, neither a track nor a layer can be made.
  brush.setLineColor(std::nullopt);
  EXPECT_FALSE(brush.allTracks().has_value());
  EXPECT_EQ(brush.createDrawLayerWithPoint({0, 0}), nullptr);
}

TEST(BrushesTest, PatternLoadsReuseTheCacheUnlessToldAndBlurKeepsTheCanvasSize) {
  BrushFixture f;
  auto picture = photo(graphics_test::gradientImage(64, 48));
  bool first = false, ok = false;
  MZMosaicBrush::loadBrushImage(picture, 15, {160, 120}, true,
                                [&](bool made) { ok = made, first = true; });
  // Still false right after the call, because the mosaic is made away from the main loop.
  EXPECT_FALSE(first) << "made on a background queue";
  ASSERT_TRUE(pump(first));
  EXPECT_TRUE(ok);
  auto colour = MZMosaicBrush().lineColor();
  ASSERT_TRUE(colour && colour->patternImage());
  bool second = false;
  MZMosaicBrush::loadBrushImage(picture, 15, {160, 120}, true, [&](bool made) { second = made; });
  EXPECT_TRUE(second) << "at once from the cache";
  EXPECT_EQ(MZMosaicBrush().lineColor()->patternImage(), colour->patternImage());
  bool third = false;
  MZMosaicBrush::loadBrushImage(picture, 15, {160, 120}, false, [&](bool) { third = true; });
  // Loading with false drops the cached pattern at once, so no stale pattern is read while the new
  // one is made.
  EXPECT_FALSE(MZMosaicBrush::mosaicBrushCache()) << "dropped until made again";
  ASSERT_TRUE(pump(third));
  EXPECT_NE(MZMosaicBrush().lineColor()->patternImage(), colour->patternImage());

  bool none = true;
  // A null photo fails at once through the callback.
  MZBlurryBrush::loadBrushImage(nullptr, 5, {160, 120}, true, [&](bool made) { none = made; });
  EXPECT_FALSE(none);

  auto blurred = UIImage_MZBlurryBrush::MZBB_patternGaussianImageWithSize(
      *picture, {160, 120}, [](const ci::ImageRef& input) {
        auto filter = ci::Filter::filterWithName("CIGaussianBlur");
        filter->setValue(input, ci::kCIInputImageKey);
        filter->setValue(5.0, "inputRadius");
        return filter;
      });
  ASSERT_TRUE(blurred);
  // The blur grows the image's extent, so the helper must crop back to the canvas size.
  EXPECT_EQ(blurred->size(), (cg::Size{160, 120})) << "the blur's wider output is cut back";
}

TEST(BrushesTest, MosaicCellsAreUniformAndTakeThePictureAtTheirCentres) {
  // A picture of 3-pixel checks, pixellated at 15 from the default centre (150, 150): cells
  // start at multiples of 15 in filter space.
  std::vector<std::uint32_t> pixels(90 * 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 90; ++x)
      pixels[y * 90 + x] = ((x / 3 + y / 3) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
  auto checks = cg::Image::createWithPixels(
      90, 60, reinterpret_cast<const std::uint8_t*>(pixels.data()), 360);
  auto filter = ci::Filter::filterWithName("CIPixellate");
  filter->setDefaults();
  filter->setValue(ci::Image::imageWithCGImage(checks), ci::kCIInputImageKey);
  filter->setValue(15.0, "inputScale");
  auto out = filter->outputImage()->renderRect(cg::Rect::make(0, 0, 90, 60));
  ASSERT_TRUE(out);
  for (int cy = 0; cy < 4; ++cy) {
    for (int cx = 0; cx < 6; ++cx) {
      // Filter y is up; the bitmap's rows run down.
      int fx = cx * 15 + 7, fy = cy * 15 + 7;
      // Cell (cx, cy) spans 15 filter units from cx * 15, and its centre 7 in is read from the
      // source with y flipped by 59 - fy for the 60-row bitmap; e.g. cell (1, 0) takes source
      // pixel (22, 52).
      cg::Pixel centre = checks->pixelAt(fx, 59 - fy);
      // Offsets 0, 7 and 14 on each axis give nine samples per cell, and every one must equal the
      // centre pixel.
      for (int dy = 0; dy < 15; dy += 7)
        for (int dx = 0; dx < 15; dx += 7)
          EXPECT_EQ(out->pixelAt(cx * 15 + dx, 59 - (cy * 15 + dy)), centre) << cx << "," << cy;
    }
  }
}

TEST(BrushesTest, TheOrientationTransformTurnsEachOrientationUpright) {
  using O = ui::ImageOrientation;
  struct Case {
    O orientation;
    cg::Point corner;  // where the stored pixel space's (0, 0) goes
  };
  auto image = [](O o) {
    return ui::Image::imageWithCGImage(graphics_test::solidImage(40, 20, 0xFF000000u), 2, o);
  };
  // Stored pixels 40 x 20.
  for (const Case& c : std::vector<Case>{{O::Up, {0, 0}},
                                         {O::Down, {40, 20}},
                                         {O::Left, {20, 0}},
                                         {O::Right, {0, 40}},
                                         {O::UpMirrored, {40, 0}},
                                         {O::DownMirrored, {0, 20}},
                                         {O::LeftMirrored, {20, 40}},
                                         {O::RightMirrored, {0, 0}}}) {
    // Applies the transform to the origin; e.g. Down moves it to the far corner (40, 20), while
    // RightMirrored leaves it at (0, 0).
    auto t = UIImage_MZBlurryBrush::MZBB_preferredTransform(*image(c.orientation));
    cg::Point p = t.apply(cg::Point{0, 0});
    EXPECT_NEAR(p.x, c.corner.x, 1e-9) << static_cast<int>(c.orientation);
    EXPECT_NEAR(p.y, c.corner.y, 1e-9) << static_cast<int>(c.orientation);
  }
}

// With a limit of 2, five plain entries leave k4 but evict k0, while the forced entry survives. A
// memory warning then removes forced and plain entries alike.
TEST(BrushesTest, ForcedEntriesOutliveTheLimitAndAMemoryWarningDropsAll) {
  auto cache = MZBrushCache::renew();
  EXPECT_EQ(cache->name(), "BrushCache");
  cache->setCountLimit(2);
  cache->setForceObject(1, "forced");
  for (int i = 0; i < 5; ++i) cache->setObject(i, "k" + std::to_string(i));
  EXPECT_FALSE(cache->objectForKey("k0").has_value());
  EXPECT_TRUE(cache->objectForKey("k4").has_value());
  EXPECT_TRUE(cache->objectForKey("forced").has_value());
  ui::Application::sharedApplication()->receiveMemoryWarning();
  EXPECT_FALSE(cache->objectForKey("forced").has_value());
  EXPECT_FALSE(cache->objectForKey("k4").has_value());
}

TEST(BrushesTest, AClosingEditorNeitherEmptiesNorFillsTheNextOnesCache) {
  auto picture = photo(graphics_test::gradientImage(32, 32));
  auto first = MZBrushCache::renew();
  bool loaded = false;
  MZMosaicBrush::loadBrushImage(picture, 15, {64, 64}, true, [&](bool) { loaded = true; });
  // The first editor closes and the next one opens before the load lands.
  auto second = MZBrushCache::renew();
  second->setForceObject(ui::Color::blueColor(), kMZBlurryBrushImageColor);
  ASSERT_TRUE(pump(loaded));
  EXPECT_FALSE(MZMosaicBrush::mosaicBrushCache()) << "the late pattern went to the first editor";
  // Freeing a cache that is no longer shared leaves the current one and its forced entry
  // untouched; only freeing the current cache drops it from share.
  MZBrushCache::free(first);
  EXPECT_EQ(MZBrushCache::share(), second);
  EXPECT_TRUE(MZBlurryBrush::blurryBrushCache())
      << "the late free left the second editor's entries";
  MZBrushCache::free(second);
  EXPECT_NE(MZBrushCache::share(), second) << "its own free drops it";
}

}  // namespace
