// The picker's cells and small views against a seeded library.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "picker/DZKVPhotoTitleView.h"
#include "picker/QNKVAlbumCell.h"
#include "picker/QNKVAlbumModel.h"
#include "picker/QNKVAssetCell.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVProgressView.h"
#include "picker/QNUIViewControllerHUD.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/Window.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/ManualTime.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace photos = omvi::testing::photos;

bool pumpViews(const std::function<bool()>& done, double seconds = 5) {
  return omvi::testing::pumpUntilSeconds(done, seconds);
}

struct ViewsLibrary {
  ViewsLibrary() {
    auto seed = omvi::testing::sandbox() / "seed";
    photos::write(seed / "red.jpg", photos::jpeg(40, 40, 1, std::nullopt, 0xFFFF0000));
    photos::write(seed / "blue.jpg", photos::jpeg(40, 40, 1, std::nullopt, 0xFF0000FF));
    photos::write(seed / "anim.gif", photos::gif(16, 12, 2));
    omvi::testing::media::writeVideo(seed / "clip.mp4", photos::clip(32, 24, 25, 75));
    // A header that promises a photo, and too little data to decode one.
    auto whole = photos::jpeg(640, 480, 1, std::nullopt, 0xFF00FF00);
    photos::write(seed / "broken.jpg",
                  std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 3));
    ph::LibraryStore::shared().seed(seed);
    ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
    QNKVImageManager::deallocManager();
  }
  ~ViewsLibrary() { QNKVImageManager::deallocManager(); }

  static std::shared_ptr<QNKVAssetModel> model(const std::string& name) {
    for (const auto& a : ph::Asset::fetchAssetsWithOptions()) {
      if (a->valueForKey("filename") == name) {
        return QNKVImageManager::manager()->assetModelWithAsset(a, true, true);
      }
    }
    return nullptr;
  }
};

cg::Pixel middle(const std::shared_ptr<ui::Image>& image) {
  const auto& cg = image->CGImage();
  return cg->pixelAt(cg->width() / 2, cg->height() / 2);
}

// Two models share one cell here, and only the second may ever reach it. The red request is still
// open when blue replaces it, so this checks that a late answer for the replaced model is
// discarded, not drawn.
TEST(QNKVPickerViewsTest, AReusedCellShowsItsOwnItemsPicture) {
  ViewsLibrary lib;
  auto cell = std::make_shared<QNKVAssetCell>(cg::Rect{{0, 0}, {80, 80}});
  auto red = ViewsLibrary::model("red.jpg");
  auto blue = ViewsLibrary::model("blue.jpg");
  ASSERT_TRUE(red && blue);
  cell->setModel(red);
  // Reused before the first picture arrived.
  cell->setModel(blue);
  // A shown image with imageRequestID back at 0 means blue's request has answered and finished. An
  // image alone could still be a stale one.
  ASSERT_TRUE(pumpViews([&] { return cell->imageView()->image() && cell->imageRequestID == 0; }));
  // Idling a further second with a never-true predicate gives any late red answer time to arrive
  // and overwrite the picture. The checks below would then catch it.
  pumpViews([] { return false; }, 1);
  // The middle pixel avoids JPEG edge artefacts. For the 40×40 seed photos this samples (20, 20).
  cg::Pixel p = middle(cell->imageView()->image());
  EXPECT_GT(p.b, 200);
  EXPECT_LT(p.r, 60);
  // The shown image is the same object blue's model caches. Pointer equality, not pixel equality,
  // is what is checked.
  EXPECT_EQ(blue->cachedImage, cell->imageView()->image());
  EXPECT_FALSE(red->cachedImage) << "the old item's answer was dropped";
}

