// The trimmer strip, its selection and handles, and the asynchronous frames behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "editor/toolkit/Registration.h"
#include "editor/video/MZResizeImageControl.h"
#include "editor/video/MZVideoTrimmerGridLayer.h"
#include "editor/video/MZVideoTrimmerGridView.h"
#include "editor/video/MZVideoTrimmerView.h"
#include "editor/video/Registration.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "testing/EditClip.h"
#include "tests/editor/video/ExportRun.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

namespace {

// Clips of `seconds` at 10 frames a second, one key frame a second, the frame's index coded
// along the top.
fs::path trimmerClip(const std::string& name, double seconds, int width = 64, int height = 48) {
  // The clip is written only when the file is missing, so later calls with the same name get the
  // first call's file whatever length or size they ask for.
  const fs::path path = omvi::testing::sandbox() / name;
  if (!fs::exists(path)) {
    edit::writeClip(path, {.width = width,
                           .height = height,
                           .fps = 10,
                           .seconds = seconds,
                           .sound = edit::ClipOptions::Sound::None});
  }
  return path;
}

// The frame index a picture of an index-coded clip shows.
int indexOf(const cg::Image& image) {
  // Reads the index as bits from left to right. The width is cut into kIndexBits equal blocks, and
  // each block is sampled at its centre, a sixth of the way down. Luma uses the 299/587/114
  // weights: above 170 sets the bit, 80 or below leaves it clear, and anything between makes the
  // picture unreadable, returned as -1.
  int index = 0;
  const int block = static_cast<int>(image.width()) / edit::kIndexBits;
  for (int bit = 0; bit < edit::kIndexBits; ++bit) {
    const cg::Pixel p =
        image.pixelAt(bit * block + block / 2, static_cast<int>(image.height()) / 6);
    const int luma = (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
    if (luma > 170)
      index |= 1 << bit;
    else if (luma > 80)
      return -1;
  }
  return index;
}

// Everything the delegate reported, in call order. heard names each callback and ranges holds the
// range it carried, so both vectors always grow together.
struct Selection {
  std::vector<std::string> heard;
  std::vector<omvi::editor::GridRange> ranges;
};

// Trimmer delegate that logs each resize callback into the Selection it inherits. A full drag is
// expected to read begin, any number of resize, then end.
struct TrimmerRecorder : MZVideoTrimmerViewDelegate, Selection {
  void mz_videoTrimmerViewDidBeginResizing_gridRange(MZVideoTrimmerView&,
                                                     omvi::editor::GridRange r) override {
    heard.push_back("begin");
    ranges.push_back(r);
  }
  void mz_videoTrimmerViewDidResizing_gridRange(MZVideoTrimmerView&,
                                                omvi::editor::GridRange r) override {
    heard.push_back("resize");
    ranges.push_back(r);
  }
  void mz_videoTrimmerViewDidEndResizing_gridRange(MZVideoTrimmerView&,
                                                   omvi::editor::GridRange r) override {
    heard.push_back("end");
    ranges.push_back(r);
  }
};

// A 300 × 64 trimmer at (0, 100) in a key window: its frame holder and selection are 300 × 40
// at y 112 on screen.
struct Strip {
  ui::Driver driver;
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<MZVideoTrimmerView> trimmer =
      std::make_shared<MZVideoTrimmerView>(cg::Rect::make(0, 100, 300, 64));
  std::shared_ptr<TrimmerRecorder> recorder = std::make_shared<TrimmerRecorder>();

  // The trimmer sits in a visible key window so the driver can route touches to it. pump runs the
  // pending layout, so the grid has its frame before a test reads it.
  Strip() {
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->addSubview(trimmer);
    trimmer->setDelegate(recorder);
    driver.pump();
  }
  MZVideoTrimmerGridView& grid() { return *trimmer->gridView(); }
  // A point of the selection's row, in screen points.
  cg::Point at(double x) { return {x, 112 + 20}; }
  // Sets the range without animation and lays the grid out at once, so the handles' frames match
  // the range before a drag starts on them.
  void select(std::size_t location, std::size_t length) {
    trimmer->setGridRange({location, length}, false);
    grid().layoutIfNeeded();
  }
  // Drags along the selection's row from fromX to fromX + by over 0.3 s. The trimmer sits at x 0,
  // so a screen x and a grid location are the same number.
  void drag(double fromX, double by) { driver.drag({at(fromX), at(fromX + by)}, 0.3); }
  std::vector<std::string> labels() {
    return {*trimmer->startTimeLabel()->text(), *trimmer->endTimeLabel()->text(),
            *trimmer->totalTimeLabel()->text()};
  }
};

TEST(MZVideoTrimmerViewTest, TheSelectionReadsInWholeSecondsAsMinutesAndSeconds) {
  Strip s;
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"00:00", "00:00", "00:00"}))
      << "before any video";
  s.trimmer->setAsset(av::Asset::assetWithPath(trimmerClip("ten.mp4", 10)));
  ASSERT_NEAR(s.trimmer->totalDuration(), 10, 1e-6);
  struct Case {
    std::size_t location, length;
    double start, end;
    std::vector<std::string> labels;
  } cases[] = {
      {0, 300, 0, 10, {"00:00", "00:10", "00:10"}},
      // 1.5 s rounds to 2, 5.0 stays 5.
      {45, 105, 2, 5, {"00:02", "00:05", "00:03"}},
      {14, 1, 0, 1, {"00:00", "00:01", "00:01"}},
  };
  // Times are location / 300 × 10 s, rounded to whole seconds. In the third case 14 and 15 give
  // 0.47 s and 0.5 s, which read as 0 and 1. The total label is end minus start: 5 - 2 = 3 in the
  // second case.
  for (const auto& c : cases) {
    s.select(c.location, c.length);
    EXPECT_EQ(s.trimmer->startTime(), c.start) << c.location;
    EXPECT_EQ(s.trimmer->endTime(), c.end) << c.location;
    EXPECT_EQ(s.labels(), c.labels) << c.location;
    EXPECT_EQ(s.trimmer->gridRange(), (omvi::editor::GridRange{c.location, c.length}));
  }

  struct Text {
    long seconds;
    const char* text;
  } texts[] = {{0, "00:00"}, {9, "00:09"}, {61, "01:01"}, {600, "10:00"}, {3700, "01:40"}};
  // Minutes and seconds, two digits each. 3700 s is 61 min 40 s and is expected to read 01:40, so
  // hours are not shown.
  for (const auto& t : texts)
    EXPECT_EQ(MZVideoTrimmerView::getMMSSWithSecond(t.seconds), t.text) << t.seconds;
}

