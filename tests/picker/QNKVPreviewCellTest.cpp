// The preview pages' cells, the zoomable photo view and the crop helpers, against a seeded
// library on the manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "picker/QNKVAssetModel.h"
#include "picker/QNKVAssetPreviewCell.h"
#include "picker/QNKVGifPreviewCell.h"
#include "picker/QNKVImageCropManager.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVPhotoPreviewCell.h"
#include "picker/QNKVPhotoPreviewView.h"
#include "picker/QNKVProgressView.h"
#include "picker/QNKVVideoPreviewCell.h"
#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerLayer.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/View.h"
#include "tests/picker/TestImages.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/ManualTime.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace photos = omvi::testing::photos;

// The tests use a true result to mean done() became true within `seconds`, as their assertions
// expect.
bool pumpCell(const std::function<bool()>& done, double seconds = 5) {
  return omvi::testing::pumpUntilSeconds(done, seconds);
}

// The predicate is never true, so this just runs the main loop for the full time and ignores the
// result.
void idleCell(double seconds) {
  pumpCell([] { return false; }, seconds);
}

// Like the picker views' fixture, but with a 4000×1000 panorama for the zoom limits and a
// three-frame GIF. The image manager is reset on both construction and destruction.
struct CellLibrary {
  CellLibrary() {
    auto seed = omvi::testing::sandbox() / "seed";
    photos::write(seed / "red.jpg", photos::jpeg(40, 40, 1, std::nullopt, 0xFFFF0000));
    photos::write(seed / "blue.jpg", photos::jpeg(40, 40, 1, std::nullopt, 0xFF0000FF));
    photos::write(seed / "wide.jpg", photos::jpeg(4000, 1000, 1, std::nullopt, 0xFF00FF00));
    photos::write(seed / "anim.gif", photos::gif(16, 12, 3));
    omvi::testing::media::writeVideo(seed / "clip.mp4", photos::clip(32, 24, 25, 50));
    ph::LibraryStore::shared().seed(seed);
    ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
    QNKVImageManager::deallocManager();
  }
  ~CellLibrary() {
    // The cloud mark is cleared on red.jpg, which ReportsTheDownloadOfItsOwnAssetOnly sets, so it
    // does not carry into later tests.
    ph::LibrarySimulation::shared().setCloudItem(asset("red.jpg")->localIdentifier(), std::nullopt);
    QNKVImageManager::deallocManager();
  }

  // Linear search by filename over every fetched asset, returning nullptr when none matches.
  static std::shared_ptr<ph::Asset> asset(const std::string& name) {
    for (const auto& a : ph::Asset::fetchAssetsWithOptions()) {
      if (a->valueForKey("filename") == name) return a;
    }
    return nullptr;
  }
  static std::shared_ptr<QNKVAssetModel> model(const std::string& name) {
    auto a = asset(name);
    // A missing asset gives nullptr without asking the manager to build a model.
    return a ? QNKVImageManager::manager()->assetModelWithAsset(a, true, true) : nullptr;
  }
};

// A preview view laid out at `size` with `image` shown.
std::shared_ptr<QNKVPhotoPreviewView> viewShowing(cg::Size size,
                                                  const std::shared_ptr<ui::Image>& image) {
  auto view = std::make_shared<QNKVPhotoPreviewView>(cg::Rect{{0, 0}, size});
  view->imageView()->setImage(image);
  // Layout runs after the image is set, so the frames reflect the image's proportions.
  view->layoutSubviews();
  return view;
}

// Max zoom is 2.5 without crop and 4 with crop. For a photo wider than 1.5:1 it is multiplied by
// aspect / 1.5, so the 4:1 panorama gets 2.5 × 4 / 1.5 ≈ 6.67.
TEST(QNKVPhotoPreviewViewTest, ZoomLimitsFollowCropModeAndPanoramas) {
  CellLibrary lib;
  auto view = std::make_shared<QNKVPhotoPreviewView>(cg::Rect{{0, 0}, {375, 812}});
  view->setAllowCrop(false);
  EXPECT_DOUBLE_EQ(view->scrollView()->maximumZoomScale(), 2.5) << "no asset held";
  view->setAllowCrop(true);
  EXPECT_DOUBLE_EQ(view->scrollView()->maximumZoomScale(), 4.0);

  view->setAsset(CellLibrary::asset("red.jpg"));
  // setAllowCrop is called after each setAsset, since the limits are read after it recomputes
  // them.
  view->setAllowCrop(false);
  EXPECT_DOUBLE_EQ(view->scrollView()->maximumZoomScale(), 2.5) << "a square photo";

  view->setAsset(CellLibrary::asset("wide.jpg"));
  view->setAllowCrop(false);
  EXPECT_NEAR(view->scrollView()->maximumZoomScale(), 2.5 * 4 / 1.5, 1e-9);
  EXPECT_NEAR(view->scrollView()->maximumZoomScale(), 6.67, 0.01);
  view->setAllowCrop(true);
  EXPECT_NEAR(view->scrollView()->maximumZoomScale(), 4.0 * 4 / 1.5, 1e-9);
}

