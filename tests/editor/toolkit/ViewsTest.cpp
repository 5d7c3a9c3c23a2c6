/*
 * Tests the editor's image views and the helpers around them, checking rendered pixels against a
 * 40 x 20 test picture. Its four quadrants come out red, green, blue and white when sampled in
 * reading order. The MZContextImageView tests create, keep and drop a drawing context as its type
 * changes, and render still pictures and video frames in every type. Other tests cover the filter
 * and GIF views and the sample-buffer holder. The MZLView tests cut a large picture into tiles on
 * an operation queue, draw them on other threads, and check the tile grid under concurrent reads.
 * Work that runs later is driven with MainLoopDriver by pumping, draining or advancing the clock.
 * Several tests set the global main-screen scale, so each one sets it before rendering.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "editor/toolkit/MZContext.h"
#include "editor/toolkit/MZContextImageView.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZFilter.h"
#include "editor/toolkit/MZFilterGifView.h"
#include "editor/toolkit/MZLTiledLayer.h"
#include "editor/toolkit/MZLView.h"
#include "editor/toolkit/MZLViewContext.h"
#include "editor/toolkit/MZSampleBufferHolder.h"
#include "editor/toolkit/MZWeakSelectorTarget.h"
#include "platform/coreimage/Renderers.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

using graphics_test::kBlue;
using graphics_test::kGreen;
using graphics_test::kRed;
using graphics_test::kWhite;

// The picture comes from graphics_test::quadrantImage(40, 20) at scale 1. The orientation only
// labels the UIImage; the pixels are not turned.
std::shared_ptr<ui::Image> quadrant(ui::ImageOrientation orientation = ui::ImageOrientation::Up) {
  return ui::Image::imageWithCGImage(graphics_test::quadrantImage(40, 20), 1, orientation);
}

// Colours at the middle of each quadrant of a rendered picture.
std::array<cg::Pixel, 4> quadrants(const cg::Image& image) {
  // Samples the centre of each quadrant in the order top-left, top-right, bottom-left,
  // bottom-right; for 40 x 20 that is (10,5), (30,5), (10,15) and (30,15).
  int w = image.width(), h = image.height();
  return {image.pixelAt(w / 4, h / 4), image.pixelAt(3 * w / 4, h / 4),
          image.pixelAt(w / 4, 3 * h / 4), image.pixelAt(3 * w / 4, 3 * h / 4)};
}

// The context is made lazily by the first image and dropped whenever a different type is set; the
// subviews follow it, holding only the view for the current type.
TEST(MZContextImageViewTest, ContextComesWithTheFirstImageAndGoesWithTheType) {
  auto view = std::make_shared<MZContextImageView>(cg::Rect::make(0, 0, 40, 20));
  view->setContextType(MZContextTypeDefault);
  // A null CIImage does not count as a first image: still no context and no subview.
  view->setCIImage(nullptr);
  EXPECT_FALSE(view->context());
  EXPECT_TRUE(view->subviews().empty());

  view->setImageByUIImage(quadrant());
  ASSERT_TRUE(view->context());
  ASSERT_TRUE(view->UIView());
  EXPECT_EQ(view->subviews().at(0), view->UIView());

  auto context = view->context();
  view->setContextType(MZContextTypeDefault);  // the same: kept
  EXPECT_EQ(view->context(), context);
  EXPECT_EQ(view->subviews().size(), 1u);

  // Switching types clears both the context and the hosting subview; the next image builds the
  // GLKView, and the plain UIView is no longer reachable.
  view->setContextType(MZContextTypeEAGL);
  EXPECT_FALSE(view->context());
  EXPECT_TRUE(view->subviews().empty());
  view->setImageByUIImage(quadrant());
  ASSERT_TRUE(view->GLKView());
  EXPECT_EQ(view->subviews().at(0), view->GLKView());
  EXPECT_FALSE(view->UIView());

  view->setContextType(MZContextTypeMetal);
  view->setImageByUIImage(quadrant());
  ASSERT_TRUE(view->MTKView());
  EXPECT_TRUE(view->MTLCommandQueue());
  EXPECT_EQ(view->subviews().size(), 1u);

  // Core Graphics needs a drawing context: none until the view draws.
  view->setContextType(MZContextTypeCoreGraphics);
  view->setImageByUIImage(quadrant());
  EXPECT_FALSE(view->context());
  ui::Renderer::imageOfView(*view, 1);
  ASSERT_TRUE(view->context());
  EXPECT_EQ(view->context()->type(), MZContextTypeCoreGraphics);

  // 9 is outside the types the other tests use (1 to 5), so the next image must throw; ADD_FAILURE
  // catches a call that returns normally.
  view->setContextType(9);
  try {
    view->setImageByUIImage(quadrant());
    ADD_FAILURE() << "no exception";
  } catch (const ns::Exception& e) {
    EXPECT_EQ(e.name(), "InvalidContextType");
  }
}

TEST(MZContextImageViewTest, EveryContextTypeShowsThePicture) {
  ui::setMainScreenScale(1);
  // Types 1 to 5 are the ones the view knows. The large-image type draws its tiles asynchronously,
  // so the loop is pumped until every tile is drawn before the snapshot.
  for (long type = 1; type <= 5; ++type) {
    SCOPED_TRACE(type);
    auto view = std::make_shared<MZContextImageView>(cg::Rect::make(0, 0, 40, 20));
    view->setContextType(type);
    view->setImageByUIImage(quadrant());
    if (type == MZContextTypeLargeImage) {
      ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
          [&] { return view->MZLView() && view->MZLView()->tiledLayer().hasDrawnAllTiles(); }));
    }
    auto shot = ui::Renderer::imageOfView(*view, 1);
    ASSERT_TRUE(shot);
    EXPECT_EQ(quadrants(*shot->CGImage()), (std::array{kRed, kGreen, kBlue, kWhite}));
  }
}

TEST(MZContextImageViewTest, RenderingOut) {
  auto view = std::make_shared<MZContextImageView>(cg::Rect::make(0, 0, 100, 100));
  view->setContextType(MZContextTypeDefault);
  // Nothing to render before any image has been set.
  EXPECT_FALSE(view->renderedUIImage());
  auto up = quadrant();
  view->setImageByUIImage(up);
  auto out = view->renderedUIImage();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->scale(), 1);
  EXPECT_EQ(out->imageOrientation(), ui::ImageOrientation::Up);
  // With the Up orientation the render is pixel-for-pixel the source, row by row over the whole 40
  // x 20 picture.
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(out->CGImage()->pixelAt(x, y), up->CGImage()->pixelAt(x, y));
  }

  // A sideways photo comes out upright.
  auto right =
      ui::Image::imageWithCGImage(graphics_test::quadrantImage(40, 20)->applyingExifOrientation(8),
                                  1, ui::ImageOrientation::Right);
  // The transform moves up by the image height (20) and then rotates by -π/2. The output width of
  // 40 and the unchanged quadrants show the picture is upright again.
  EXPECT_EQ(MZContextImageView::preferredCIImageTransformFromUIImage(*right),
            cg::AffineTransform::identity().translatedBy(0, 20).rotatedBy(-std::numbers::pi / 2));
  view->setImageByUIImage(right);
  auto upright = view->renderedUIImage();
  EXPECT_EQ(upright->CGImage()->width(), 40);
  EXPECT_EQ(quadrants(*upright->CGImage()), (std::array{kRed, kGreen, kBlue, kWhite}));

  // Scaling by content mode, without translation.
  view->setImageByUIImage(up);
  view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  // Fitting 40 x 20 into 80 x 80 uses the smaller factor, min(80/40, 80/20) = 2, giving 80 x 40.
  // Fill below uses the larger, 4, giving 160 x 80. With automatic scaling off, the image keeps 40
  // x 20.
  EXPECT_EQ(view->renderedCIImageInRect(cg::Rect::make(0, 0, 80, 80))->extent(),
            cg::Rect::make(0, 0, 80, 40));
  view->setContentMode(ui::ViewContentMode::ScaleAspectFill);
  EXPECT_EQ(view->renderedCIImageInRect(cg::Rect::make(0, 0, 80, 80))->extent(),
            cg::Rect::make(0, 0, 160, 80));
  view->setScaleAndResizeCIImageAutomatically(false);
  EXPECT_EQ(view->renderedCIImageInRect(cg::Rect::make(0, 0, 80, 80))->extent(),
            cg::Rect::make(0, 0, 40, 20));
  cg::Rect r = cg::Rect::make(0, 0, 80, 80);
  // With automatic scaling off, the draw rectangle comes back unchanged.
  EXPECT_EQ(view->scaleAndResizeDrawRect(r, view->CIImage()), r);
}

TEST(MZFilterImageViewTest, FilterAppliesToEveryRenderedImage) {
  auto view = std::make_shared<MZDataFilterImageView>(cg::Rect::make(0, 0, 40, 20));
  view->setContextType(MZContextTypeDefault);
  view->setImageByUIImage(quadrant());
  EXPECT_TRUE(view->data().is_null());
  // Type 11 is stored in data() under the key MZDataFilterImageViewData. Its effect is read only
  // as pixels below: the top-left red quadrant renders as {0,255,255,255}.
  view->setType(11);
  EXPECT_EQ(view->data(), (Json{{"MZDataFilterImageViewData", 11}}));
  auto out = view->renderedUIImage();
  EXPECT_EQ(out->CGImage()->pixelAt(0, 0), (cg::Pixel{0, 255, 255, 255}));
  // The plain layer shows the filtered picture too.
  EXPECT_EQ(view->UIView()->layer()->contents()->pixelAt(0, 0), (cg::Pixel{0, 255, 255, 255}));
  // An empty data object resets the type to 0 and removes the filter.
  view->setData(Json::object());
  EXPECT_EQ(view->type(), 0u);
  EXPECT_FALSE(view->filter());
}

// A video frame holding `picture` as BGRA bytes.
av::SampleBufferRef bgraFrame(const cg::Image& picture, std::int64_t tick = 0) {
  // The copy goes row by row because the pixel buffer may pad its rows to a different stride than
  // the picture's bytesPerRow; only width * 4 bytes per row are real pixels.
  auto buffer = av::PixelBuffer::create(picture.width(), picture.height(), av::PixelFormat::BGRA32);
  for (int y = 0; y < picture.height(); ++y) {
    std::copy_n(picture.data() + y * picture.bytesPerRow(), picture.width() * 4,
                buffer->baseAddressOfPlane(0) + y * buffer->bytesPerRowOfPlane(0));
  }
  // The timestamp is tick / 600 s, so tick 1 is 1/600 s, as MZSampleBufferHolderTest reads back.
  return av::SampleBuffer::createForImageBuffer(buffer, av::Time::make(tick, 600));
}

TEST(MZContextImageViewTest, VideoFramesShowInEveryContextType) {
  ui::setMainScreenScale(1);
  for (long type = 1; type <= 5; ++type) {
    SCOPED_TRACE(type);
    auto view = std::make_shared<MZContextImageView>(cg::Rect::make(0, 0, 40, 20));
    view->setContextType(type);
    // The holder exists before any frame arrives, for every context type.
    ASSERT_TRUE(view->sampleBufferHolder());
    // The first frame, with no picture before it.
    view->setImageBySampleBuffer(bgraFrame(*graphics_test::quadrantImage(40, 20)));
    if (type == MZContextTypeLargeImage) {
      ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
          [&] { return view->MZLView() && view->MZLView()->tiledLayer().hasDrawnAllTiles(); }));
    }
    auto shot = ui::Renderer::imageOfView(*view, 1);
    ASSERT_TRUE(shot);
    EXPECT_EQ(quadrants(*shot->CGImage()), (std::array{kRed, kGreen, kBlue, kWhite}));
    // Once shown, the frame has been taken out of the holder and turned into a CIImage of the
    // frame's 40 x 20 size.
    EXPECT_FALSE(view->sampleBufferHolder()->sampleBuffer());
    ASSERT_TRUE(view->CIImage());
    EXPECT_EQ(view->CIImage()->extent(), cg::Rect::make(0, 0, 40, 20));
  }
}

TEST(MZFilterImageViewTest, AFrameReplacesThePictureThroughTheFilter) {
  auto view = std::make_shared<MZDataFilterImageView>(cg::Rect::make(0, 0, 40, 20));
  view->setContextType(MZContextTypeDefault);
  view->setImageByUIImage(quadrant());
  view->setType(11);
  // A pending frame is what the next render out shows, at the frame's own size.
  view->setScaleAndResizeCIImageAutomatically(false);
  auto pending = bgraFrame(*graphics_test::solidImage(6, 4, 0xFFFF0000u));
  // A frame placed straight into the holder, not passed through the view, is still what the next
  // render uses, and is taken out of the holder by it.
  view->sampleBufferHolder()->setSampleBuffer(pending);
  auto out = view->renderedUIImage();
  ASSERT_TRUE(out);
  // Automatic scaling is off, so the output keeps the frame's 6 x 4 size; (5,3) is its
  // bottom-right pixel.
  EXPECT_EQ(out->CGImage()->width(), 6);
  EXPECT_EQ(out->CGImage()->pixelAt(5, 3), (cg::Pixel{0, 255, 255, 255}));
  EXPECT_FALSE(view->sampleBufferHolder()->sampleBuffer());

  // Handed over by the view: the plain layer shows the next frame filtered.
  view->setImageBySampleBuffer(bgraFrame(*graphics_test::solidImage(6, 4, 0xFF0000FFu)));
  EXPECT_EQ(view->UIView()->layer()->contents()->pixelAt(0, 0), (cg::Pixel{255, 255, 0, 255}));
}

TEST(MZSampleBufferHolderTest, KeepsOneSampleAlive) {
  auto first = bgraFrame(*graphics_test::solidImage(2, 2, 0xFF00FF00u), 1);
  // The weak pointer watches the first buffer without keeping it alive, so expiry shows when the
  // holder lets go.
  std::weak_ptr<const av::SampleBuffer> watch = first;
  auto holder = MZSampleBufferHolder::sampleBufferHolderWithSampleBuffer(std::move(first));
  EXPECT_EQ(holder->sampleBuffer()->presentationTimeStamp(), av::Time::make(1, 600));
  EXPECT_FALSE(watch.expired());
  holder->setSampleBuffer(bgraFrame(*graphics_test::solidImage(2, 2, 0xFF00FF00u), 2));
  EXPECT_TRUE(watch.expired());  // released when another is set
  std::weak_ptr<const av::SampleBuffer> second = holder->sampleBuffer();
  holder.reset();
  EXPECT_TRUE(second.expired());  // and when the holder goes
}

std::shared_ptr<ui::Image> contextFrames(int count, double duration) {
  std::vector<std::shared_ptr<ui::Image>> images;
  for (int i = 0; i < count; ++i) {
    // OR-ing i into the low byte tags each 4 x 4 frame; the tests read the tag back from the blue
    // channel (shownFrame, and 255 - 7 after inversion in the export test).
    images.push_back(ui::Image::imageWithCGImage(graphics_test::solidImage(4, 4, 0xFF000000u | i)));
  }
  return ui::Image::animatedImageWithImages(images, duration);
}

int shownFrame(MZFilterGifView& view) {
  // Renders the current CIImage and reads blue at (0,0), the frame's tag; -1 stands for no image
  // at all.
  return view.CIImage() ? view.newRenderedCGImageInCIImage(view.CIImage())->pixelAt(0, 0).b : -1;
}

TEST(MZFilterGifViewTest, FrameTimingFollowsTheDurations) {
  auto view = std::make_shared<MZFilterGifView>(cg::Rect::make(0, 0, 4, 4));
  view->setContextType(MZContextTypeDefault);
  view->setImageByUIImage(contextFrames(2, 0.6), std::vector<double>{0.5, 0.1});
  ASSERT_TRUE(view->displayLink());
  // Frame 0 shows before any tick.
  EXPECT_EQ(shownFrame(*view), 0);
  // Ticks of 1/60 s: frame 0 again after 0.5 s, frame 1 about 0.1 s later, then frame 1 stays
  // 0.5 s and frame 0 0.1 s.
  std::vector<std::pair<int, int>> changes;  // (tick, frame shown)
  // last starts at 0 to match the frame shown before the first tick, so only real changes are
  // recorded.
  int last = 0;
  for (int tick = 1; tick <= 110; ++tick) {
    view->displayGif(*view->displayLink());
    int frame = shownFrame(*view);
    if (frame != last) changes.emplace_back(tick, frame);
    last = frame;
  }
  // At 60 ticks a second, 0.6 s is tick 36 (frame 1); 30 more ticks for 0.5 s give 66 (frame 0); 6
  // for 0.1 s give 72; then 102 and 108. One tick of slack allows for rounding.
  std::vector<std::pair<int, int>> expected = {{36, 1}, {66, 0}, {72, 1}, {102, 0}, {108, 1}};
  ASSERT_EQ(changes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(changes[i].first, expected[i].first, 1) << i;
    EXPECT_EQ(changes[i].second, expected[i].second) << i;
  }
}

TEST(MZFilterGifViewTest, LoopCountStopsAndStillImagesNeedNoLink) {
  auto view = std::make_shared<MZFilterGifView>(cg::Rect::make(0, 0, 4, 4));
  view->setContextType(MZContextTypeDefault);
  view->setLoopCount(2);
  view->setImageByUIImage(contextFrames(3, 0.3));
  // 600 ticks is only a guard: the loop ends as soon as the link pauses after the second loop.
  for (int tick = 0; tick < 600 && !view->displayLink()->isPaused(); ++tick) {
    view->displayGif(*view->displayLink());
  }
  EXPECT_TRUE(view->displayLink()->isPaused());
  // After stopping, the loop count reads 2 and the index is back on frame 0.
  EXPECT_EQ(view->loopTimes(), 2u);
  EXPECT_EQ(view->index(), 0);

  auto still = std::make_shared<MZFilterGifView>(cg::Rect::make(0, 0, 4, 4));
  still->setContextType(MZContextTypeDefault);
  still->setImageByUIImage(contextFrames(1, 0.1));
  // A single frame needs no display link, and frame 0 shows straight away.
  EXPECT_FALSE(still->displayLink());
  EXPECT_EQ(shownFrame(*still), 0);
}

TEST(MZFilterGifViewTest, ExportKeepsEveryFrameFiltered) {
  auto view = std::make_shared<MZFilterGifView>(cg::Rect::make(0, 0, 4, 4));
  view->setContextType(MZContextTypeDefault);
  view->setImageByUIImage(contextFrames(10, 2));
  view->setFilter(MZFilter::filterWithCIFilterName("CIColorInvert"));
  // The export keeps all 10 frames and the 2 s duration, each frame filtered; with inversion,
  // frame 7's blue tag 7 becomes 248.
  auto out = view->renderedAnimatedUIImage();
  ASSERT_TRUE(out);
  ASSERT_EQ(out->images().size(), 10u);
  EXPECT_DOUBLE_EQ(out->duration(), 2);
  EXPECT_EQ(out->images()[7]->CGImage()->pixelAt(0, 0).b, 255 - 7);
}

TEST(MZFilterGifViewTest, GifDataPlaysItsFrames) {
  auto destination = cg::ImageDestination::create("com.compuserve.gif", 3);
  ASSERT_TRUE(destination);
  for (int i = 0; i < 3; ++i) {
    // Each frame is tagged i * 100 in its low byte, so the frames read about 0, 100 and 200
    // through shownFrame. The tolerance of 2 below allows for small changes in those values.
    destination->addImage(graphics_test::solidImage(4, 4, 0xFF000000u | (i * 100)),
                          {.delayTime = 0.2});
  }
  auto gif = destination->finalize();
  ASSERT_TRUE(gif);
  auto view = std::make_shared<MZFilterGifView>(cg::Rect::make(0, 0, 4, 4));
  view->setContextType(MZContextTypeDefault);
  view->setGifData(*gif);
  EXPECT_EQ(view->frameCount(), 3);
  ASSERT_TRUE(view->durations());
  EXPECT_EQ(*view->durations(), (std::vector<double>{0.2, 0.2, 0.2}));
  EXPECT_EQ(view->CIImageTime(), 1);
  EXPECT_NEAR(shownFrame(*view), 0, 2);
  // A frame after time passes on the display link.
  ASSERT_TRUE(view->displayLink());
  // Advancing 450 ms must leave the second frame, tagged 100, on show.
  ASSERT_TRUE(dispatch::MainLoopDriver::advanceClock(std::chrono::milliseconds(450)));
  EXPECT_NEAR(shownFrame(*view), 100, 2);

  // Clearing the data also tears down the display link.
  view->setGifData(std::nullopt);
  EXPECT_FALSE(view->gifData());
  EXPECT_FALSE(view->displayLink());

  auto broken = std::make_shared<MZFilterGifView>(cg::Rect::make(0, 0, 4, 4));
  // The three bytes alone are not a decodable image: zero frames and no link, without throwing.
  broken->setGifData(std::vector<std::uint8_t>{'G', 'I', 'F'});
  EXPECT_EQ(broken->frameCount(), 0);
  EXPECT_FALSE(broken->displayLink());
}

TEST(MZWeakSelectorTargetTest, NothingAfterTheTargetHasGone) {
  struct Target {
    int calls = 0;
    void tick(int&) { ++calls; }
  };
  auto target = std::make_shared<Target>();
  // The wrapper holds the target weakly and calls tick with the sender while the target lives.
  MZWeakSelectorTarget<int> weak(target, &Target::tick);
  int sender = 0;
  EXPECT_TRUE(weak.sendMessageToTarget(sender));
  EXPECT_EQ(target->calls, 1);
  target.reset();
  // After the target is released, the send reports false, so nothing can reach a destroyed object.
  EXPECT_FALSE(weak.sendMessageToTarget(sender));
}

TEST(MZLViewTest, TilesOfALargePicture) {
  auto view = std::make_shared<MZLView>(cg::Rect::make(0, 0, 300, 300));
  auto image = ui::Image::imageWithCGImage(graphics_test::gradientImage(600, 300));
  view->setImage(image);
  // Cutting runs on the context's queue, so the loop is pumped until all six tiles (3 x 2) are
  // delivered.
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return view->context()->images().size() == 6; }));
  auto context = view->context();
  EXPECT_EQ(context->columns(), 3);
  EXPECT_EQ(context->rows(), 2);
  // With 256-point tiles, 600 wide gives columns of 256, 256 and 88, and 300 high gives rows of
  // 256 and 44; image 2 is the right column and image 5 the bottom row.
  EXPECT_EQ(context->images()[2]->CGImage()->width(), 88);
  EXPECT_EQ(context->images()[5]->CGImage()->height(), 44);
  EXPECT_EQ(context->imageBounds(), cg::Rect::make(0, 0, 600, 300));
  EXPECT_EQ(view->bounds(), cg::Rect::make(0, 0, 600, 300));
  // The bounds take the picture's 600 x 300, and the transform fits that into the 300 x 300 frame
  // at 300/600 = 0.5.
  EXPECT_EQ(view->transform(), cg::AffineTransform::makeScale(0.5, 0.5));
  EXPECT_EQ(view->tiledLayer().fadeDuration(), 0);

  // Drawn tile by tile on other threads: the picture at the view's scale once they are done.
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return view->tiledLayer().hasDrawnAllTiles(); }));
  auto shot = ui::Renderer::imageOfView(*view, 1);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(graphics_test::near(shot->CGImage()->pixelAt(550, 250),
                                  image->CGImage()->pixelAt(550, 250), 2));

  // A position outside the grid draws nothing.
  auto bitmap = cg::Context::createImageContext({100, 100}, false, 1);
  // The clip starts at x = 1024, beyond the 600-point grid, so drawLayer finds no tile and the
  // pixel stays clear.
  bitmap->clipToRect(cg::Rect::make(1024, 0, 256, 256));
  context->drawLayer(*view->layer(), *bitmap);
  EXPECT_EQ(bitmap->makeImage()->pixelAt(0, 0), graphics_test::kClear);

  // A small picture is never scaled up.
  view->setImage(ui::Image::imageWithCGImage(graphics_test::gradientImage(50, 40)));
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return view->context()->images().size() == 1; }));
  // 50 x 40 already fits in 300 x 300, so the transform stays at scale 1 rather than enlarging.
  EXPECT_EQ(view->transform(), cg::AffineTransform::makeScale(1, 1));
}

TEST(MZLViewTest, AStaleCutIsDropped) {
  auto context = std::make_shared<MZLViewContext>();
  std::vector<int> delivered;
  // Both cuts wait; the first, first in the queue, never delivers.
  context->queue()->setSuspended(true);
  context->configurationcontextWithImage(
      ui::Image::imageWithCGImage(graphics_test::gradientImage(600, 300)),
      [&] { delivered.push_back(1); });
  context->configurationcontextWithImage(
      ui::Image::imageWithCGImage(graphics_test::gradientImage(100, 100)),
      [&] { delivered.push_back(2); });
  context->queue()->setSuspended(false);
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return !delivered.empty(); }));
  // Waiting for the queue and draining the main loop gives a late delivery of cut 1 every chance
  // to show up before the check.
  context->queue()->waitUntilAllOperationsAreFinished();
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(delivered, (std::vector<int>{2}));
  // Only the 100 x 100 picture's single tile and its bounds remain.
  EXPECT_EQ(context->images().size(), 1u);
  EXPECT_EQ(context->imageBounds(), cg::Rect::make(0, 0, 100, 100));
}

// Tile threads read the grid and draw while the main thread changes the tile size and swaps in
// new cuts: each read sees one whole grid (run once under ThreadSanitizer to see the lock hold).
TEST(MZLViewTest, TileThreadsReadTheGridWhileTheMainThreadRecutsIt) {
  auto context = std::make_shared<MZLViewContext>();
  auto layer = std::make_shared<MZLTiledLayer>();
  const std::shared_ptr<ui::Image> pictures[] = {
      ui::Image::imageWithCGImage(graphics_test::gradientImage(600, 300)),
      ui::Image::imageWithCGImage(graphics_test::gradientImage(100, 100))};
  std::atomic<bool> stop = false;
  std::atomic<long> draws = 0;
  std::atomic<int> torn = 0;
  std::vector<std::thread> readers;
  // Stops and joins the readers however the test ends.
  struct Joiner {
    std::atomic<bool>& stop;
    std::vector<std::thread>& threads;
    ~Joiner() {
      stop = true;
      for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
      }
    }
  } joiner{stop, readers};
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      while (!stop) {
        auto bitmap = cg::Context::createImageContext({64, 64}, false, 1);
        const cg::Size tile = context->tileSize();
        // Odd and even readers clip to the second or first tile column, so the draws hit different
        // tiles of the current grid.
        bitmap->clipToRect(cg::Rect::make(tile.width * (t % 2), 0, tile.width, tile.height));
        context->drawLayer(*layer, *bitmap);
        const int rows = context->rows(), columns = context->columns();
        const cg::Rect bounds = context->imageBounds();
        // !(width >= 0) also catches NaN. A negative count or a NaN width counts as a torn read.
        if (rows < 0 || columns < 0 || !(bounds.width() >= 0)) ++torn;
        ++draws;
      }
    });
  }
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // Even rounds use 256-point tiles on 600 x 300 (3 x 2 tiles); odd rounds use 128-point tiles
    // on 100 x 100 (1 x 1).
    context->setTileSize(i % 2 ? cg::Size{128, 128} : cg::Size{256, 256});
    bool cut = false;
    context->configurationcontextWithImage(pictures[i % 2], [&] { cut = true; });
    ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return cut; }));
    const long before = draws;
    // The readers saw the new grid a few times over.
    while (draws <= before + 2) std::this_thread::yield();
    const int tile = i % 2 ? 128 : 256;
    const cg::Size size = pictures[i % 2]->size();
    // Ceiling division: (600 + 255) / 256 = 3 columns and (300 + 255) / 256 = 2 rows; (100 + 127)
    // / 128 = 1.
    const int columns = (static_cast<int>(size.width) + tile - 1) / tile;
    const int rows = (static_cast<int>(size.height) + tile - 1) / tile;
    EXPECT_EQ(context->columns(), columns);
    EXPECT_EQ(context->rows(), rows);
    EXPECT_EQ(context->images().size(), static_cast<std::size_t>(rows * columns));
  }
  stop = true;
  // Joined here so torn is read after all the readers have stopped; the Joiner then finds nothing
  // joinable.
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn, 0);
}

TEST(MZContextImageViewTest, AGLViewInAContentViewDrawsThePictureWhereTheImageViewIs) {
  ui::setMainScreenScale(1);
  // The image view reaches past the container's right and bottom edges.
  auto container = std::make_shared<ui::View>(cg::Rect::make(0, 0, 30, 20));
  auto view = std::make_shared<MZContextImageView>(cg::Rect::make(10, 5, 40, 20));
  container->addSubview(view);
  // With a content view set, the GL view is placed in the container and not under the image view.
  view->setContentView(container);
  view->setContextType(MZContextTypeEAGL);
  view->setImageByUIImage(quadrant());
  auto gl = view->GLKView();
  ASSERT_TRUE(gl);
  EXPECT_EQ(gl->superview(), container);
  EXPECT_TRUE(view->subviews().empty());
  auto shot = ui::Renderer::imageOfView(*container, 1)->CGImage();
  // The GL view covers the whole container, yet the picture lands only where the image view sits,
  // at (10,5).
  EXPECT_EQ(gl->frame(), container->bounds());
  // Only the part over the GL view is drawn, where the image view is, unstretched.
  EXPECT_EQ(shot->pixelAt(15, 8), kRed);
  EXPECT_EQ(shot->pixelAt(27, 8), kRed) << "image column 17";
  EXPECT_EQ(shot->pixelAt(15, 17), kBlue);
  EXPECT_EQ(shot->pixelAt(27, 17), kBlue);
  EXPECT_EQ(shot->pixelAt(5, 10).a, 0) << "left of the image view";
  EXPECT_EQ(shot->pixelAt(15, 2).a, 0) << "above the image view";
}

bool finiteRect(const cg::Rect& r) {
  // Rejects NaN and infinite components, which a zero-sized layout could otherwise produce.
  return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) &&
         std::isfinite(r.height());
}

// Runs at most `turns` turns of the main loop; whether it went quiet.
bool quietWithin(int turns) {
  for (int i = 0; i < turns; ++i) {
    // A turn that ran nothing means the loop has no more work, so it returns at once; running out
    // of turns suggests work that keeps rescheduling itself.
    if (dispatch::MainLoopDriver::runOnce() == 0) return true;
  }
  return false;
}

// A view laid out without a width or a height: nothing is cut or asked for, no geometry goes
// out of numbers, and the main loop goes quiet however often the screen is drawn; the first
// size starts the tiles.
TEST(MZLViewTest, AViewWithoutASizeWaitsForOne) {
  ui::setMainScreenScale(1);
  auto view = std::make_shared<MZContextImageView>(cg::Rect::zero());
  view->setContextType(MZContextTypeLargeImage);
  auto picture = ui::Image::imageWithCGImage(graphics_test::gradientImage(2000, 40));
  view->setImageByUIImage(picture);
  auto tiled = view->MZLView();
  ASSERT_TRUE(tiled);
  // Each of these sizes has a zero width or height, or both.
  for (cg::Size size : {cg::Size{0, 0}, cg::Size{375, 0}, cg::Size{0, 250}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    view->setFrame(cg::Rect{{0, 0}, size});
    view->layoutIfNeeded();
    for (int i = 0; i < 3; ++i) {
      ui::Renderer::imageOfView(*view, 1);
      // Drawing the screen must not leave work that keeps requeuing itself while the size is zero.
      EXPECT_TRUE(quietWithin(20));
    }
    // Waiting for the cutting queue first makes sure a late cut would show before the checks.
    tiled->context()->queue()->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(quietWithin(20));
    EXPECT_TRUE(finiteRect(tiled->bounds()));
    EXPECT_TRUE(finiteRect(tiled->frame()));
    EXPECT_TRUE(tiled->context()->images().empty()) << "nothing cut";
    EXPECT_EQ(tiled->tiledLayer().keptTileCount(), 0u) << "no tile asked for";
  }
  view->setFrame(cg::Rect::make(0, 0, 375, 250));
  view->layoutIfNeeded();
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return tiled->tiledLayer().hasDrawnAllTiles(); }));
  EXPECT_FALSE(tiled->context()->images().empty());
  // The bounds take the picture's 2000 x 40, so they do not depend on the view size.
  EXPECT_EQ(tiled->bounds(), cg::Rect::make(0, 0, 2000, 40)) << "the picture's own size";
  auto shot = ui::Renderer::imageOfView(*view, 1);
  ASSERT_TRUE(shot);
  // 2000 x 40 fitted into 375 x 250: 375 x 7.5, in the middle.
  for (int x : {10, 187, 360}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(graphics_test::near(shot->CGImage()->pixelAt(x, 125),
                                    picture->CGImage()->pixelAt(x * 2000 / 375, 20), 20));
    EXPECT_EQ(shot->CGImage()->pixelAt(x, 100).a, 0) << "above the picture";
  }
}

// On screen only the tiles that show (and a margin) are drawn and kept, at the resolution the
// screen shows them; re-laying the view out keeps its bounds the picture's.
TEST(MZLViewTest, OnlyTheTilesThatShowAreKept) {
  ui::setMainScreenScale(2);
  auto window = std::make_shared<ui::Window>(cg::Rect::make(0, 0, 375, 250));
  window->setHidden(false);
  auto view = std::make_shared<MZLView>(cg::Rect::make(0, 0, 375, 250));
  window->addSubview(view);
  auto picture = ui::Image::imageWithCGImage(graphics_test::gradientImage(8000, 400));
  // Tiles of 375 x 250 points give ceil(8000 / 375) = 22 columns and ceil(400 / 250) = 2 rows,
  // hence 22 * 2 tiles below.
  view->setTileSize({375, 250});
  view->setImage(picture);
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return view->tiledLayer().hasDrawnAllTiles(); }));
  EXPECT_EQ(view->bounds(), cg::Rect::make(0, 0, 8000, 400));
  view->setFrame(cg::Rect::make(0, 0, 375, 250));
  // Setting the frame again must not change the bounds, which stay the picture's size.
  EXPECT_EQ(view->bounds(), cg::Rect::make(0, 0, 8000, 400)) << "not stretched by the scale";
  // The whole picture shows, at 375 / 8000 of its size: all its tiles, at screen resolution.
  auto& layer = view->tiledLayer();
  EXPECT_EQ(layer.keptTileCount(), 22u * 2);
  // The tiles held are drawn at screen resolution: fewer pixels than four full 375 x 250 screens,
  // far below the picture's own 8000 x 400.
  EXPECT_LT(layer.keptTilePixels(), 375u * 250 * 4);
  auto shot = ui::Renderer::imageOfView(*window, 2);
  // The window is 750 x 500 pixels at scale 2, so pixel x shows picture column x * 8000 / 750.
  const int y = 250;  // the middle row of the window, in pixels
  for (int x : {40, 375, 700}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(graphics_test::near(shot->CGImage()->pixelAt(x, y),
                                    picture->CGImage()->pixelAt(x * 8000 / 750, 200), 24));
  }

  // Zoomed to the picture's own size: the screen shows a 375 x 250 part of it.
  view->setTransform(cg::AffineTransform::makeScale(1, 1));
  // At scale 1 the 8000-wide bounds centred at 187.5 start at x = -3812.5, and the 400-high bounds
  // centred at 200 start at y = 0. Pixel (100,100) is point (50,50), so picture (3862, 50).
  view->setCenter({187.5, 200});
  // The layer sees what shows when the screen is drawn.
  ui::Renderer::imageOfView(*window, 2);
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return layer.hasDrawnAllTiles(); }));
  EXPECT_LE(layer.keptTileCount(), 3u * 3) << "the showing tile and one around it";
  // At most 9 tiles of 375 x 250 points, each 750 x 500 pixels at scale 2.
  EXPECT_LE(layer.keptTilePixels(), 9u * 750 * 500);
  shot = ui::Renderer::imageOfView(*window, 2);
  EXPECT_TRUE(graphics_test::near(shot->CGImage()->pixelAt(100, 100),
                                  picture->CGImage()->pixelAt(3862, 50), 4));
}

// A flat picture shows flat: the tiles meet without a line between them, at every screen scale
// and zoom.
TEST(MZLViewTest, TilesJoinWithoutSeams) {
  const cg::Pixel grey{128, 128, 128, 255};
  for (double screen : {2.0, 3.0}) {
    for (cg::Size size : {cg::Size{20000, 500}, cg::Size{4000, 3000}}) {
      SCOPED_TRACE(testing::Message()
                   << "scale " << screen << ", " << size.width << " x " << size.height);
      ui::setMainScreenScale(screen);
      auto window = std::make_shared<ui::Window>(cg::Rect::make(0, 0, 375, 250));
      window->setHidden(false);
      // A black window makes any gap between tiles stand out against the grey.
      window->setBackgroundColor(ui::Color::blackColor());
      auto view = std::make_shared<MZLView>(cg::Rect::make(0, 0, 375, 250));
      window->addSubview(view);
      view->setImage(ui::Image::imageWithCGImage(graphics_test::solidImage(
          static_cast<int>(size.width), static_cast<int>(size.height), 0xFF808080u)));
      ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
          [&] { return view->tiledLayer().hasDrawnAllTiles(); }));
      auto shot = ui::Renderer::imageOfView(*window, screen)->CGImage();
      // The middle row of the picture, inside its edges.
      const cg::Rect shown = view->frame();
      const int y = static_cast<int>(shown.midY() * screen);
      // One pixel is kept in from each edge, rounded inward, so the picture's own edge pixels,
      // which may be blended with black, are not counted.
      const int x0 = static_cast<int>(std::ceil(shown.minX() * screen)) + 1;
      const int x1 = static_cast<int>(std::floor(shown.maxX() * screen)) - 1;
      int off = 0;
      for (int x = x0; x < x1; ++x) off += shot->pixelAt(x, y) != grey;
      EXPECT_EQ(off, 0) << "of " << x1 - x0 << " pixels";
    }
  }
}

}  // namespace
