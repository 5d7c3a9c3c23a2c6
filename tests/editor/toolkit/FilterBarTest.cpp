/*
 * Checks JRFilterBar, a strip of thirteen filter cells whose names come from the data source at
 * once and whose thumbnails are fetched off the main queue. Source acts as both data source and
 * delegate. Its open flag holds each thumbnail request in a sleep loop until the test releases it,
 * so tests can act while thumbnails are still missing. FilterBarStage builds a 134-high bar at the
 * bottom of the screen for types 0 to 12, attaches Source and lays the bar out. cell() lays the
 * collection view out again before fetching, so the cell exists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/toolkit/JRFilterBar.h"
#include "editor/toolkit/JRFilterBarCell.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/WindowStage.h"

namespace {

// Answers names at once and thumbnails only once the test opens the gate.
class Source : public JRFilterBarDataSource, public JRFilterBarDelegate {
 public:
  // The stage overwrites open before building the bar. asked counts the thumbnails handed out, and
  // picks records for each choice whether an image came with it, along with its type.
  std::atomic<bool> open{true};
  std::atomic<int> asked{0};
  std::vector<std::pair<bool, long>> picks;

  // Fails if called on the main queue, and blocks its thread until open is true. Each thumbnail is
  // 8 + type pixels wide, so type 4 gets a 12-wide image.
  std::shared_ptr<ui::Image> jr_async_filterBarImageForEffectType(long type) override {
    EXPECT_FALSE(dispatch::MainQueue::shared()->isCurrent());
    while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++asked;
    return ui::Image::imageWithCGImage(
        graphics_test::solidImage(8 + static_cast<int>(type), 8, 0xFF00FF00));
  }
  std::string jr_filterBarNameForEffectType(long type) override {
    // Type 12 gets a long name; every other type gets F followed by its number.
    return type == 12 ? "A very long name of the last filter" : "F" + std::to_string(type);
  }
  void jr_filterBar_didSelectImage_effectType(JRFilterBar&, std::shared_ptr<ui::Image> image,
                                              long type) override {
    picks.push_back({image != nullptr, type});
  }
};

struct FilterBarStage : omvi::testing::WindowStage {
  std::shared_ptr<Source> source = std::make_shared<Source>();
  std::shared_ptr<JRFilterBar> bar;

  explicit FilterBarStage(long selected, bool open = true) {
    source->open = open;
    const cg::Rect screen = ui::Screen::mainScreen()->bounds();
    std::vector<long> types;
    // Types 0 through 12 in order, thirteen in all.
    for (long t = 0; t <= 12; ++t) types.push_back(t);
    bar = std::make_shared<JRFilterBar>(
        cg::Rect::make(0, screen.height() - 134, screen.width(), 134), selected, types);
    bar->setDataSource(source);
    bar->setDelegate(source);
    add(bar);
    bar->layoutIfNeeded();
  }
  std::shared_ptr<JRFilterBarCell> cell(long row) {
    bar->collectionView()->layoutIfNeeded();
    return std::static_pointer_cast<JRFilterBarCell>(
        bar->collectionView()->cellForItemAtIndexPath({0, row}));
  }
};

TEST(JRFilterBarTest, SelectsTheFirstTypeCentresItAndLeavesTheSafeArea) {
  FilterBarStage stage(4);
  EXPECT_EQ(stage.bar->list().size(), 13u);
  EXPECT_EQ(stage.bar->selectModel()->effectType, 4);
  EXPECT_EQ(stage.bar->cellSize(), (cg::Size{100, 100})) << "134 high less a 34-point inset";
  auto fifth = stage.cell(4);
  ASSERT_TRUE(fifth);
  EXPECT_TRUE(fifth->isSelectedModel());
  EXPECT_EQ(fifth->showImgView()->layer()->borderWidth(), 2.5);
  EXPECT_EQ(fifth->showImgView()->layer()->borderColor(), ui::Color::blueColor());
  EXPECT_EQ(fifth->bottomLab()->textColor(), ui::Color::blueColor());
  EXPECT_EQ(stage.cell(3)->bottomLab()->textColor(), ui::Color::grayColor());
  EXPECT_EQ(*fifth->bottomLab()->text(), "F4");
  // The selected cell is centred: its midpoint less the scroll offset equals half the bar's width.
  const cg::Rect frame = fifth->frame();
  EXPECT_DOUBLE_EQ(frame.midX() - stage.bar->collectionView()->contentOffset().x,
                   stage.bar->bounds().width() / 2);
  EXPECT_EQ(fifth->bottomLab()->lineBreakMode(), ui::LineBreakMode::ByTruncatingHead);
  // Thumbnails come one at a time from the serial queue and fill their cells.
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
      [&] { return stage.cell(4)->model()->image != nullptr; }));
  // 12 = 8 + 4, the width the source gives type 4.
  EXPECT_EQ(stage.cell(4)->showImgView()->image()->CGImage()->width(), 12);

  // 40 is not among the types, so the bar falls back to the first one, 0.
  FilterBarStage fallback(40);
  EXPECT_EQ(fallback.bar->selectModel()->effectType, 0);
}

TEST(JRFilterBarTest, ChoicesTellTheDelegateOnceWithWhateverThumbnailThereIs) {
  FilterBarStage stage(4, false);
  // The thumbnail of the tapped cell has not arrived.
  ASSERT_TRUE(stage.driver.tap(stage.cell(5)));
  ASSERT_EQ(stage.source->picks.size(), 1u);
  // The delegate hears the choice at once, with a null image and type 5, and the selection moves
  // from 4 to 5.
  EXPECT_EQ(stage.source->picks[0], (std::pair<bool, long>{false, 5}));
  EXPECT_EQ(stage.bar->selectModel()->effectType, 5);
  stage.bar->collectionView()->layoutIfNeeded();
  EXPECT_TRUE(stage.cell(5)->isSelectedModel());
  EXPECT_FALSE(stage.cell(4)->isSelectedModel());
  // The chosen one again: nothing.
  ASSERT_TRUE(stage.driver.tap(stage.cell(5)));
  EXPECT_EQ(stage.source->picks.size(), 1u);

  // Opening the gate lets thumbnails load. Once 5 has its image, choosing 6 and then 5 again
  // reports 5 with an image, since 5 is no longer the current choice.
  stage.source->open = true;
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return stage.bar->list()[5]->image != nullptr; }));
  ASSERT_TRUE(stage.driver.tap(stage.cell(6)));
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return stage.bar->list()[6]->image != nullptr; }));
  ASSERT_TRUE(stage.driver.tap(stage.cell(5)));
  EXPECT_EQ(stage.source->picks.back(), (std::pair<bool, long>{true, 5}));
}

TEST(JRFilterBarTest, ABarGoneBeforeItsThumbnailsDropsThem) {
  // The stage is held on the heap so it can be destroyed while a thumbnail request is still
  // blocked in the source.
  auto stage = std::make_unique<FilterBarStage>(0, false);
  auto source = stage->source;
  auto cell = stage->cell(0);
  ASSERT_TRUE(cell);
  stage->bar->removeFromSuperview();
  // The source and one cell stay alive through their own pointers after the bar and stage are
  // gone.
  stage.reset();
  source->open = true;
  // Waits up to about 400 ms for the blocked request to be answered. It then pumps the main loop
  // with a predicate that never holds, so queued main-thread work gets a chance to run.
  for (int i = 0; i < 200 && source->asked == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  dispatch::MainLoopDriver::pumpUntil([] { return false; }, std::chrono::seconds(1),
                                      std::chrono::milliseconds(200));
  // The kept cell never receives the thumbnail.
  EXPECT_FALSE(cell->showImgView()->image());
}

}  // namespace