TEST(MZVideoTrimmerViewTest, TheWidthLimitsStayBetweenOneAndTheStrip) {
  Strip s;
  // The default minimum is a third of the 300-point strip, computed from the float 0.33 so the
  // expected double matches exactly.
  EXPECT_DOUBLE_EQ(s.trimmer->controlMinWidth(), 300 * static_cast<double>(0.33f));
  EXPECT_DOUBLE_EQ(s.trimmer->controlMaxWidth(), 300);
  struct Step {
    const char* what;
    double value;
    bool max;
    double min, maxAfter;
  } steps[] = {
      {"a minimum of 0 stores 1", 0, false, 1, 300},
      {"a maximum wider than the grid is cut", 500, true, 1, 300},
      {"a narrower maximum", 120, true, 1, 120},
      {"a minimum above the maximum stores the maximum", 200, false, 120, 120},
      {"a maximum below the minimum is raised to it", 50, true, 120, 120},
  };
  // The steps run in order on one trimmer, and each sees the limits the step before left. After
  // the maximum becomes 120, a minimum of 200 is held at 120, and a later maximum of 50 is raised
  // to that minimum.
  for (const auto& step : steps) {
    if (step.max)
      s.trimmer->setControlMaxWidth(step.value);
    else
      s.trimmer->setControlMinWidth(step.value);
    EXPECT_DOUBLE_EQ(s.trimmer->controlMinWidth(), step.min) << step.what;
    EXPECT_DOUBLE_EQ(s.trimmer->controlMaxWidth(), step.maxAfter) << step.what;
  }
}