// A cell that moves from a decodable item to one that fails must not keep or show the previous
// picture. It must also still bring its request ID back to 0.
TEST(QNKVPickerViewsTest, ACellGivenAnUndecodableItemShowsNoOtherPicture) {
  ViewsLibrary lib;
  auto cell = std::make_shared<QNKVAssetCell>(cg::Rect{{0, 0}, {80, 80}});
  auto red = ViewsLibrary::model("red.jpg");
  auto broken = ViewsLibrary::model("broken.jpg");
  ASSERT_TRUE(red && broken);
  cell->setModel(red);
  ASSERT_TRUE(pumpViews([&] { return cell->imageView()->image() && cell->imageRequestID == 0; }));
  // Reused for the broken item: cleared at once, and its request ends without a picture.
  cell->setModel(broken);
  EXPECT_FALSE(cell->imageView()->image()) << "the red picture stays while the new one loads";
  ASSERT_TRUE(pumpViews([&] { return cell->imageRequestID == 0; }))
      << "the broken item's request never ended";
  // One idle second lets any stray answer land before the image is checked once more.
  pumpViews([] { return false; }, 1);
  EXPECT_FALSE(cell->imageView()->image());
  EXPECT_FALSE(broken->cachedImage);

  // Given the same item again (a reload), a cell keeps the picture it shows.
  cell->setModel(red);
  ASSERT_TRUE(pumpViews([&] { return cell->imageView()->image() && cell->imageRequestID == 0; }));
  auto shown = cell->imageView()->image();
  // Dropping red's cached image means the cell cannot just reuse the cache. Keeping the picture
  // must then come from recognising the same model.
  red->cachedImage.reset();
  cell->setModel(red);
  EXPECT_EQ(cell->imageView()->image(), shown) << "no blank flash for the same item";
}

// The GIF badge, the video duration, the layout frames, duration formatting, the minimum-size rule
// and the selection index are all driven through one 80×80 cell.
TEST(QNKVPickerViewsTest, StripsBadgesAndDurations) {
  ViewsLibrary lib;
  auto cell = std::make_shared<QNKVAssetCell>(cg::Rect{{0, 0}, {80, 80}});
  auto gif = ViewsLibrary::model("anim.gif");
  ASSERT_TRUE(gif);
  // The type is set by hand so the cell takes its GIF branch, whatever type the manager gave this
  // file.
  gif->type = omvi::picker::AssetModelMediaType::PhotoGif;
  cell->allowPickingGif = true;
  cell->setModel(gif);
  // Frames and hidden flags are checked only after an explicit layout pass.
  cell->layoutSubviews();
  EXPECT_FALSE(cell->bottomView()->isHidden());
  EXPECT_EQ(cell->timeLength()->text(), "GIF");
  EXPECT_TRUE(cell->videoImgView()->isHidden());
  EXPECT_FALSE(cell->selectPhotoButton()->isHidden()) << "a GIF stays selectable";

  auto clip = ViewsLibrary::model("clip.mp4");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->timeLength, "0:03");
  cell->setModel(clip);
  cell->layoutSubviews();
  EXPECT_FALSE(cell->bottomView()->isHidden());
  EXPECT_EQ(cell->timeLength()->text(), "0:03");
  EXPECT_FALSE(cell->videoImgView()->isHidden());
  // These frames follow from the 80×80 cell. The 17-point bottom bar sits at y = 80 − 17 = 63, and
  // the 44×44 select button hugs the top right corner at x = 80 − 44 = 36.
  EXPECT_EQ(cell->timeLength()->frame().origin.x, 25);
  EXPECT_EQ(cell->bottomView()->frame(), (cg::Rect{{0, 63}, {80, 17}}));
  EXPECT_EQ(cell->selectPhotoButton()->frame(), (cg::Rect{{36, 0}, {44, 44}}));
  cell->allowPreview = false;
  cell->layoutSubviews();
  // With preview turned off, the select button grows to cover the whole cell, so any tap selects.
  EXPECT_EQ(cell->selectPhotoButton()->frame(), cell->bounds());

  struct Duration {
    long seconds;
    const char* text;
  };
  // Durations are formatted as minutes:two-digit seconds, with minutes never rolled into hours.
  // For example, 75 s gives 1:15 and 3600 s gives 60:00.
  for (const auto& d : {Duration{3, "0:03"}, Duration{42, "0:42"}, Duration{75, "1:15"},
                        Duration{600, "10:00"}, Duration{3600, "60:00"}}) {
    EXPECT_EQ(QNKVAssetCell::getNewTimeFromDurationSecond(d.seconds), d.text);
  }

  // An item below the selectable size shows no select button or badge.
  auto photo = ViewsLibrary::model("red.jpg");
  // 1000 is far above the 40-pixel width of red.jpg, so the photo falls below the selectable size.
  QNKVImageManager::manager()->minPhotoWidthSelectable = 1000;
  cell->setModel(photo);
  EXPECT_TRUE(cell->selectPhotoButton()->isHidden());
  EXPECT_TRUE(cell->selectImageView()->isHidden());
  // The threshold is restored at once, because the manager is shared and the selection checks
  // below need the button back.
  QNKVImageManager::manager()->minPhotoWidthSelectable = 0;

  // A selected item shows its number.
  photo->isSelected = true;
  cell->setModel(photo);
  // setIndex comes after setModel, and the label shows the number as plain text.
  cell->setIndex(2);
  EXPECT_FALSE(cell->indexLabel()->isHidden());
  EXPECT_EQ(cell->indexLabel()->text(), "2");
  EXPECT_TRUE(cell->selectPhotoButton()->isSelected());
}

