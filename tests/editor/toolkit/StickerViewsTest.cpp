// The sticker views: animated images and videos.
#include <gtest/gtest.h>

#include <fstream>

#include "editor/toolkit/MZMEGifView.h"
#include "editor/toolkit/MZMEVideoView.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/avfoundation/PlayerLayer.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/UIImage.h"
#include "testing/MediaClip.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/ManualTime.h"
#include "tests/support/TestSandbox.h"

namespace {

using graphics_test::kBlue;
using graphics_test::kGreen;
using graphics_test::kRed;
using graphics_test::kWhite;

// Solid 8 by 8 frames, one per colour, spread evenly over the given total duration.
std::shared_ptr<ui::Image> colourFrames(const std::vector<std::uint32_t>& colours,
                                        double duration) {
  std::vector<std::shared_ptr<ui::Image>> images;
  for (auto c : colours)
    images.push_back(ui::Image::imageWithCGImage(graphics_test::solidImage(8, 8, c)));
  return ui::Image::animatedImageWithImages(images, duration);
}

// Encodes a GIF in which every frame has the same delay; a delay of 0 writes frames without a
// usable delay.
std::vector<std::uint8_t> gifOf(const std::vector<std::uint32_t>& colours, double delay) {
  auto destination = cg::ImageDestination::create("com.compuserve.gif", colours.size());
  cg::ImageDestinationFrameProperties properties;
  properties.delayTime = delay;
  for (auto c : colours) destination->addImage(graphics_test::solidImage(8, 8, c), properties);
  return *destination->finalize();
}

// Reads the top-left pixel of what the layer shows, or transparent black when it shows nothing
// yet.
cg::Pixel shown(const MZMEGifView& view) {
  auto contents = view.layer()->contents();
  return contents ? contents->pixelAt(0, 0) : cg::Pixel{0, 0, 0, 0};
}

TEST(MZMEGifViewTest, StillImagesAreRedrawnAtTheViewSizeOffTheMainThread) {
  auto view = std::make_shared<MZMEGifView>(cg::Rect::make(0, 0, 20, 10));
  auto image = ui::Image::imageWithCGImage(graphics_test::quadrantImage(40, 20));
  view->setImage(image);
  // A still image needs no display link; it is drawn only once.
  EXPECT_FALSE(view->displayLink());
  EXPECT_FALSE(view->layer()->contents());  // not yet: the serial queue redraws it
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return view->layer()->contents() != nullptr; }));
  auto contents = view->layer()->contents();
  // The contents are redrawn at the view's 20 by 10, not at the image's 40 by 20.
  EXPECT_EQ(contents->width(), 20);
  EXPECT_EQ(contents->height(), 10);
  graphics_test::expectQuadrants(*contents, kRed, kGreen, kBlue, kWhite, 2);
  EXPECT_EQ(view->image(), image);

  // The same image again changes nothing; a one-frame animated image is a still one.
  view->setImage(image);
  // Setting the same image again keeps the contents pointer and queues no redraw.
  EXPECT_EQ(view->layer()->contents(), contents);
  // A single-frame animated image is treated as a still: it has no link and gets one redraw in
  // red.
  view->setImage(colourFrames({0xFFFF0000u}, 1));
  EXPECT_FALSE(view->displayLink());
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return view->layer()->contents() != contents; }));
  EXPECT_EQ(shown(*view), kRed);

  // A redraw that ends after the content changed is dropped.
  auto late = std::make_shared<MZMEGifView>(cg::Rect::make(0, 0, 20, 10));
  late->setImage(image);
  // The image is cleared before the queued redraw for the first image has finished.
  late->setImage(nullptr);
  // The predicate never holds, so the loop runs as long as pumpUntil allows, letting the pending
  // redraw finish.
  dispatch::MainLoopDriver::pumpUntil([] { return false; });
  EXPECT_FALSE(late->layer()->contents());
}

TEST(MZMEGifViewTest, FramesComeOnTheirDurationsAndAreRedrawnOnce) {
  auto view = std::make_shared<MZMEGifView>(cg::Rect::make(0, 0, 4, 4));
  // Frames without delays play 0.1 s each.
  view->setData(gifOf({0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}, 0));
  EXPECT_EQ(view->frameCount(), 3);
  ASSERT_TRUE(view->durations());
  // Three frames with no delay each get the 0.1 s default.
  EXPECT_EQ(*view->durations(), (std::vector<double>{0.1, 0.1, 0.1}));
  ASSERT_TRUE(view->displayLink());
  EXPECT_FALSE(view->layer()->contents());  // nothing until the first duration has passed
  omvi::testing::advanceSeconds(0.13);      // the seventh tick of 1/60 s passes 0.1 s
  EXPECT_TRUE(graphics_test::near(shown(*view), kRed, 2));
  // Frames are drawn as they are first needed: only the first one is in the cache so far.
  EXPECT_EQ(view->imageRefs().size(), 1u);
  omvi::testing::advanceSeconds(0.1);
  // At 0.23 s in total, the second frame (green) is showing.
  EXPECT_TRUE(graphics_test::near(shown(*view), kGreen, 2));
  omvi::testing::advanceSeconds(0.2);
  // By 0.43 s every frame has been drawn once.
  EXPECT_EQ(view->imageRefs().size(), 3u);
  auto firstFrame = view->imageRefs().at(0);
  EXPECT_EQ(firstFrame->width(), 4);
  // At 0.73 s the animation has looped past its 0.3 s length.
  omvi::testing::advanceSeconds(0.3);
  // Served from the cache, not redrawn again.
  EXPECT_EQ(view->imageRefs().size(), 3u);
  EXPECT_EQ(view->imageRefs().at(0), firstFrame);

  // The image built from the data: 3 frames over their durations.
  auto image = view->image();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->images().size(), 3u);
  // The image's duration is the sum of the frame durations: 3 × 0.1 = 0.3 s.
  EXPECT_NEAR(image->duration(), 0.3, 1e-6);

  view->setData(std::nullopt);
  // Clearing the data stops the link and empties the frame cache.
  EXPECT_FALSE(view->displayLink());
  EXPECT_TRUE(view->imageRefs().empty());
}