TEST(MZVideoTrimmerViewTest, DragsMoveTheHandlesWithinTheLimitsAndTheStrip) {
  enum Handle { Left, Right, Middle };
  struct Case {
    const char* what;
    Handle handle;
    double by;
    omvi::editor::GridRange from;
    double min, max;
    omvi::editor::GridRange to;
  } cases[] = {
      {"left, inside", Left, 30, {60, 120}, 40, 300, {90, 90}},
      {"left past the start keeps the right edge", Left, -100, {60, 120}, 40, 300, {0, 180}},
      {"left leaving less than the minimum is pushed back",
       Left,
       80,
       {60, 120},
       100,
       300,
       {80, 100}},
      {"left past the maximum", Left, -50, {100, 100}, 40, 120, {80, 120}},
      {"left past the maximum and the start stays in the strip",
       Left,
       -50,
       {10, 60},
       10,
       100,
       {0, 70}},
      {"right, inside", Right, -30, {60, 120}, 40, 300, {60, 90}},
      {"right past the maximum", Right, 100, {60, 120}, 40, 150, {60, 150}},
      {"right past the end", Right, 200, {60, 120}, 40, 300, {60, 240}},
      {"right below the minimum", Right, -100, {60, 120}, 100, 300, {60, 100}},
      {"right past the maximum and the end stays in the strip",
       Right,
       100,
       {250, 40},
       10,
       100,
       {250, 50}},
      {"middle past the end", Middle, 200, {60, 120}, 40, 300, {180, 120}},
      {"middle past the start", Middle, -100, {60, 120}, 40, 300, {0, 120}},
  };
  // Each case gets a fresh strip. For "left past the maximum", the left edge of {100, 100} dragged
  // by -50 reaches 50, which would make 150 points against a maximum of 120, so it stops at 200 -
  // 120 = 80. For {10, 60} dragged left by 50, the edge is clamped to 0 first, which leaves 70
  // points, within the maximum of 100.
  for (const auto& c : cases) {
    Strip s;
    s.trimmer->setControlMaxWidth(c.max);
    s.trimmer->setControlMinWidth(c.min);
    s.select(c.from.location, c.from.length);
    const double left = static_cast<double>(c.from.location);
    const double right = left + static_cast<double>(c.from.length);
    // The drag starts on the handle under test: the left edge, the right edge, or the middle for
    // the centre handle, which moves the whole range. "Middle past the end" keeps a length of 120
    // and stops at 300 - 120 = 180.
    const double start = c.handle == Left ? left : c.handle == Right ? right : (left + right) / 2;
    s.drag(start, c.by);
    EXPECT_EQ(s.trimmer->gridRange(), c.to) << c.what << ": " << s.trimmer->gridRange().location
                                            << " + " << s.trimmer->gridRange().length;
    // Whatever clamping happened, the delegate log must open with begin and close with end, and
    // its last range must be the final clamped one.
    ASSERT_FALSE(s.recorder->heard.empty()) << c.what;
    EXPECT_EQ(s.recorder->heard.front(), "begin") << c.what;
    EXPECT_EQ(s.recorder->heard.back(), "end") << c.what;
    EXPECT_EQ(s.recorder->ranges.back(), c.to) << c.what;
    // After the drag the background outline is hidden again, and the outline layer's rectangle
    // equals the grid's, so both follow the clamped range.
    EXPECT_TRUE(s.grid().bg_gridLayer()->isHidden())
        << "the drag outline shows only while dragging";
    EXPECT_EQ(s.grid().gridLayer()->gridRect(), s.grid().gridRect()) << "the outline follows";
  }
}

TEST(MZVideoTrimmerViewTest, AHandleTouchedWithoutADragLeavesTheOthersUsable) {
  Strip s;
  s.select(60, 120);
  // A tap on the left handle, a touch on the right one, then a drag of the right one.
  s.driver.tapAt(s.at(60));
  EXPECT_TRUE(s.grid().leftCornerView()->isEnabled());
  EXPECT_FALSE(s.grid().rightCornerView()->isEnabled()) << "only the touched handle drags";
  EXPECT_FALSE(s.grid().centerCornerView()->isEnabled());
  // A bare touch down and up on the right edge at 180 must not leave the handles locked. The drag
  // that follows must still move the right edge from 180 to 220, giving {60, 160}.
  auto ids = s.driver.touchDown({s.at(180)});
  s.driver.touchUp(ids);
  s.drag(180, 40);
  EXPECT_EQ(s.trimmer->gridRange(), (omvi::editor::GridRange{60, 160}));
  for (auto* handle : {static_cast<MZResizeControl*>(s.grid().leftCornerView().get()),
                       static_cast<MZResizeControl*>(s.grid().rightCornerView().get()),
                       s.grid().centerCornerView().get()}) {
    EXPECT_TRUE(handle->isEnabled()) << "all back on when the drag ends";
  }
  // The handles reach past the strip's top and bottom and still take touches.
  EXPECT_TRUE(s.trimmer->pointInside({220, 11.5}, nullptr));
  EXPECT_FALSE(s.trimmer->pointInside({150, -5}, nullptr));
}