// A selected cloud item shows download progress and dims its picture. Deselecting it must cancel
// that download and undo both.
TEST(QNKVPickerViewsTest, DeselectingStopsTheDownloadAndRestoresOpacity) {
  ViewsLibrary lib;
  auto red = ViewsLibrary::model("red.jpg");
  auto id = std::dynamic_pointer_cast<ph::Asset>(red->asset)->localIdentifier();
  // This marks red.jpg as a simulated cloud item, so selecting it starts a data download that
  // reports progress over time.
  ph::LibrarySimulation::shared().setCloudItem(id, ph::LibrarySimulation::CloudItem{4, false});
  auto cell = std::make_shared<QNKVAssetCell>(cg::Rect{{0, 0}, {80, 80}});
  red->isSelected = true;
  cell->setModel(red);
  // The progress ring appears only once the download has reported, so the test waits for it
  // instead of checking straight after setModel.
  ASSERT_TRUE(pumpViews([&] { return !cell->progressView()->isHidden(); }, 2));
  // The picture is dimmed to 0.4 alpha while the selected item downloads.
  EXPECT_DOUBLE_EQ(cell->imageView()->alpha(), 0.4);
  EXPECT_GE(cell->progressView()->progress(), 0.02);
  red->isSelected = false;
  cell->setModel(red);
  EXPECT_TRUE(cell->progressView()->isHidden());
  EXPECT_DOUBLE_EQ(cell->imageView()->alpha(), 1);
  // A bigImageRequestID of 0 after deselecting shows the running download was cancelled, not just
  // hidden.
  EXPECT_EQ(cell->bigImageRequestID, 0);
}

// The selected item's data download ends its request: the id goes back to 0 with the answer,
// and the answer of a request replaced meanwhile leaves the newer one's id alone. Shown again
// (a reload), a selected item keeps its download, running or done.
TEST(QNKVPickerViewsTest, TheDataDownloadOfASelectedItemEndsItsRequest) {
  ViewsLibrary lib;
  auto red = ViewsLibrary::model("red.jpg");
  auto blue = ViewsLibrary::model("blue.jpg");
  auto cell = std::make_shared<QNKVAssetCell>(cg::Rect{{0, 0}, {80, 80}});
  red->isSelected = true;
  blue->isSelected = true;
  cell->setModel(red);
  // The nonzero ID is kept so the reload below can show it is the same request, not a restarted
  // one.
  const auto first = cell->bigImageRequestID;
  ASSERT_NE(first, 0);
  cell->setModel(red);
  EXPECT_EQ(cell->bigImageRequestID, first);
  // Reused for another selected item: the first download is replaced by that item's.
  cell->setModel(blue);
  const auto second = cell->bigImageRequestID;
  ASSERT_NE(second, 0);
  ASSERT_NE(second, first);
  // Only blue's download can clear the ID now. Red's was replaced, and its answer must leave
  // blue's ID alone.
  ASSERT_TRUE(pumpViews([&] { return cell->bigImageRequestID == 0; }, 2));
  EXPECT_TRUE(cell->progressView()->isHidden());
  EXPECT_DOUBLE_EQ(cell->imageView()->alpha(), 1);
  EXPECT_TRUE(blue->bigImageLoaded);
  // Red's replaced download never completed for red, so its model is not marked loaded.
  EXPECT_FALSE(red->bigImageLoaded);
  // Read once, an item shown selected again is not read again.
  cell->setModel(blue);
  // With bigImageLoaded set, showing blue selected again starts no request and leaves the ID at 0.
  EXPECT_EQ(cell->bigImageRequestID, 0);
  cell->setModel(red);
  // Red was never loaded, so showing it selected starts a fresh download.
  EXPECT_NE(cell->bigImageRequestID, 0);
}