TEST(QNKVPhotoPreviewViewTest, ContainerSizing) {
  // Scroll width 300 (the view is 320 wide): the container takes the photo's proportions at
  // that width, tall ones from the top, others centred; a container at most one point taller
  // than the view is cut to it.
  struct Case {
    // The fields are the view height, the image's pixel size, the expected container frame, the
    // expected scroll content height, and whether vertical bounce is on.
    double viewHeight;
    int imageWidth, imageHeight;
    cg::Rect container;
    double contentHeight;
    bool bounces;
  };
  const Case cases[] = {
      {600.5, 300, 601, {{0, 0}, {300, 600.5}}, 600.5, false},  // 0.5 point over: cut
      {600, 300, 601, {{0, 0}, {300, 600}}, 600, false},        // exactly 1 over: cut
      {600.5, 300, 603, {{0, 0}, {300, 603}}, 603, true},       // 2.5 over: kept, scrolls
      {600, 300, 900, {{0, 0}, {300, 900}}, 900, true},         // tall: top-aligned
      {600, 300, 150, {{0, 225}, {300, 150}}, 600, false},      // wide: centred
      {600, 600, 150, {{0, 262.5}, {300, 75}}, 600, false},     // scaled down to the width
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.imageWidth) + "x" + std::to_string(c.imageHeight) + " in " +
                 std::to_string(c.viewHeight));
    auto view = viewShowing({320, c.viewHeight},
                            picker_test::solid(c.imageWidth, c.imageHeight, {0, 0, 0, 255}));
    // The scroll view is inset 10 points on each side of the 320-point view, which leaves 300.
    EXPECT_EQ(view->scrollView()->frame(), (cg::Rect{{10, 0}, {300, c.viewHeight}}));
    // Worked cases: a 300×150 image in a 600-point view is centred at y = (600 − 150) / 2 = 225. A
    // 600×150 image is scaled to 300×75 and centred at (600 − 75) / 2 = 262.5.
    EXPECT_EQ(view->imageContainerView()->frame(), c.container);
    EXPECT_EQ(view->scrollView()->contentSize(), (cg::Size{300, c.contentHeight}));
    EXPECT_EQ(view->scrollView()->alwaysBounceVertical(), c.bounces);
    EXPECT_EQ(view->imageView()->frame(), view->imageContainerView()->bounds());
  }
  // No image: the container takes the view's height.
  auto empty = viewShowing({320, 600}, nullptr);
  EXPECT_EQ(empty->imageContainerView()->frame(), (cg::Rect{{0, 0}, {300, 600}}));
  // The 40×40 progress ring is centred in the 320×600 view, at ((320 − 40) / 2, (600 − 40) / 2) =
  // (140, 280).
  EXPECT_EQ(empty->progressView()->frame(), (cg::Rect{{140, 280}, {40, 40}}));
}

TEST(QNKVPhotoPreviewViewTest, CropModeLetsEveryPartReachTheFrame) {
  auto view = std::make_shared<QNKVPhotoPreviewView>(cg::Rect{{0, 0}, {320, 600}});
  view->setCropRect({{10, 150}, {300, 300}});
  view->setAllowCrop(true);
  view->imageView()->setImage(picker_test::solid(300, 150, {0, 0, 0, 255}));
  view->layoutSubviews();
  // Right margin 300 - 310 < 0 adds nothing; top = min(150, 600 - 300) / 2 = 75.
  EXPECT_EQ(view->scrollView()->contentSize(), (cg::Size{290, 675}));
  EXPECT_EQ(view->scrollView()->contentInset().top, 75);
  // The left inset equals the crop rectangle's x of 10, so the photo's left edge can reach the
  // crop frame.
  EXPECT_EQ(view->scrollView()->contentInset().left, 10);
  EXPECT_TRUE(view->scrollView()->alwaysBounceVertical());
}