TEST(MZVideoTrimmerViewTest, TheProgressBarIgnoresNegativeAndNotANumber) {
  Strip s;
  struct Step {
    double value;
    double x;
  } steps[] = {
      {0.5, 150}, {-0.1, 150}, {std::numeric_limits<double>::quiet_NaN(), 150}, {0, 0}, {1, 300}};
  // The slider's x is progress × 300. -0.1 and NaN are dropped and leave it at 150, where 0.5 put
  // it, while 0 and 1 move it to either end.
  for (const auto& step : steps) {
    s.trimmer->setProgress(step.value);
    EXPECT_DOUBLE_EQ(s.grid().slider()->frame().origin.x, step.x) << step.value;
  }
  s.trimmer->setHiddenProgress(true);
  EXPECT_TRUE(s.grid().slider()->isHidden());
}

TEST(MZVideoTrimmerViewTest, AWideVideoFillsTheStripWithFramesEveryTwentyPoints) {
  // A scale of 2 changes the pixel size of each generated frame, so the profile is reset at the
  // end of the test.
  ui::DeviceProfile profile;
  profile.scale = 2;
  ui::Device::currentDevice()->setProfile(profile);
  Strip s;
  // 16:9 in the 40-point frame holder at scale 2: 80 pixels high, about 142 wide.
  s.trimmer->setAsset(av::Asset::assetWithPath(trimmerClip("wide.mp4", 3, 160, 90)));
  auto& frames = *s.trimmer->contentView();
  // Frames arrive asynchronously. 300 / 20 gives 15 slots, so the test pumps until all 15 image
  // views are in the content view.
  ASSERT_TRUE(omvi::testing::pumpUntilDone([&] { return frames.subviews().size() == 15; }));
  ASSERT_EQ(s.trimmer->frameTimes().size(), 15u);
  // Subviews are keyed by their x, so the slots are walked left to right whatever order the frames
  // were added in.
  std::map<double, const ui::ImageView*> byX;
  for (const auto& view : frames.subviews()) {
    auto* image = dynamic_cast<const ui::ImageView*>(view.get());
    ASSERT_NE(image, nullptr);
    byX[view->frame().origin.x] = image;
  }
  int slot = 0;
  int previous = -1;
  for (const auto& [x, view] : byX) {
    EXPECT_NEAR(x, 20.0 * slot, 1e-9);
    // Each view keeps the video's shape at the holder's height: 40 × 16 / 9 is about 71.1 points,
    // so neighbouring frames overlap by about 51 points. The picture is 80 × 16 / 9 = 142.2
    // pixels, cut to 142.
    EXPECT_NEAR(view->frame().width(), 71.1, 0.1);
    EXPECT_DOUBLE_EQ(view->frame().height(), 40);
    const auto& picture = *view->image()->CGImage();
    EXPECT_EQ(picture.width(), 142u);
    EXPECT_EQ(picture.height(), 80u);
    EXPECT_EQ(view->layer()->borderWidth(), 0.5);
    // Frames along the video in order: 3 s in 15 steps is one frame in every 2.
    const int index = indexOf(picture);
    EXPECT_GE(index, previous) << slot;
    previous = index;
    ++slot;
  }
  // A new asset drops the old frames at once.
  s.trimmer->setAsset(av::Asset::assetWithPath(trimmerClip("ten.mp4", 10)));
  // No pumping happens in between, so the old image views must already be gone when setAsset
  // returns.
  EXPECT_TRUE(frames.subviews().empty());
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile{});
}