// Four small views are covered: the album row text, the title view's sizing and tap callback, the
// progress ring's arc path, and the HUD's time-outs on the manual clock.
TEST(QNKVPickerViewsTest, AlbumRowsTitleViewsRingsAndTheHud) {
  ViewsLibrary lib;
  auto album = std::make_shared<QNKVAlbumModel>();
  album->setName("Holiday");
  album->count = 25;
  auto row = std::make_shared<QNKVAlbumCell>(ui::TableViewCellStyle::Default, "KVAlbumCell");
  row->setModel(album);
  // The row title is the album name, two spaces, then the count in parentheses.
  EXPECT_EQ(row->titleLabel()->attributedText()->string(), "Holiday  (25)");
  // No selected-count button appears, since nothing in this album was marked selected.
  EXPECT_EQ(row->selectedCountButton(), nullptr);

  auto title = std::make_shared<DZKVPhotoTitleView>();
  title->updateTitleView("Recents", 0);
  double shortWidth = title->frame().size.width;
  // The title view's height stays at 30 for both short and long titles.
  EXPECT_EQ(title->frame().size.height, 30);
  // The arrow image starts 20 points past the end of the title label.
  EXPECT_EQ(title->imageView()->frame().origin.x, title->titleLabel()->frame().size.width + 20);
  title->updateTitleView(std::string(200, 'W'), 1);
  double screen = ui::Screen::mainScreen()->bounds().size.width;
  EXPECT_GT(title->frame().size.width, shortWidth);
  // A 200-character title grows the view, but the label is capped at the screen width minus 100.
  EXPECT_LE(title->titleLabel()->frame().size.width, screen - 100);
  EXPECT_EQ(title->frame().size.height, 30);
  long tapped = -1;
  title->tapCallback = [&](long style) { tapped = style; };
  title->tapTitleView();
  // The tap callback receives the style value given to the last updateTitleView call, here 1.
  EXPECT_EQ(tapped, 1);

  auto ring = std::make_shared<QNKVProgressView>();
  ring->setFrame(cg::Rect{{0, 0}, {20, 20}});
  ring->setProgress(0.25);
  // drawRect is called directly so the progress layer's path is rebuilt for the new progress.
  ring->drawRect(ring->bounds());
  auto box = ring->progressLayer()->path()->boundingBox();
  // Twelve to three o'clock: the upper right quarter.
  EXPECT_NEAR(box.minX(), 10, 0.5);
  EXPECT_NEAR(box.maxX(), 20, 0.5);
  EXPECT_NEAR(box.minY(), 0, 0.5);
  EXPECT_NEAR(box.maxY(), 10, 0.5);
  ring->setProgress(1);
  ring->drawRect(ring->bounds());
  box = ring->progressLayer()->path()->boundingBox();
  // At progress 1 the arc is a full circle spanning the whole 20×20 box.
  EXPECT_NEAR(box.width(), 20, 0.5);
  EXPECT_NEAR(box.height(), 20, 0.5);

  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  auto hud = std::make_shared<QNUIViewControllerHUD>();
  hud->showProgressHUD();
  EXPECT_TRUE(hud->isShown());
  // Advancing the manual clock 10 seconds and draining the main queue places the second show
  // exactly 10 seconds after the first.
  base::Clock::advance(std::chrono::seconds(10));
  dispatch::MainLoopDriver::drain();
  hud->showProgressHUD();
  EXPECT_TRUE(hud->isShown());
  // The pump stops the moment the first show's time-out hides the HUD, and the third show starts
  // at that same clock time.
  ASSERT_TRUE(pumpViews([&] { return !hud->isShown(); }, 6))
      << "the first show's time-out hides it";
  // A later show does not stop an earlier show's time-out.
  hud->showProgressHUD();
  const auto shownAt = base::Clock::now();
  ASSERT_TRUE(pumpViews([&] { return !hud->isShown(); }, 16));
  // The HUD hides exactly 10 seconds after the third show. That equals the gap between the first
  // and second shows, so the second show's time-out is the one that fires.
  EXPECT_EQ(base::Clock::now() - shownAt, std::chrono::seconds(10));
}

}  // namespace
