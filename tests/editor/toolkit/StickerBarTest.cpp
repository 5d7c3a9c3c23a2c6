/*
 * Tests the sticker bar stack: colour cross-fading for titles, the paged sticker display with its
 * title strip and cache, and the sticker grid cell with its long-press preview. It also covers
 * grouping sources into titled lists and building a bar from another bar's cache. Sticker sources
 * are file URLs or photo library assets, and they load on the main loop, so tests pump it until a
 * sticker's state is set. cacheData carries titles, title sizes and loaded contents with their
 * states; setCacheData, or a bar built from cached resources, shows them without loading again.
 * StickerBarStage adds a view to the stage window and lays it out at once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/JRCollectionViewCell.h"
#include "editor/toolkit/JRConfigTool.h"
#include "editor/toolkit/JRImageCollectionViewCell.h"
#include "editor/toolkit/JRStickerContent.h"
#include "editor/toolkit/JRStickerDisplayView.h"
#include "editor/toolkit/JRTitleCollectionViewCell.h"
#include "editor/toolkit/MZEditCollectionView.h"
#include "editor/toolkit/MZStickerBar.h"
#include "editor/toolkit/Registration.h"
#include "editor/toolkit/TransformColor.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WindowStage.h"

namespace {

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;

// Makes a file URL marked as not a directory.
ns::Url fileUrl(const fs::path& path) { return ns::Url::fileUrlWithPath(path, false); }

// A source's display name: a URL's last path component, or an asset's "filename" value; "?" when
// neither gives one.
std::string nameOf(const omvi::editor::StickerSource& source) {
  if (const auto* url = std::get_if<ns::Url>(&source)) return fs::path(url->path()).filename();
  if (const auto* asset = std::get_if<std::shared_ptr<ph::Asset>>(&source)) {
    return (*asset)->valueForKey("filename").value_or("?");
  }
  return "?";
}

struct StickerBarStage : omvi::testing::WindowStage {
  // Layout runs now so subviews and frames exist before the checks.
  void show(const std::shared_ptr<ui::View>& view) {
    add(view);
    view->layoutIfNeeded();
  }
};

TEST(TransformColorTest, CrossFadesInRgbAndAnswersBlackForNothing) {
  // White to red at 0.25: green and blue each go 1 + (0 − 1) × 0.25 = 0.75, and red stays 1.
  auto c = TransformColor::colorTransformFrom(ui::Color::whiteColor(), ui::Color::redColor(), 0.25);
  EXPECT_DOUBLE_EQ(c.red(), 1);
  EXPECT_DOUBLE_EQ(c.green(), 0.75);
  EXPECT_DOUBLE_EQ(c.blue(), 0.75);
  EXPECT_DOUBLE_EQ(c.alpha(), 1);
  EXPECT_EQ(TransformColor::colorTransformFrom(std::nullopt, ui::Color::redColor(), 0.5),
            ui::Color::blackColor());
  // A progress past 1 gives the end colour, not a colour beyond it.
  EXPECT_EQ(TransformColor::colorTransformFrom(ui::Color::blueColor(), ui::Color::redColor(), 7),
            ui::Color::colorWithRed(1, 0, 0, 1));
}

TEST(JRStickerDisplayViewTest, PagesTitlesSwipesAndTheCache) {
  StickerBarStage stage;
  auto empty = std::make_shared<JRStickerDisplayView>(cg::Rect::make(0, 100, 375, 300));
  // With no titles and no contents, the view builds no subviews.
  empty->setTitles_contents({}, {});
  stage.show(empty);
  EXPECT_TRUE(empty->subviews().empty());
  empty->setCacheData(std::vector<int>{1, 2});
  EXPECT_TRUE(empty->titles().empty()) << "not a cache: nothing changes";

  const fs::path folder = omvi::testing::sandbox() / "s";
  photos::write(folder / "a.png", photos::png(20, 20));
  auto view = std::make_shared<JRStickerDisplayView>(cg::Rect::make(0, 100, 375, 300));
  view->setNormalTitleColor(ui::Color::whiteColor());
  view->setSelectTitleColor(ui::Color::redColor());
  // Three titles but only two content lists: the first holds a present file and a missing one, the
  // second is empty, and the third title has no list.
  view->setTitles_contents({"One", "Two", "Three"},
                           {{fileUrl(folder / "a.png"), fileUrl(folder / "b.png")}, {}});
  stage.show(view);
  ASSERT_TRUE(view->collectionView());
  // The first title starts selected.
  EXPECT_EQ(view->selectTitleMoel(), view->titles()[0]);
  // The line sits right under the title strip, and the pages sit right under the line.
  EXPECT_DOUBLE_EQ(view->lineView()->frame().minY(), view->titleCollectionView()->frame().maxY());
  EXPECT_NEAR(view->collectionView()->frame().minY(), view->lineView()->frame().maxY(), 1e-9);

  // The third page has no list: an empty grid.
  view->selectTitleAtIndex(2);
  view->collectionView()->layoutIfNeeded();
  // Item 2 of the pages is the third title's page.
  auto third = std::dynamic_pointer_cast<JRCollectionViewCell>(
      view->collectionView()->cellForItemAtIndexPath({0, 2}));
  ASSERT_TRUE(third);
  EXPECT_FALSE(third->entries());
  view->selectTitleAtIndex(0);

  // Halfway from the first page to the second: both titles in the halfway colour.
  view->setStopAnimation(false);
  // An offset of 375 / 2 is half a page, so each title is mid-way between white and red: (1, 0.5,
  // 0.5).
  view->collectionView()->setContentOffset({375.0 / 2, 0});
  auto titleColor = [&](long row) {
    auto cell = std::dynamic_pointer_cast<JRTitleCollectionViewCell>(
        view->titleCollectionView()->cellForItemAtIndexPath({0, row}));
    return cell->label()->textColor();
  };
  const ui::Color half = ui::Color::colorWithRed(1, 0.5, 0.5, 1);
  EXPECT_EQ(titleColor(0), half);
  EXPECT_EQ(titleColor(1), half);

  // The file sticker loads; the missing one fails; the cache keeps both states.
  auto pages = view->collectionView();
  // Loading is asynchronous, so pumpUntil runs the main loop until a.png has loaded.
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
      [&] { return view->contents()[0][0]->state() == JRStickerContentStateSuccess; }));
  // b.png was never written, so it ends in the fail state.
  EXPECT_EQ(view->contents()[0][1]->state(), JRStickerContentStateFail);
  auto cache = view->cacheData();
  ASSERT_EQ(cache.titles.size(), 3u);
  EXPECT_EQ(cache.titles[1].title, "Two");
  auto copy = std::make_shared<JRStickerDisplayView>(cg::Rect::make(0, 100, 375, 300));
  // The cache restores titles, sizes and contents with their states, so the copy needs no loading.
  copy->setCacheData(cache);
  ASSERT_EQ(copy->titles().size(), 3u);
  EXPECT_EQ(copy->titles()[2]->title(), "Three");
  EXPECT_EQ(copy->titles()[0]->size(), view->titles()[0]->size());
  // Two lists, as given, even though there are three titles.
  ASSERT_EQ(copy->contents().size(), 2u);
  EXPECT_EQ(copy->contents()[0][0]->state(), JRStickerContentStateSuccess);
  EXPECT_EQ(copy->contents()[0][1]->state(), JRStickerContentStateFail);
}

TEST(JRCollectionViewCellTest, AGridOfEightyPointStickersSpacesThemElevenApart) {
  StickerBarStage stage;
  auto cell = std::make_shared<JRCollectionViewCell>(cg::Rect::make(0, 0, 375, 300));
  stage.show(cell);
  // 11-point spacing around 80-point items puts four in a row across 375, at x 11, 102, 193 and
  // 284; 284 + 80 + 11 = 375.
  EXPECT_DOUBLE_EQ(cell->spacing(), 11);
  std::vector<std::shared_ptr<JRStickerContent>> entries;
  for (int i = 0; i < 6; ++i) {
    // "none" is a content string, not a file, so the layout checks need no loading.
    entries.push_back(JRStickerContent::stickerContentWithContent(std::string("none")));
  }
  cell->setEntries(entries);
  cell->layoutIfNeeded();
  auto inner = cell->collectionView()->collectionView();
  inner->layoutIfNeeded();
  EXPECT_EQ(inner->layoutAttributesForItemAtIndexPath({0, 0})->frame,
            cg::Rect::make(11, 11, 80, 80));
  EXPECT_EQ(inner->layoutAttributesForItemAtIndexPath({0, 3})->frame,
            cg::Rect::make(284, 11, 80, 80));
  // Item 4 starts the second row at y 11 + 80 + 11 = 102.
  EXPECT_EQ(inner->layoutAttributesForItemAtIndexPath({0, 4})->frame,
            cg::Rect::make(11, 102, 80, 80));
}

TEST(JRCollectionViewCellTest, ALongPressHighlightsAndPreviewsTheStickerUnderTheFinger) {
  // Views found by class name.
  ui::registerClasses();
  editor_toolkit::registerClasses();
  StickerBarStage stage;
  const fs::path folder = omvi::testing::sandbox() / "s";
  photos::write(folder / "a.png", photos::png(20, 20));
  // At the top of the screen: no room above the first row.
  auto cell = std::make_shared<JRCollectionViewCell>(cg::Rect::make(0, 0, 375, 300));
  stage.show(cell);
  std::vector<std::shared_ptr<JRStickerContent>> entries;
  for (int i = 0; i < 5; ++i) {
    entries.push_back(JRStickerContent::stickerContentWithContent(fileUrl(folder / "a.png")));
  }
  // This file is missing, so entry 5 fails to load.
  entries.push_back(JRStickerContent::stickerContentWithContent(fileUrl(folder / "gone.png")));
  cell->setEntries(entries);
  cell->layoutIfNeeded();
  auto inner = cell->collectionView()->collectionView();
  inner->layoutIfNeeded();
  ui::Driver driver;
  auto image = [&](long item) {
    return std::dynamic_pointer_cast<JRImageCollectionViewCell>(
        cell->collectionView()->cellForItemAtIndexPath({0, item}));
  };
  // Waits until the first sticker's image has loaded into its cell.
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return image(0) && image(0)->image(); }));
  // The first time, a coach mark explains the long press; a tap takes it away.
  ASSERT_TRUE(driver.findByClass("MZTipsGuideView"));
  ASSERT_TRUE(driver.tapAt({200, 500}));
  // The advance gives the coach mark time to go before the check.
  dispatch::MainLoopDriver::advanceClock(std::chrono::seconds(1));
  EXPECT_FALSE(driver.findByClass("MZTipsGuideView"));

  auto masked = [&](long item) { return image(item) && !image(item)->maskLayer()->isHidden(); };
  // (51, 51) is item 0's centre: 11 + 40.
  auto fingers = driver.touchDown({{51, 51}});
  // Holding 700 ms without moving starts the long press.
  dispatch::MainLoopDriver::advanceClock(std::chrono::milliseconds(700));
  ASSERT_EQ(cell->longPressIndexPath(), (ui::IndexPath{0, 0}));
  EXPECT_TRUE(masked(0));
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
      [&] { return driver.findByClass("MZMEGifView") != nullptr; }));
  auto shown = driver.findByClass("MZMEGifView")->superview();
  // Item 0 ends at y 91 and the cell is at the screen top, so the preview is placed beneath it, at
  // least 15 points lower.
  EXPECT_GE(shown->frame().minY(), 91 + 5 + 10 - 1e-9) << "below the sticker";
  EXPECT_EQ(shown->frame().width(), shown->frame().height());

  // (142, 51) is item 1's centre: 102 + 40.
  driver.touchMove({{fingers[0], {142, 51}}});
  EXPECT_EQ(cell->longPressIndexPath(), (ui::IndexPath{0, 1}));
  EXPECT_FALSE(masked(0));
  EXPECT_TRUE(masked(1));
  // The failed sticker: highlighted, no preview.
  driver.touchMove({{fingers[0], {142, 142}}});
  EXPECT_EQ(cell->longPressIndexPath(), (ui::IndexPath{0, 5}));
  EXPECT_EQ(entries[5]->state(), JRStickerContentStateFail);
  EXPECT_FALSE(driver.findByClass("MZMEGifView"));
  // y 250 is below the second row, which ends at 102 + 80 = 182, so no item is under the finger
  // and the highlight clears.
  driver.touchMove({{fingers[0], {142, 250}}});
  EXPECT_FALSE(cell->longPressIndexPath());
  EXPECT_FALSE(masked(5));
  // (51, 142) is the centre of item 4, the first of the second row.
  driver.touchMove({{fingers[0], {51, 142}}});
  EXPECT_EQ(cell->longPressIndexPath(), (ui::IndexPath{0, 4}));
  // Lifting the finger ends the long press, which clears the highlight and the preview.
  driver.touchUp(fingers);
  EXPECT_FALSE(cell->longPressIndexPath());
  EXPECT_FALSE(masked(4));
  EXPECT_FALSE(driver.findByClass("MZMEGifView"));
}

TEST(MZStickerBarTest, GroupsBecomeListsInFileNameAndAlbumOrder) {
  const fs::path folder = omvi::testing::sandbox() / "with space";
  photos::write(folder / "b10.png", photos::png(4, 4));
  photos::write(folder / "b2.png", photos::png(4, 4));
  photos::write(folder / ".hidden.png", photos::png(4, 4));
  std::ofstream(folder / "notes.txt") << "no";
  // Besides the two PNGs, the folder holds a hidden file, a text file and a subfolder; none of
  // these appears in the list below.
  photos::write(folder / "inner" / "c.png", photos::png(4, 4));

  auto seed = omvi::testing::sandbox() / "seed";
  // Two photos in an album named Trip, with different capture times.
  photos::write(seed / "Trip" / "old.jpg", photos::jpeg(10, 10, 1, "2020:01:01 00:00:00"));
  photos::write(seed / "Trip" / "new.jpg", photos::jpeg(10, 10, 1, "2022:01:01 00:00:00"));
  ph::LibraryStore::shared().seed(seed);
  // With access authorized, album tokens can be read from the seeded library.
  ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);

  // The untitled group has no title. The Folder group mixes a folder, an unrecognised string and a
  // remote URL. The album tokens put kMZStickerContentCustomAlbum before an album name.
  auto groups = std::vector<std::shared_ptr<MZStickerContent>>{
      MZStickerContent::stickerContentWithTitle_contents("",
                                                         {ns::Url::fileUrlWithPath(folder, true)}),
      MZStickerContent::stickerContentWithTitle_contents(
          "Folder", {ns::Url::fileUrlWithPath(folder, true), std::string("unknown token"),
                     *ns::Url::urlWithString("https://example.com/x.png")}),
      MZStickerContent::stickerContentWithTitle_contents(
          "Album", {std::string(kMZStickerContentCustomAlbum) + "Trip"}),
      MZStickerContent::stickerContentWithTitle_contents(
          "Nowhere", {std::string(kMZStickerContentCustomAlbum) + "No such album"}),
  };
  // True because a group uses the album prefix.
  EXPECT_TRUE(MZStickerBar::containsAlbumData(groups));
  auto loaded = MZStickerBar::load(groups);
  // The untitled group is dropped, while the missing album keeps its title with an empty list.
  EXPECT_EQ(loaded.titles, (std::vector<std::string>{"Folder", "Album", "Nowhere"}));
  std::vector<std::string> folderNames;
  for (const auto& s : loaded.lists[0]) folderNames.push_back(nameOf(s));
  // b2 sorts before b10, so numbers in names compare by value; the unknown token is skipped, and
  // the remote URL comes after the folder's files.
  EXPECT_EQ(folderNames, (std::vector<std::string>{"b2.png", "b10.png", "x.png"}));
  std::vector<std::string> albumNames;
  for (const auto& s : loaded.lists[1]) albumNames.push_back(nameOf(s));
  // Album photos come newest first.
  EXPECT_EQ(albumNames, (std::vector<std::string>{"new.jpg", "old.jpg"}));
  EXPECT_TRUE(loaded.lists[2].empty());
}

// Delegate that collects every image the bar reports as picked.
class Picker : public MZStickerBarDelegate {
 public:
  std::vector<std::shared_ptr<ui::Image>> picked;
  void mz_stickerBar_didSelectImage(MZStickerBar&, std::shared_ptr<ui::Image> image) override {
    picked.push_back(image);
  }
};

TEST(MZStickerBarTest, ABarFromAnotherBarsCacheShowsAtOnceWithoutAskingForTheLibrary) {
  StickerBarStage stage;
  // Not determined, so a library request would change this status; the final check shows none was
  // made.
  ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::NotDetermined);
  const fs::path folder = omvi::testing::sandbox() / "stickers";
  photos::write(folder / "s1.png", photos::png(30, 30));
  auto first = MZStickerBar::initWithFrame_resources(
      cg::Rect::make(0, 400, 375, 370), {MZStickerContent::stickerContentWithTitle_contents(
                                            "Mine", {ns::Url::fileUrlWithPath(folder, true)})});
  auto picker = std::make_shared<Picker>();
  first->setDelegate(picker);
  stage.show(first);
  ASSERT_TRUE(
      dispatch::MainLoopDriver::pumpUntil([&] { return first->stickerDisplayView() != nullptr; }));
  EXPECT_EQ(first->allStickerTitles(), std::vector<std::string>{"Mine"});
  // The display view fills the bar less its bottom safe inset.
  EXPECT_EQ(first->stickerDisplayView()->frame().height(), 370 - first->safeAreaInsets().bottom);

  // A loaded sticker picked: the delegate gets its picture.
  auto display = first->stickerDisplayView();
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
      [&] { return display->contents()[0][0]->state() == JRStickerContentStateSuccess; }));
  // Selecting index 0 with a thumbnail image reports once to the delegate.
  display->didSelectData_thumbnailImage_index(nullptr, ui::Image::imageWithData(photos::png(3, 3)),
                                              0);
  EXPECT_EQ(picker->picked.size(), 1u);

  // The cache is taken before the first bar leaves the window.
  auto cache = first->cacheResources();
  first->removeFromSuperview();
  auto second = MZStickerBar::initWithFrame_cacheResources(cg::Rect::make(0, 400, 375, 370), cache);
  // Built from the cache, the display view exists at once, with no pumping.
  ASSERT_TRUE(second->stickerDisplayView());
  EXPECT_EQ(second->stickerDisplayView()->titles()[0]->title(), "Mine");
  EXPECT_EQ(second->stickerDisplayView()->contents()[0][0]->state(), JRStickerContentStateSuccess);
  // The status is still NotDetermined: the cached bar never asked for library access.
  EXPECT_EQ(ph::PhotoLibrary::authorizationStatus(), ph::AuthorizationStatus::NotDetermined);
}

}  // namespace