TEST(QNKVPhotoPreviewViewTest, DoubleTapZoomsRoundThePointAndBack) {
  auto view = viewShowing({320, 600}, picker_test::solid(300, 600, {0, 0, 0, 255}));
  auto scroll = view->scrollView();
  // The 300×600 image exactly fills the scroll view, which keeps the offset arithmetic below
  // simple.
  ASSERT_EQ(view->imageContainerView()->frame(), (cg::Rect{{0, 0}, {300, 600}}));
  view->doubleTap({100, 200});
  // One idle second lets the zoom animation finish before the scale and offset are read.
  idleCell(1);
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2.5);
  // The tapped point sits in the middle of what shows.
  const cg::Point offset = scroll->contentOffset();
  // Zoomed 2.5 times, the tapped point (100, 200) lies at (250, 500) in content. Half the visible
  // 300×600 is (150, 300), so the offset is about (100, 200).
  EXPECT_NEAR(offset.x + 150, 100 * 2.5, 1);
  EXPECT_NEAR(offset.y + 300, 200 * 2.5, 1);
  view->doubleTap({100, 200});
  idleCell(1);
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.0);
  // Zooming back out also resets the top inset to 0.
  EXPECT_EQ(scroll->contentInset().top, 0);

  // Crop mode zooms further.
  view->setAllowCrop(true);
  view->doubleTap({150, 300});
  idleCell(1);
  // In crop mode the double tap goes to the crop maximum of 4 instead of 2.5.
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 4.0);
  // recoverSubviews drops the zoom back to 1 at once, with no double tap.
  view->recoverSubviews();
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.0);
}

TEST(QNKVPhotoPreviewViewTest, ReportsTheDownloadOfItsOwnAssetOnly) {
  CellLibrary lib;
  auto red = CellLibrary::asset("red.jpg");
  // The cloud mark makes the red request report download progress before its image arrives.
  ph::LibrarySimulation::shared().setCloudItem(red->localIdentifier(),
                                               ph::LibrarySimulation::CloudItem{2, false});
  auto view = std::make_shared<QNKVPhotoPreviewView>(cg::Rect{{0, 0}, {320, 600}});
  view->layoutSubviews();
  std::vector<double> reported;
  view->imageProgressUpdateBlock = [&](double p) { reported.push_back(p); };
  view->setAsset(red);
  ASSERT_NE(view->imageRequestID, 0);
  ASSERT_TRUE(pumpCell([&] { return !reported.empty(); }));
  EXPECT_FALSE(view->progressView()->isHidden());
  // The first report lies between 0.02 and 1, so the cloud download really reported partial
  // progress.
  EXPECT_GE(reported.front(), 0.02);
  EXPECT_LT(reported.front(), 1);
  ASSERT_TRUE(
      pumpCell([&] { return view->imageView()->image() && view->imageRequestID == 0; }, 10));
  EXPECT_EQ(reported.back(), 1);
  EXPECT_TRUE(view->progressView()->isHidden());
  auto pixel = view->imageView()->image()->CGImage()->pixelAt(5, 5);
  EXPECT_GT(pixel.r, 200);

  // Moving on while a download runs: the old asset's answers change nothing.
  view->imageView()->setImage(nullptr);
  reported.clear();
  ph::LibrarySimulation::shared().setCloudItem(red->localIdentifier(),
                                               ph::LibrarySimulation::CloudItem{2, false});
  view->setAsset(CellLibrary::asset("wide.jpg"));
  view->setAsset(red);
  // Red is requested in between, with a download running again. Its answers must neither replace
  // blue's picture nor touch the progress view.
  view->setAsset(CellLibrary::asset("blue.jpg"));
  ASSERT_TRUE(pumpCell([&] { return view->imageView()->image() && view->imageRequestID == 0; }));
  // Four idle seconds give red's leftover download time to report, so a leak would show in the
  // pixel and progress checks.
  idleCell(4);
  auto blue = view->imageView()->image()->CGImage()->pixelAt(5, 5);
  EXPECT_GT(blue.b, 200);
  EXPECT_LT(blue.r, 60);
  EXPECT_TRUE(view->progressView()->isHidden());
}

