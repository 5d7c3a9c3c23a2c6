/*
 * Tests the video clipping stage and its clip toolbar. A Stage makes a 320 × 320
 * MZVideoClippingView with a recorder delegate, loads a silent 10 s clip and pumps until ready;
 * time then passes only by advancing the main-loop clock. The cases cover trimmed play and
 * looping, which keys the edit data holds and when it is empty, how trim values of the wrong type
 * are read, drawing that needs the draw tool on, and the overlay, crop and move-centre geometry.
 * Edit data from one stage is loaded onto a fresh stage to check that it restores, and the toolbar
 * test checks button layout and delegate reports.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include "app/EditingResources.h"
#include "editor/toolkit/MZDrawView.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZStickerView.h"
#include "editor/toolkit/Registration.h"
#include "editor/video/MZFilterVideoView.h"
#include "editor/video/MZVideoClipToolbar.h"
#include "editor/video/MZVideoClippingView.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/Player.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "testing/EditClip.h"
#include "tests/editor/video/ExportRun.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;
using namespace std::chrono_literals;

namespace {

// The clip is written without sound, and only when no file of that name exists yet.
fs::path tenSecondStageClip() {
  const fs::path path = omvi::testing::sandbox() / "ten.mp4";
  if (!fs::exists(path)) {
    edit::writeClip(path, {.width = 64,
                           .height = 48,
                           .fps = 10,
                           .seconds = 10,
                           .sound = edit::ClipOptions::Sound::None});
  }
  return path;
}

// Records readiness, counts play and end reports, and keeps every time the stage reports.
class StageRecorder : public MZVideoClippingViewDelegate {
 public:
  bool ready = false;
  int plays = 0, ends = 0;
  std::vector<double> times;
  void mz_videoClippingViewReadyToPlay(MZVideoClippingView&) override { ready = true; }
  void mz_videoClippingView_duration(MZVideoClippingView&, double time) override {
    times.push_back(time);
  }
  void mz_videoClippingViewPlay(MZVideoClippingView&) override { ++plays; }
  void mz_videoClippingViewPlayToEndTime(MZVideoClippingView&) override { ++ends; }
};

// The delegate is set at construction. show loads the clip and returns false if pumping gives up
// before the ready report.
struct Stage {
  std::shared_ptr<MZVideoClippingView> view = MZVideoClippingView::create({{0, 0}, {320, 320}});
  std::shared_ptr<StageRecorder> recorder = std::make_shared<StageRecorder>();
  Stage() { view->setClipDelegate(recorder); }
  bool show() {
    view->setVideoAsset(av::Asset::assetWithPath(tenSecondStageClip()), nullptr);
    return omvi::testing::pumpUntilDone([&] { return recorder->ready; });
  }
  // Reads the time from the inner player, because the stage itself offers no current time.
  double time() { return view->videoPlayer()->player()->currentTime().seconds(); }
};

void passStageTime(std::chrono::milliseconds time) { dispatch::MainLoopDriver::advanceClock(time); }

// 8 × 8 pixels of 4 bytes each, so every row is 8 × 4 = 32 bytes.
std::shared_ptr<ui::Image> redSquare() {
  std::vector<std::uint32_t> pixels(8 * 8, 0xFFFF0000u);
  return ui::Image::imageWithCGImage(cg::Image::createWithPixels(
      8, 8, reinterpret_cast<const std::uint8_t*>(pixels.data()), 8 * 4));
}

TEST(MZVideoClippingViewTest, ARestoredTrimPlaysFromItsStartAndLoopsAtItsEnd) {
  Stage stage;
  // The trim is set before any video is loaded; the start is readable at once.
  stage.view->setVideoEditData(Json{{"MZVideoCLippingViewData",
                                     {{"MZVideoCLippingViewData_startTime", 2.0},
                                      {"MZVideoCLippingViewData_endTime", 5.0},
                                      {"MZVideoCLippingViewData_rate", 1.0}}}});
  EXPECT_DOUBLE_EQ(stage.view->old_startTime(), 2);
  ASSERT_TRUE(stage.show());
  EXPECT_DOUBLE_EQ(stage.view->totalDuration(), stage.view->videoPlayer()->totalDuration());
  EXPECT_DOUBLE_EQ(stage.view->endTime(), 5) << "a known end is kept";
  passStageTime(10ms);
  // Play starts at the trim start of 2 s. 2.5 s later it is at 4.5 s.
  EXPECT_NEAR(stage.time(), 2, 0.05);
  passStageTime(2500ms);
  EXPECT_NEAR(stage.time(), 4.5, 0.05);
  // One more second would pass the 5 s end, so play has looped back to somewhere between 2 and 3
  // s.
  passStageTime(1000ms);
  EXPECT_GE(stage.time(), 2.0);
  EXPECT_LT(stage.time(), 3.0) << "back at the start after passing the end";
  // No reported time goes past the trim end, apart from 0.05 s of slack.
  for (double t : stage.recorder->times) EXPECT_LE(t, 5.05);

  // Without a trim the end of the item leads back to the start.
  Stage whole;
  ASSERT_TRUE(whole.show());
  EXPECT_NEAR(whole.view->endTime(), whole.view->totalDuration(), 1e-9);
  // 10.5 s passes the 10 s end once. The stage reports one end, keeps playing and is back under 1
  // s.
  passStageTime(10500ms);
  EXPECT_EQ(whole.recorder->ends, 1);
  EXPECT_TRUE(whole.view->isPlaying());
  EXPECT_LT(whole.time(), 1.0);
  stage.view->pauseVideo();
  whole.view->pauseVideo();
}

TEST(MZVideoClippingViewTest, EditDataKeepsItsKeysAndTheRateRule) {
  // This is the smallest float above 1. It must still count as a changed rate, so the rate is
  // compared exactly.
  const float justAbove = std::nextafter(1.0f, 2.0f);
  struct Case {
    const char* name;
    double start, end;  // end < 0: the whole video
    float rate;         // 0: never set
    bool trimmed;
  } cases[] = {
      {"untouched", 0, -1, 0, false}, {"rate one", 0, -1, 1.0f, false},
      {"start", 2, -1, 0, true},      {"end", 0, 5, 0, true},
      {"faster", 0, -1, 1.5f, true},  {"one step above one", 0, -1, justAbove, true},
  };
  for (const auto& c : cases) {
    Stage stage;
    ASSERT_TRUE(stage.show()) << c.name;
    // Pausing keeps the clock from moving while the values are set.
    stage.view->pauseVideo();
    stage.view->setStartTime(c.start);
    if (c.end >= 0) stage.view->setEndTime(c.end);
    if (c.rate != 0) stage.view->setRate(c.rate);
    auto data = stage.view->videoEditData();
    if (!c.trimmed) {
      EXPECT_FALSE(data) << c.name;
      continue;
    }
    ASSERT_TRUE(data) << c.name;
    const Json& trim = (*data)["MZVideoCLippingViewData"];
    EXPECT_EQ(trim["MZVideoCLippingViewData_startTime"], c.start) << c.name;
    EXPECT_TRUE(trim.contains("MZVideoCLippingViewData_endTime")) << c.name;
    // A rate that was never set is stored as 1.
    EXPECT_FLOAT_EQ(trim["MZVideoCLippingViewData_rate"].get<float>(),
                    c.rate == 0 ? 1.0f : stage.view->rate())
        << c.name;
  }

  // A rate of exactly 1 restored before the video is not pushed to the new player; the layers'
  // data come along under their own keys.
  Stage stage;
  // A rate of 1 set before the video leaves the new player at 1, and with no trim the data has no
  // trim entry.
  stage.view->setRate(1.0f);
  ASSERT_TRUE(stage.show());
  EXPECT_FLOAT_EQ(stage.view->videoPlayer()->rate(), 1.0f);
  // Filter 5 and one sticker are saved under their own keys. Since nothing was drawn, there is no
  // drawing key.
  UIView_MZEditingProtocol::changeFilterType(*stage.view, 5);
  auto sticker = std::make_shared<MZStickerItem>();
  sticker->setImage(redSquare());
  UIView_MZEditingProtocol::createSticker(*stage.view, sticker);
  auto data = stage.view->videoEditData();
  ASSERT_TRUE(data);
  EXPECT_FALSE(data->contains("MZVideoCLippingViewData"));
  EXPECT_EQ((*data)["MZVideoCLippingViewData_filter"], (Json{{"MZDataFilterVideoViewData", 5}}));
  EXPECT_TRUE(data->contains("MZVideoCLippingViewData_sticker"));
  EXPECT_FALSE(data->contains("MZVideoCLippingViewData_draw"));

  // Restored onto another stage, the layers come back.
  Stage again;
  again.view->setVideoEditData(data);
  EXPECT_EQ(UIView_MZEditingProtocol::getFilterType(*again.view), 5);
  // The restored sticker is the only subview of the sticker view.
  EXPECT_EQ(again.view->stickerView()->subviews().size(), 1u);
  stage.view->pauseVideo();
}

// Trim values of the wrong type read as their defaults: the start, the video's end and the
// normal rate; the values beside them are still taken.
TEST(MZVideoClippingViewTest, TrimValuesThatAreNotNumbersReadAsTheDefaults) {
  Stage before;
  before.view->setVideoEditData(Json{{"MZVideoCLippingViewData",
                                      {{"MZVideoCLippingViewData_startTime", "2"},
                                       {"MZVideoCLippingViewData_endTime", 5.0},
                                       {"MZVideoCLippingViewData_rate", "fast"}}}});
  // The string "2" reads as a start of 0 and "fast" reads as rate 1, while the numeric end of 5 is
  // still taken.
  EXPECT_DOUBLE_EQ(before.view->startTime(), 0);
  EXPECT_DOUBLE_EQ(before.view->endTime(), 5);
  EXPECT_FLOAT_EQ(before.view->rate(), 1.0f);

  Stage ready;
  ASSERT_TRUE(ready.show());
  ready.view->pauseVideo();
  ready.view->setVideoEditData(Json{{"MZVideoCLippingViewData",
                                     {{"MZVideoCLippingViewData_startTime", 3.0},
                                      {"MZVideoCLippingViewData_endTime", "7"},
                                      {"MZVideoCLippingViewData_rate", Json::array()}}}});
  EXPECT_DOUBLE_EQ(ready.view->startTime(), 3);
  // After the video is ready, an end given as the string "7" falls back to the video's full
  // length.
  EXPECT_DOUBLE_EQ(ready.view->endTime(), ready.view->totalDuration());
  EXPECT_FLOAT_EQ(ready.view->rate(), 1.0f);
}

TEST(MZVideoClippingViewTest, ADragDrawsOnlyOnceTheDrawToolIsOn) {
  // Brush classes and a key window with a root controller are needed before the driver can deliver
  // the drag and draw strokes.
  editor_toolkit::registerBrushClasses();
  ui::Driver driver;
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  Stage stage;
  root->view()->addSubview(stage.view);
  ASSERT_TRUE(stage.show());
  stage.view->pauseVideo();
  driver.pump();
  const cg::Rect f = stage.view->frame();
  // The drag runs across 70% of the stage's height, from x 40 to x 200, over 0.3 s.
  const double y = f.origin.y + f.size.height * 0.7;
  ASSERT_TRUE(driver.drag({{40, y}, {120, y}, {200, y}}, 0.3));
  // The same drag with the draw tool off leaves nothing to undo.
  EXPECT_FALSE(stage.view->drawView()->canUndo());
  UIView_MZEditingProtocol::setDrawEnable(*stage.view, true);
  ASSERT_TRUE(driver.drag({{40, y}, {120, y}, {200, y}}, 0.3));
  EXPECT_TRUE(stage.view->drawView()->canUndo());
  auto sticker = std::make_shared<MZStickerItem>();
  sticker->setImage(redSquare());
  UIView_MZEditingProtocol::createSticker(*stage.view, sticker);
  auto overlay = stage.view->overlayView();
  ASSERT_TRUE(overlay);
  // The overlay holds the drawing first, then the stickers.
  EXPECT_EQ(overlay->subviews().size(), 2u) << "the drawing, then the stickers";
  // The drawing comes back from the edit data on a new stage.
  auto data = stage.view->videoEditData();
  ASSERT_TRUE(data && data->contains("MZVideoCLippingViewData_draw"));
  Stage again;
  again.view->setVideoEditData(data);
  // One drawn stroke comes back on the new stage.
  EXPECT_EQ(again.view->drawView()->count(), 1u);
}

TEST(MZVideoClippingViewTest, OverlayCropAndTheMoveCentreTest) {
  Stage stage;
  ASSERT_TRUE(stage.show());
  stage.view->pauseVideo();
  // 64 × 48 fitted into 320 × 320, centred.
  EXPECT_EQ(stage.view->frame(), (cg::Rect{{0, 40}, {320, 240}}));
  EXPECT_FALSE(stage.view->overlayView()) << "nothing drawn and no stickers";
  auto sticker = std::make_shared<MZStickerItem>();
  sticker->setImage(redSquare());
  UIView_MZEditingProtocol::createSticker(*stage.view, sticker);
  auto overlay = stage.view->overlayView();
  ASSERT_TRUE(overlay);
  // The overlay matches the zooming view's bounds and does not take touches.
  EXPECT_EQ(overlay->bounds(), stage.view->zoomingView()->bounds());
  EXPECT_EQ(overlay->subviews().size(), 1u);
  EXPECT_FALSE(overlay->isUserInteractionEnabled());

  // The crop rectangle fixes the zoom: the layers follow the frame.
  stage.view->setCropRect({{0, 0}, {160, 160}});
  // Minimum, maximum and current zoom all become 0.5, so the crop cannot be zoomed away from.
  EXPECT_DOUBLE_EQ(stage.view->zoomScale(), 0.5);
  EXPECT_DOUBLE_EQ(stage.view->minimumZoomScale(), 0.5);
  EXPECT_DOUBLE_EQ(stage.view->maximumZoomScale(), 0.5);

  // A sticker counts as gone once it has left the view less a 44-point margin.
  EXPECT_FALSE(stage.view->videoClippingMoveCenter({{100, 100}, {40, 40}}));
  EXPECT_TRUE(stage.view->videoClippingMoveCenter({{-300, -300}, {40, 40}}));
  EXPECT_TRUE(stage.view->videoClippingMoveCenter({{0, 0}, {20, 20}}));
}

// Implements only the confirm report.
class FinishOnly : public MZVideoClipToolbarDelegate {
 public:
  int finished = 0;
  void mz_videoClipToolbarDidFinish(MZVideoClipToolbar&) override { ++finished; }
};

TEST(MZVideoClipToolbarTest, TwoImageButtonsReportOnlyToWhatTheDelegateImplements) {
  fs::path app = omvi::testing::sandbox() / "App.app";
  fs::create_directories(app);
  // The editing resources go into a sandbox app folder so the buttons can load their images.
  app::installEditingResources(app);

  auto toolbar = MZVideoClipToolbar::create({{0, 0}, {320, 44}});
  EXPECT_EQ(toolbar->oKButtonTitleColorNormal(),
            ui::Color::colorWithRed(26 / 255.0, 178 / 255.0, 10 / 255.0, 1));
  auto cancel = toolbar->cancelButton();
  auto confirm = toolbar->confirmButton();
  ASSERT_TRUE(cancel && confirm);
  // Each button is 44 points square with a 10-point inset, so the confirm button starts at 320 −
  // 10 − 44 = 266.
  EXPECT_EQ(cancel->frame(), (cg::Rect{{10, 0}, {44, 44}}));
  EXPECT_EQ(confirm->frame(), (cg::Rect{{266, 0}, {44, 44}}));
  EXPECT_TRUE(cancel->imageForState(ui::kControlStateNormal));
  EXPECT_TRUE(confirm->imageForState(ui::kControlStateHighlighted));
  // The highlighted and selected states share one image.
  EXPECT_EQ(confirm->imageForState(ui::kControlStateHighlighted),
            confirm->imageForState(ui::kControlStateSelected));

  auto delegate = std::make_shared<FinishOnly>();
  toolbar->setDelegate(delegate);
  cancel->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  // FinishOnly does not implement the cancel report, so a tap on cancel changes nothing.
  EXPECT_EQ(delegate->finished, 0);
  confirm->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_EQ(delegate->finished, 1);
  // Without a delegate the buttons do nothing.
  delegate.reset();
  confirm->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
}

}  // namespace