TEST(MZMEGifViewTest, FramesDrawnAheadFollowTheViewSizeAndOutliveTheirView) {
  auto view = std::make_shared<MZMEGifView>(cg::Rect::make(0, 0, 4, 4));
  // Four frames of 0.1 s each; after 0.13 s the first frame shows at 4 pixels wide.
  view->setData(gifOf({0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}, 0.1));
  omvi::testing::advanceSeconds(0.13);
  ASSERT_TRUE(view->layer()->contents());
  EXPECT_EQ(view->layer()->contents()->width(), 4);
  // A new size while playing: the frames after it come at that size, in their order.
  view->setFrame(cg::Rect::make(0, 0, 8, 8));
  omvi::testing::advanceSeconds(0.1);
  EXPECT_EQ(view->layer()->contents()->width(), 8);
  EXPECT_TRUE(graphics_test::near(shown(*view), kGreen, 2));
  omvi::testing::advanceSeconds(0.1);
  EXPECT_TRUE(graphics_test::near(shown(*view), kBlue, 2));
  EXPECT_EQ(view->imageRefs().size(), 3u);

  // A view dropped, or given new content, while its frames are being drawn ahead.
  std::weak_ptr<MZMEGifView> gone;
  {
    auto dropped = std::make_shared<MZMEGifView>(cg::Rect::make(0, 0, 4, 4));
    dropped->setData(gifOf({0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}, 0.1));
    // Only the weak pointer is left once this scope ends; pending drawing must not keep the view
    // alive.
    gone = dropped;
  }
  view->setData(gifOf({0xFFFFFFFFu, 0xFF0000FFu}, 0.1));
  omvi::testing::advanceSeconds(0.13);
  EXPECT_TRUE(gone.expired());
  // After new content, the first frame of the new data (white) shows, with nothing left over from
  // the old data.
  EXPECT_TRUE(graphics_test::near(shown(*view), kWhite, 2));
}

TEST(MZMEGifViewTest, AnimatedImagesPlayAndAStallDoesNotJumpAhead) {
  auto view = std::make_shared<MZMEGifView>(cg::Rect::make(0, 0, 4, 4));
  auto image = colourFrames({0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}, 2);  // 0.5 s each
  view->setImage(image);
  ASSERT_TRUE(view->displayLink());
  omvi::testing::advanceSeconds(0.55);
  // Four frames over 2 s are 0.5 s each, so at 0.55 s the index is 1.
  EXPECT_EQ(view->index(), 1);
  // The same image again keeps the animation where it is.
  view->setImage(image);
  EXPECT_EQ(view->index(), 1);
  EXPECT_EQ(view->imageRefs().size(), 1u);
  // The main thread stalls for 5 s: the next tick counts one nominal interval only.
  base::Clock::advance(std::chrono::seconds(5));
  omvi::testing::advanceSeconds(0.001);
  // The tick after the stall adds one nominal interval, not 5 s, so the index stays at 1.
  EXPECT_EQ(view->index(), 1);
  omvi::testing::advanceSeconds(0.5);
  EXPECT_EQ(view->index(), 2);

  // A zero duration cannot spin the main loop: the frames take the default 0.1 s.
  auto zero = std::make_shared<MZMEGifView>(cg::Rect::make(0, 0, 4, 4));
  zero->setImage(colourFrames({0xFFFF0000u, 0xFF00FF00u}, 0));
  // A zero total duration would give zero-length frames, so each frame takes 0.1 s and the second
  // one shows by 0.15 s.
  EXPECT_FLOAT_EQ(zero->frameDurationAtIndex(0), 0.1f);
  omvi::testing::advanceSeconds(0.15);
  EXPECT_EQ(zero->index(), 1);
}