TEST(QNKVPhotoPreviewViewTest, ADegradedFirstAnswerAlreadyReportsOne) {
  CellLibrary lib;
  auto view = std::make_shared<QNKVPhotoPreviewView>(cg::Rect{{0, 0}, {320, 600}});
  view->layoutSubviews();
  std::vector<std::pair<double, bool>> reported;  // progress, request still running
  view->imageProgressUpdateBlock = [&](double p) {
    // Each entry also records whether the request was still open at report time.
    reported.emplace_back(p, view->imageRequestID != 0);
  };
  view->setAsset(CellLibrary::asset("blue.jpg"));
  ASSERT_TRUE(pumpCell([&] { return view->imageRequestID == 0; }));
  ASSERT_GE(reported.size(), 2u) << "a degraded answer, then the final one";
  // The first report is already 1 while the request is still open, that is, for the degraded
  // answer before the final one.
  EXPECT_EQ(reported.front(), (std::pair<double, bool>{1, true}));
}

TEST(QNKVPreviewCellTest, PhotoCellShowsTheEditedImageOverTheLibrary) {
  CellLibrary lib;
  auto cell = std::make_shared<QNKVPhotoPreviewCell>(cg::Rect{{0, 0}, {340, 600}});
  cell->layoutIfNeeded();
  int taps = 0;
  cell->singleTapGestureBlock = [&] { ++taps; };
  auto model = CellLibrary::model("red.jpg");
  auto edited = picker_test::solid(30, 20, {0, 255, 0, 255});
  // An edited image on the model must take priority over whatever the library returns.
  model->editedImage = edited;
  cell->setModel(model);
  // One idle second gives any library answer time to arrive and wrongly replace the edited image.
  idleCell(1);
  EXPECT_EQ(cell->previewView()->imageView()->image(), edited) << "no library answer covers it";
  cell->recoverSubviews();
  // The 30×20 edited image fits the 320-point-wide preview, so its height is 320 × 20 / 30 ≈
  // 213.3, giving a frame height of 213.
  EXPECT_EQ(cell->previewView()->imageContainerView()->frame().size, (cg::Size{320, 213}));
  cell->previewView()->singleTap();
  EXPECT_EQ(taps, 1);

  cell->setCropRect({{10, 100}, {300, 300}});
  // The cell passes both the crop rectangle and crop mode through to its preview view.
  cell->setAllowCrop(true);
  EXPECT_TRUE(cell->previewView()->allowCrop());
  EXPECT_EQ(cell->previewView()->cropRect(), (cg::Rect{{10, 100}, {300, 300}}));
}

TEST(QNKVPreviewCellTest, VideoCellPlaysOnTheClockPausesAndRestartsAfterTheEnd) {
  CellLibrary lib;
  auto cell = std::make_shared<QNKVVideoPreviewCell>(cg::Rect{{0, 0}, {395, 812}});
  int barToggles = 0;
  cell->singleTapGestureBlock = [&] { ++barToggles; };
  cell->setModel(CellLibrary::model("clip.mp4"));
  // The player, play button and cover appear only after the asynchronous video load, so the test
  // waits for all three.
  ASSERT_TRUE(pumpCell([&] { return cell->player() && cell->playButton() && cell->cover(); }));
  cell->layoutSubviews();
  // The play button spans the full width between a 64-point top band and a 44-point bottom band,
  // giving a height of 812 − 64 − 44 = 704.
  EXPECT_EQ(cell->playButton()->frame(), (cg::Rect{{0, 64}, {395, 812 - 64 - 44}}));
  EXPECT_EQ(cell->playerLayer()->frame(), cell->bounds());
  EXPECT_TRUE(cell->playButton()->imageForState(ui::kControlStateNormal));

  cell->playButtonClick();
  EXPECT_TRUE(cell->isPlaying());
  EXPECT_EQ(barToggles, 1) << "the page hides its bars";
  // While playing, the play button's normal image is removed.
  EXPECT_FALSE(cell->playButton()->imageForState(ui::kControlStateNormal));
  idleCell(0.5);
  // Half a second on the manual clock moves the player past 0.3 s.
  EXPECT_GT(cell->player()->currentTime().seconds(), 0.3);

  // A pager scroll pauses it and brings the bars back.
  ns::NotificationCenter::defaultCenter().post(kPhotoPreviewCollectionViewDidScrollNotification);
  EXPECT_FALSE(cell->isPlaying());
  EXPECT_EQ(cell->player()->rate(), 0);
  EXPECT_EQ(barToggles, 2);
  EXPECT_TRUE(cell->playButton()->imageForState(ui::kControlStateNormal));
  // Scrolling again while paused changes nothing.
  ns::NotificationCenter::defaultCenter().post(kPhotoPreviewCollectionViewDidScrollNotification);
  EXPECT_EQ(barToggles, 2);

  // Played to its end: the play image and the bars come back.
  cell->playButtonClick();
  EXPECT_EQ(barToggles, 3);
  ASSERT_TRUE(pumpCell([&] { return !cell->isPlaying(); }, 5));
  EXPECT_EQ(barToggles, 4);
  EXPECT_TRUE(cell->playButton()->imageForState(ui::kControlStateNormal));
  // Stopping at 1.9 s or later shows it reached the end rather than pausing early.
  EXPECT_GE(cell->player()->currentTime().seconds(), 1.9);

  // Play after the end starts from the beginning.
  cell->playButtonClick();
  EXPECT_TRUE(cell->isPlaying());
  // Right after play, the position is below 0.1, so the cell seeks to the start before playing
  // again.
  EXPECT_LT(cell->player()->currentTime().seconds(), 0.1);
  idleCell(0.4);
  EXPECT_GT(cell->player()->currentTime().seconds(), 0.2);
  // After 0.4 idle seconds the position sits between 0.2 and 1, so playback really runs from the
  // start.
  EXPECT_LT(cell->player()->currentTime().seconds(), 1);

  // Leaving the app pauses.
  ns::NotificationCenter::defaultCenter().post(ui::kApplicationWillResignActiveNotification);
  EXPECT_FALSE(cell->isPlaying());
  EXPECT_EQ(cell->player()->rate(), 0);

  // A new model replaces the player.
  auto first = cell->player();
  cell->setModel(CellLibrary::model("clip.mp4"));
  // The replacement player is made asynchronously, so the test waits for a different player
  // object.
  ASSERT_TRUE(pumpCell([&] { return cell->player() && cell->player() != first; }));
}