TEST(AVAssetImageGeneratorTest, AnswersEveryTimeOnceOnItsWorkerAsAsked) {
  auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(
      av::Asset::assetWithPath(trimmerClip("ten.mp4", 10)));
  // With zero tolerance both ways, each answer must be the frame showing at the requested time, as
  // the expected indexes below assume.
  generator->setRequestedTimeToleranceBefore(av::Time::zero());
  generator->setRequestedTimeToleranceAfter(av::Time::zero());
  struct Answer {
    av::Time requested, actual;
    // -2 marks an answer that came without an image, which keeps it apart from the -1 that indexOf
    // gives for an unreadable picture.
    int index = -2;
    av::AssetImageGeneratorResult result;
    bool onMain;
  };
  std::mutex mutex;
  std::vector<Answer> answers;
  // Out of order, a repeat, one between frames and one past the end.
  const std::vector<av::Time> times = {av::Time::make(7, 1),   av::Time::make(1500, 600),
                                       av::Time::make(7, 1),   av::Time::make(3, 1),
                                       av::Time::make(1, 100), av::Time::make(30, 1)};
  // The handler runs off the main queue, so answers is only touched under the mutex. Each answer
  // also records whether it ran on the main queue.
  generator->generateCGImagesAsynchronouslyForTimes(
      times, [&](av::Time requested, cg::ImageRef image, av::Time actual,
                 av::AssetImageGeneratorResult result, const std::optional<ns::Error>& error) {
        EXPECT_FALSE(error.has_value());
        std::lock_guard lock(mutex);
        answers.push_back({requested, actual, image ? indexOf(*image) : -2, result,
                           dispatch::MainQueue::shared()->isCurrent()});
      });
  ASSERT_TRUE(omvi::testing::pumpUntilDone([&] {
    std::lock_guard lock(mutex);
    return answers.size() == times.size();
  }));
  // At 10 frames a second, 1500/600 is 2.5 s, frame 25. 1/100 s still shows frame 0. 30 s lies
  // past the 10 s clip and gets the last frame, 99. Keys are the requested value and timescale, so
  // each reply must carry the time exactly as given, not a reduced equivalent.
  std::map<std::pair<std::int64_t, std::int32_t>, int> expected = {
      {{7, 1}, 70}, {{1500, 600}, 25}, {{3, 1}, 30}, {{1, 100}, 0}, {{30, 1}, 99}};
  for (const auto& a : answers) {
    EXPECT_EQ(a.result, av::AssetImageGeneratorResult::Succeeded);
    EXPECT_FALSE(a.onMain);
    const auto key = std::make_pair(a.requested.value, a.requested.timescale);
    ASSERT_TRUE(expected.count(key)) << "the requested time comes back exactly as asked";
    EXPECT_EQ(a.index, expected[key]) << a.requested.seconds();
    // The actual time may not lie after the requested one, except past the end, where it can be at
    // most 9.9 s, the last frame's time.
    EXPECT_LE(a.actual.seconds(), std::max(a.requested.seconds(), 9.9) + 1e-6);
  }
  // The repeated 7 s request is answered twice, not merged into one answer.
  EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                          [](const Answer& a) { return a.requested == av::Time::make(7, 1); }),
            2);

  // A tolerance lets a frame decoded on the way serve: 7.5 s right after 7 s takes the next frame.
  auto loose = av::AssetImageGenerator::assetImageGeneratorWithAsset(
      av::Asset::assetWithPath(trimmerClip("ten.mp4", 10)));
  loose->setRequestedTimeToleranceBefore(av::Time::make(1, 1));
  std::vector<int> looseIndexes;
  loose->generateCGImagesAsynchronouslyForTimes(
      {av::Time::make(7, 1), av::Time::make(15, 2)},
      [&](av::Time, cg::ImageRef image, av::Time, av::AssetImageGeneratorResult,
          const std::optional<ns::Error>&) {
        std::lock_guard lock(mutex);
        looseIndexes.push_back(image ? indexOf(*image) : -2);
      });
  ASSERT_TRUE(omvi::testing::pumpUntilDone([&] {
    std::lock_guard lock(mutex);
    return looseIndexes.size() == 2;
  }));
  // Only a tolerance before is set, so 7.5 s may be served by any frame from 6.5 s to 7.5 s. Frame
  // 71 at 7.1 s is expected, not frame 75.
  EXPECT_EQ(looseIndexes, (std::vector<int>{70, 71}));

  // Without pictures: every time fails with the error; cancelled: the rest are cancelled.
  auto none = av::AssetImageGenerator::assetImageGeneratorWithAsset(
      av::Asset::assetWithPath(omvi::testing::sandbox() / "missing.mp4"));
  // The asset's file does not exist, so both times come back Failed, with an error and no image.
  std::vector<av::AssetImageGeneratorResult> failed;
  none->generateCGImagesAsynchronouslyForTimes(
      {av::Time::zero(), av::Time::make(1, 1)},
      [&](av::Time, cg::ImageRef image, av::Time, av::AssetImageGeneratorResult result,
          const std::optional<ns::Error>& error) {
        EXPECT_EQ(image, nullptr);
        EXPECT_TRUE(error.has_value());
        std::lock_guard lock(mutex);
        failed.push_back(result);
      });
  // The first answer waits on the worker until the cancel is made: the two after it are cancelled.
  std::vector<av::AssetImageGeneratorResult> cancelled;
  // The first callback signals firstAnswer and then blocks the worker on madeFuture, so the cancel
  // is made while two times are still pending. The shared future is copied into the handler, so it
  // stays valid on the worker.
  std::promise<void> firstAnswer, cancelMade;
  auto madeFuture = cancelMade.get_future().share();
  int calls = 0;
  generator->generateCGImagesAsynchronouslyForTimes(
      {av::Time::zero(), av::Time::make(1, 1), av::Time::make(2, 1)},
      [&, madeFuture](av::Time, cg::ImageRef, av::Time, av::AssetImageGeneratorResult result,
                      const std::optional<ns::Error>&) {
        if (calls++ == 0) {
          firstAnswer.set_value();
          madeFuture.wait();
        }
        std::lock_guard lock(mutex);
        cancelled.push_back(result);
      });
  // Order matters: wait for the first answer, cancel, then release the worker, which then reports
  // Cancelled for 1 s and 2 s.
  firstAnswer.get_future().wait();
  generator->cancelAllCGImageGeneration();
  cancelMade.set_value();
  // failed and cancelled are written by the handlers, so they are read under the same mutex.
  ASSERT_TRUE(omvi::testing::pumpUntilDone([&] {
    std::lock_guard lock(mutex);
    return failed.size() == 2 && cancelled.size() == 3;
  }));
  for (auto result : failed) EXPECT_EQ(result, av::AssetImageGeneratorResult::Failed);
  EXPECT_EQ(cancelled,
            (std::vector<av::AssetImageGeneratorResult>{av::AssetImageGeneratorResult::Succeeded,
                                                        av::AssetImageGeneratorResult::Cancelled,
                                                        av::AssetImageGeneratorResult::Cancelled}));
}