TEST(MZMEGifViewTest, ExifOrientationTurnsTheDataUpright) {
  auto jpegDestination = cg::ImageDestination::create("public.jpeg", 1);
  // Stored turned: EXIF 6 (right) shows it upright, 20 wide and 40 high.
  jpegDestination->addImage(graphics_test::quadrantImage(40, 20)->applyingExifOrientation(8),
                            {.quality = 1.0, .delayTime = 0, .orientation = 1});
  // The destination writes orientation 1; withExif then puts 6 into the finished bytes, and the
  // view reads that as Right.
  auto jpeg = omvi::testing::withExif(*jpegDestination->finalize(), 6);
  auto view = std::make_shared<MZMEGifView>(cg::Rect::make(0, 0, 40, 20));
  view->setData(jpeg);
  EXPECT_EQ(view->orientation(), ui::ImageOrientation::Right);
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return view->layer()->contents() != nullptr; }));
  // The tolerance of 16 allows for JPEG loss.
  graphics_test::expectQuadrants(*view->layer()->contents(), kRed, kGreen, kBlue, kWhite, 16);

  auto broken = std::make_shared<MZMEGifView>(cg::Rect::make(0, 0, 4, 4));
  // Three bytes of a GIF header cannot be decoded: there are no frames and no display link.
  broken->setData(std::vector<std::uint8_t>{'G', 'I', 'F'});
  EXPECT_EQ(broken->frameCount(), 0);
  EXPECT_FALSE(broken->displayLink());
}

std::shared_ptr<av::Asset> clip(const std::string& name, int frames, bool withAudio = false) {
  auto path = omvi::testing::sandbox() / name;
  omvi::testing::media::VideoClip spec;
  spec.frames = frames;
  spec.withAudio = withAudio;
  omvi::testing::media::writeVideo(path, spec);
  return av::Asset::assetWithPath(path);
}

TEST(MZMEVideoViewTest, ReadyThenPlayingAndBackToZeroAtTheEnd) {
  auto view = std::make_shared<MZMEVideoView>(cg::Rect::make(0, 0, 128, 128));
  // The player layer fits the video inside its bounds and keeps the aspect ratio.
  EXPECT_EQ(view->playerLayer()->videoGravity(), av::kLayerVideoGravityResizeAspect);
  auto asset = clip("one.mp4", 25);  // 1 s, pictures only
  view->setAsset(asset);
  ASSERT_TRUE(view->player());
  EXPECT_FALSE(view->isPlaying());
  // Playing starts only once the item is ready, so the loop is pumped until it does.
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return view->isPlaying(); }));
  EXPECT_EQ(view->playerLayer()->player(), view->player());
  EXPECT_NEAR(view->itemDuration().seconds(), 1.0, 0.05);
  EXPECT_NEAR(view->playableDuration().seconds(), 1.0, 0.05);
  // The layer shows the frame of the moment.
  view->playerLayer()->display();
  ASSERT_TRUE(view->playerLayer()->contents());
  // The shown frame is 64 pixels wide, not the layer's 128 points.
  EXPECT_EQ(view->playerLayer()->contents()->width(), 64);
  omvi::testing::advanceSeconds(0.4);
  EXPECT_NEAR(view->player()->currentTime().seconds(), 0.4, 0.05);
  // Past the end: back to zero, and playing on.
  omvi::testing::advanceSeconds(0.8);
  EXPECT_TRUE(view->isPlaying());
  EXPECT_LT(view->player()->currentTime().seconds(), 0.5);

  // The same asset again changes nothing; another replaces the item in the same player.
  auto item = view->playerItem();
  auto player = view->player();
  view->setAsset(asset);
  EXPECT_EQ(view->playerItem(), item);
  // The new 50-frame clip lasts about 2 s; its item replaces the old one in the same player.
  view->setAsset(clip("two.mp4", 50, true));
  EXPECT_EQ(view->player(), player);
  EXPECT_NE(view->playerItem(), item);
  EXPECT_EQ(view->player()->currentItem(), view->playerItem());
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return view->isPlaying(); }));
  EXPECT_NEAR(view->itemDuration().seconds(), 2.0, 0.1);
}

TEST(MZMEVideoViewTest, AFailedLoadIsLoggedAndShowsNothing) {
  auto path = omvi::testing::sandbox() / "junk.mp4";
  std::ofstream(path) << "not a video";
  auto view = std::make_shared<MZMEVideoView>(cg::Rect::make(0, 0, 64, 64));
  testing::internal::CaptureStderr();
  view->setAsset(av::Asset::assetWithPath(path));
  dispatch::MainLoopDriver::pumpUntil(
      [&] { return view->playerItem()->status() == av::PlayerItemStatus::Failed; });
  // The loop is pumped further so the failure is logged before stderr is read.
  dispatch::MainLoopDriver::pumpUntil([] { return false; });
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("AVPlayerStatusFailed:"), std::string::npos) << log;
  EXPECT_FALSE(view->isPlaying());
  // A failed item has no playable time, and its layer shows no frame.
  EXPECT_EQ(view->playableDuration().seconds(), 0);
  view->playerLayer()->display();
  EXPECT_FALSE(view->playerLayer()->contents());
}

}  // namespace