TEST(QNKVPreviewCellTest, GifCellAnimatesOnceTheOriginalArrives) {
  CellLibrary lib;
  auto cell = std::make_shared<QNKVGifPreviewCell>(cg::Rect{{0, 0}, {340, 600}});
  cell->layoutIfNeeded();
  auto gif = CellLibrary::model("anim.gif");
  gif->type = omvi::picker::AssetModelMediaType::PhotoGif;
  int taps = 0;
  cell->singleTapGestureBlock = [&] { ++taps; };
  cell->setModel(gif);
  ASSERT_TRUE(pumpCell([&] {
    auto image = cell->previewView()->imageView()->image();
    // An image with three animation frames shows the original GIF replaced the still first answer.
    return image && image->images().size() == 3;
  }));
  // The 16×12 GIF at the 320-point width gives a height of 320 × 12 / 16 = 240.
  EXPECT_EQ(cell->previewView()->imageContainerView()->frame().size, (cg::Size{320, 240}));
  cell->previewView()->singleTap();
  EXPECT_EQ(taps, 1);
}

// A picture whose every pixel tells where it is: red = x, green = y (in 4-point steps).
std::shared_ptr<ui::Image> gridPicture(int width, int height) {
  // Channels are bytes, so positions are exact only below 1024 points. The 320×480 grid tops out
  // at 79 red and 119 green.
  return picker_test::image(width, height, [](int x, int y) {
    return cg::Pixel{static_cast<std::uint8_t>(x / 4), static_cast<std::uint8_t>(y / 4), 128, 255};
  });
}

