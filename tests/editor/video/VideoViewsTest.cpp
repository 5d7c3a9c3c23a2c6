/*
 * Tests a video view that takes its pictures from a player item's video output, the edit data that
 * view keeps, and the poster images of MZVideoEdit. Shown ties a counting view, a player and an
 * item together for one clip, and ready() pumps until the view has made its output, which the
 * tests need before they move time. Time then passes through passViewsTime, which advances the
 * main loop driver's clock, so refreshes and playback happen in fixed steps. Clips are written
 * once into the sandbox and reused by name.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "editor/video/MZDataFilterVideoView.h"
#include "editor/video/MZVideoEdit.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/DisplayLink.h"
#include "testing/EditClip.h"
#include "tests/editor/video/ExportRun.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;
using namespace std::chrono_literals;

namespace {

void passViewsTime(std::chrono::milliseconds time) { dispatch::MainLoopDriver::advanceClock(time); }

// Only the first call for a name writes the file; later calls get that file whatever options they
// pass.
fs::path viewsClip(const std::string& name, edit::ClipOptions options) {
  const fs::path path = omvi::testing::sandbox() / name;
  if (!fs::exists(path)) edit::writeClip(path, options);
  return path;
}

// Counts the frames handed to the view.
class CountingVideoView : public MZDataFilterVideoView {
 public:
  using MZDataFilterVideoView::MZDataFilterVideoView;
  int images = 0;
  // Counts every picture handed over before passing it on, so a test can see how many frames
  // reached the view.
  void setCIImage(ci::ImageRef image) override {
    ++images;
    MZDataFilterVideoView::setCIImage(std::move(image));
  }
};

struct Shown {
  std::shared_ptr<CountingVideoView> view;
  std::shared_ptr<av::Player> player = av::Player::create();
  std::shared_ptr<av::PlayerItem> item;

  explicit Shown(const fs::path& file, cg::Rect frame = {{0, 0}, {64, 48}}) {
    view = std::make_shared<CountingVideoView>(frame);
    item = av::PlayerItem::playerItemWithAsset(av::Asset::assetWithPath(file));
    player->replaceCurrentItemWithPlayerItem(item);
    view->setPlayer(player);
  }
  bool ready() {
    return omvi::testing::pumpUntilDone([&] { return view->videoOutput() != nullptr; });
  }
};

TEST(MZFilterVideoViewTest, TheOutputComesWithReadinessAndEachRefreshTakesOnlyANewFrame) {
  Shown shown(viewsClip("indexed.mp4", {.width = 64,
                                        .height = 48,
                                        .fps = 10,
                                        .seconds = 2,
                                        .sound = edit::ClipOptions::Sound::None}));
  // The item may already be ready by this point, so the no-output check only runs while it isn't.
  if (shown.item->status() != av::PlayerItemStatus::ReadyToPlay) {
    EXPECT_FALSE(shown.view->videoOutput()) << "no output before the item is ready";
  }
  ASSERT_TRUE(shown.ready());
  auto outputs = shown.item->outputs();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_TRUE(outputs[0]->suppressesPlayerRendering());
  ASSERT_TRUE(shown.view->displayLink());
  EXPECT_FALSE(shown.view->displayLink()->isPaused());

  // Paused: the first frame once, however many refreshes pass.
  passViewsTime(200ms);
  EXPECT_EQ(shown.view->images, 1);
  // Playing 1 s at 10 frames a second over 60 refreshes: one image per new frame.
  shown.player->play();
  passViewsTime(1s);
  shown.player->pause();
  // 1 s at 10 frames a second brings 10 new frames, and up to 2 more are allowed for frames at the
  // edges of that second. Refreshes that bring no new frame must add no image.
  EXPECT_GE(shown.view->images, 10);
  EXPECT_LE(shown.view->images, 12);
  EXPECT_NEAR(shown.view->CIImageTime(), 1.0, 0.15);
  EXPECT_TRUE(shown.view->CIImage());

  // Without a player the output leaves the item and the link stops.
  shown.view->setPlayer(nullptr);
  passViewsTime(20ms);
  EXPECT_TRUE(shown.item->outputs().empty());
  EXPECT_FALSE(shown.view->displayLink());
}

// Where the brightest spot of the first band lies in the shown picture: frame 1 has only its
// leftmost index block lit, so upright it sits at the top left of the stored frame's top.
cg::Point brightSpot(const cg::Image& image) {
  // Averages the positions of pixels brighter than 200 in every channel and returns them as
  // fractions of the width and height. It returns {-1, -1} when no pixel is that bright, which
  // misses every expected spot.
  double sx = 0, sy = 0, n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      auto p = image.pixelAt(x, y);
      if (p.r > 200 && p.g > 200 && p.b > 200) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  }
  if (n == 0) return {-1, -1};
  return {sx / n / image.width(), sy / n / image.height()};
}

TEST(MZFilterVideoViewTest, QuarterTurnedVideosShowUprightBothWays) {
  struct Case {
    const char* name;
    std::array<double, 4> transform;
    cg::Point spot;  // fractions of the shown picture
  } cases[] = {
      {"plain.mp4", {1, 0, 0, 1}, {1.0 / 16, 1.0 / 6}},
      {"quarter.mp4", {0, 1, -1, 0}, {1 - 1.0 / 6, 1.0 / 16}},
      {"threequarter.mp4", {0, -1, 1, 0}, {1.0 / 6, 1 - 1.0 / 16}},
  };
  for (const auto& c : cases) {
    Shown shown(viewsClip(c.name, {.width = 64,
                                   .height = 48,
                                   .fps = 10,
                                   .seconds = 1,
                                   .transform = c.transform,
                                   .sound = edit::ClipOptions::Sound::None}));
    ASSERT_TRUE(shown.ready()) << c.name;
    // Seeks to 0.1 s, which is frame 1, and lets 50 ms pass so the view has drawn it before it is
    // rendered.
    shown.player->seekToTime(av::Time::make(1, 10));
    passViewsTime(50ms);
    auto picture = shown.view->renderedUIImage();
    ASSERT_TRUE(picture && picture->CGImage()) << c.name;
    // A quarter or three-quarter turn has 0 as its first entry, and the 64 × 48 clip must then
    // show as a portrait picture, taller than wide.
    const bool turned = c.transform[0] == 0;
    EXPECT_EQ(picture->CGImage()->width() > picture->CGImage()->height(), !turned) << c.name;
    const cg::Point spot = brightSpot(*picture->CGImage());
    // The spot turns with the video: 1/16 across and 1/6 down when plain, (1 - 1/6, 1/16) after a
    // quarter turn and (1/6, 1 - 1/16) after three quarters, each within 0.08.
    EXPECT_NEAR(spot.x, c.spot.x, 0.08) << c.name;
    EXPECT_NEAR(spot.y, c.spot.y, 0.08) << c.name;
  }
}

TEST(MZDataFilterVideoViewTest, TheTypeIsTheEditData) {
  MZDataFilterVideoView view;
  // The data is null until a type is set. setType stores the type under MZDataFilterVideoViewData
  // and makes a filter, and data without that key reads as type 0 with no filter.
  EXPECT_TRUE(view.data().is_null());
  view.setType(5);
  EXPECT_EQ(view.data(), (Json{{"MZDataFilterVideoViewData", 5}}));
  EXPECT_TRUE(view.filter());
  view.setData(Json::object());
  EXPECT_EQ(view.type(), 0u);
  EXPECT_FALSE(view.filter());
  view.setData({{"MZDataFilterVideoViewData", 3}});
  EXPECT_EQ(view.type(), 3u);
}

TEST(MZVideoEditTest, PostersKeepTheShorterSideAt160AndANilUrlUsesTheSource) {
  struct Case {
    int width, height;
    double posterWidth, posterHeight;
  } cases[] = {{128, 64, 320, 160}, {64, 64, 160, 160}};
  // The shorter side is scaled to 160: 128 × 64 is scaled by 160 / 64 = 2.5 to 320 × 160, and 64 ×
  // 64 becomes 160 × 160. With no URL, the edit's asset is the source itself and its data is the
  // Json passed in.
  for (const auto& c : cases) {
    const std::string name = "poster" + std::to_string(c.width) + ".mp4";
    auto source =
        av::Asset::assetWithPath(viewsClip(name, {.width = c.width,
                                                  .height = c.height,
                                                  .fps = 10,
                                                  .seconds = 1,
                                                  .sound = edit::ClipOptions::Sound::None}));
    MZVideoEdit edit(source, std::nullopt, Json{{"k", 1}});
    ASSERT_TRUE(edit.editPreviewImage()) << name;
    ASSERT_TRUE(edit.editPosterImage()) << name;
    EXPECT_DOUBLE_EQ(edit.editPosterImage()->size().width, c.posterWidth) << name;
    EXPECT_DOUBLE_EQ(edit.editPosterImage()->size().height, c.posterHeight) << name;
    EXPECT_NEAR(edit.duration(), 1.0, 0.05);
    EXPECT_EQ(edit.editAsset(), source);
    EXPECT_EQ(edit.editData(), (Json{{"k", 1}}));
  }
  // With the exported file, the images and the duration are the file's.
  auto source = av::Asset::assetWithPath(omvi::testing::sandbox() / "poster128.mp4");
  const fs::path exported = viewsClip("exported.mp4", {.width = 64,
                                                       .height = 64,
                                                       .fps = 10,
                                                       .seconds = 2,
                                                       .sound = edit::ClipOptions::Sound::None});
  // Given an exported file, the duration and poster come from that file: 2 s and 160 wide for its
  // 64 × 64 frames, rather than 1 s and 320 from the source.
  MZVideoEdit edit(source, ns::Url::fileUrlWithPath(exported), nullptr);
  EXPECT_NEAR(edit.duration(), 2.0, 0.05);
  ASSERT_TRUE(edit.editPosterImage());
  EXPECT_DOUBLE_EQ(edit.editPosterImage()->size().width, 160);
}

}  // namespace