TEST(MZResizeImageControlTest, DrawsARoundedBarWithTwoGreyGrips) {
  auto handle = std::make_shared<MZResizeImageControl>(cg::Rect::make(0, 0, 25, 42));
  handle->setColor(ui::Color::whiteColor());
  handle->setImageRect(cg::Rect::make(7.5, 0, 10, 42));
  // The control is rendered at 4 pixels a point, so at() multiplies points by 4 to find a pixel.
  auto image = ui::Renderer::imageOfView(*handle, 4);
  ASSERT_TRUE(image);
  const auto& picture = *image->CGImage();
  auto at = [&](double x, double y) {
    return picture.pixelAt(static_cast<int>(x * 4), static_cast<int>(y * 4));
  };
  EXPECT_EQ(at(12.5, 3).r, 255) << "the bar";
  // x 3 lies left of the image rectangle, which starts at 7.5, so nothing is drawn there.
  EXPECT_EQ(at(3, 21).a, 0) << "outside the image rectangle";
  // Grips 1.5 wide at x = 7.5 + 10 / 3 - 0.75 and 10 / 3 further, 15 high around the middle.
  for (double x : {7.5 + 10.0 / 3, 7.5 + 20.0 / 3}) {
    EXPECT_NEAR(at(x, 21).r, 128, 2) << x;
    EXPECT_EQ(at(x, 5).r, 255) << "the grips are 15 high";
    EXPECT_EQ(at(x + 1, 21).r, 255) << "and 1.5 wide";
  }
}

}  // namespace

namespace {

TEST(EditorVideoRegistrationTest, TheCanvasTrimmerAndAudioClassesAreKnownByName) {
  ui::registerClasses();
  editor_toolkit::registerClasses();
  editor_video::registerClasses();
  struct Case {
    const char* name;
    const char* base;
  } cases[] = {{"MZVideoEditingView", "UIView"},     {"MZVideoTrimmerView", "UIView"},
               {"MZVideoTrimmerGridView", "UIView"}, {"MZResizeImageControl", "MZResizeControl"},
               {"MZAudioTrackBar", "UIView"},        {"MZAudioTrackCell", "UITableViewCell"},
               {"MZAudioItem", "NSObject"}};
  // Each name must resolve after the three registrations, and the class it finds must be a
  // subclass of the base also looked up by name.
  for (const auto& c : cases) {
    auto* cls = objc::getClass(c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_TRUE(cls->isSubclassOfClass(objc::getClass(c.base))) << c.name;
  }
  // An instance made directly in C++ must report the same registered class name.
  auto handle = std::make_shared<MZResizeImageControl>();
  EXPECT_EQ(handle->className(), "MZResizeImageControl");
}

}  // namespace