// With screen scale 2, a 200×200 crop becomes a 400×400 bitmap. Output pixel (x, y) maps to
// picture point (60 + x/2, 140 + y/2), for example (397, 397) to (258.5, 338.5).
TEST(QNKVImageCropManagerTest, CutsTheMiddleAtTheCropSizeTimesTheScreenScale) {
  ui::DeviceProfile profile;
  profile.screenSize = {320, 480};
  profile.scale = 2;
  ui::Device::currentDevice()->setProfile(profile);
  auto container = std::make_shared<ui::View>(cg::Rect{{0, 0}, {320, 480}});
  auto imageView = std::make_shared<ui::ImageView>(cg::Rect{{0, 0}, {320, 480}});
  imageView->setImage(gridPicture(320, 480));
  container->addSubview(imageView);
  const cg::Rect crop{{60, 140}, {200, 200}};
  auto cut = QNKVImageCropManager::cropImageView(*imageView, crop, 1, *container);
  ASSERT_TRUE(cut);
  const auto& bitmap = cut->CGImage();
  ASSERT_EQ(bitmap->width(), 400);
  ASSERT_EQ(bitmap->height(), 400);
  struct Probe {
    int x, y;       // output pixel
    double px, py;  // picture point
  };
  for (const Probe& p : {Probe{2, 2, 61, 141}, Probe{200, 200, 160, 240},
                         Probe{397, 397, 258.5, 338.5}, Probe{397, 2, 258.5, 141}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    auto pixel = bitmap->pixelAt(p.x, p.y);
    EXPECT_NEAR(pixel.r, p.px / 4, 1);
    EXPECT_NEAR(pixel.g, p.py / 4, 1);
    EXPECT_EQ(pixel.a, 255);
  }

  // A wide crop keeps its own proportions, whatever the picture's.
  auto wide =
      QNKVImageCropManager::cropImageView(*imageView, {{10, 190}, {300, 100}}, 1, *container);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->CGImage()->width(), 600);
  EXPECT_EQ(wide->CGImage()->height(), 200);

  // Zoomed twice: the crop shows half as much round the same middle.
  auto zoomed = QNKVImageCropManager::cropImageView(*imageView, crop, 2, *container);
  ASSERT_TRUE(zoomed);
  auto corner = zoomed->CGImage()->pixelAt(2, 2);
  // At zoom 2 the 200-point crop covers 100 picture points round the middle (160, 240), starting
  // at (110, 190). Output pixel (2, 2) maps to 110 + 2/4 = 110.5 and 190 + 2/4 = 190.5.
  EXPECT_NEAR(corner.r, 110.5 / 4, 1);
  EXPECT_NEAR(corner.g, 190.5 / 4, 1);

  // An image view with no image gives no crop.
  EXPECT_FALSE(QNKVImageCropManager::cropImageView(ui::ImageView(), crop, 1, *container));
  // The device profile is global, so it is reset for later tests.
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile{});
}

TEST(QNKVImageCropManagerTest, ShadesHalfOutsideTheRectangleOrCircle) {
  ui::DeviceProfile profile;
  profile.screenSize = {320, 480};
  profile.scale = 1;
  ui::Device::currentDevice()->setProfile(profile);
  for (bool circle : {false, true}) {
    SCOPED_TRACE(circle ? "circle" : "rectangle");
    auto page = std::make_shared<ui::View>(cg::Rect{{0, 0}, {320, 480}});
    page->setBackgroundColor(ui::Color::whiteColor());
    auto shade = std::make_shared<ui::View>(page->bounds());
    page->addSubview(shade);
    QNKVImageCropManager::overlayClippingWithView(*shade, {{60, 140}, {200, 200}}, *page, circle);
    auto shot = ui::Renderer::imageOfView(*page, 1);
    ASSERT_TRUE(shot);
    const auto& bitmap = shot->CGImage();
    auto at = [&](int x, int y) { return bitmap->pixelAt(x, y); };
    EXPECT_EQ(at(160, 240).r, 255) << "the middle stays clear";
    // Half-opaque black over white gives about 255 / 2 ≈ 128 in the red channel.
    EXPECT_NEAR(at(5, 5).r, 128, 2) << "half black over white";
    // The point (160, 100) lies above the crop's top edge at y = 140, so it is shaded.
    EXPECT_NEAR(at(160, 100).r, 128, 2);
    // The crop rectangle's corner: inside the rectangle, outside the circle.
    EXPECT_NEAR(at(65, 145).r, circle ? 128 : 255, 2);
  }
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile{});
}

TEST(QNKVImageCropManagerTest, CircleClipIsAnEllipseTransparentOutside) {
  ui::DeviceProfile profile;
  profile.scale = 1;
  ui::Device::currentDevice()->setProfile(profile);
  auto clipped =
      QNKVImageCropManager::circularClipImage(picker_test::solid(200, 100, {255, 0, 0, 255}));
  ASSERT_TRUE(clipped);
  const auto& bitmap = clipped->CGImage();
  ASSERT_EQ(bitmap->width(), 200);
  ASSERT_EQ(bitmap->height(), 100);
  // Corners fall outside the inscribed ellipse and become fully transparent.
  EXPECT_EQ(bitmap->pixelAt(2, 2).a, 0);
  EXPECT_EQ(bitmap->pixelAt(197, 97).a, 0);
  EXPECT_EQ(bitmap->pixelAt(100, 50).a, 255);
  EXPECT_EQ(bitmap->pixelAt(5, 50).a, 255) << "wide: the ellipse reaches the sides";
  // For the ellipse centred at (100, 50) with radii 100 and 50, the point (30, 10) gives 0.7² +
  // 0.8² = 1.13 > 1, so it is outside.
  EXPECT_EQ(bitmap->pixelAt(30, 10).a, 0) << "but not the corners' diagonal";
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile{});
}

}  // namespace
