/*
 * Tests the picker's image manager against a simulated photo library seeded from files: album and
 * camera-roll listing, asset models with type, duration and size filters, duration and byte texts,
 * screen-derived sizes, picture and data loading, the cloud fallback, saving, and export file
 * names. The ManagerLibrary fixture reseeds the store, grants access, allows both kinds and
 * recreates the manager singleton; asynchronous answers are awaited by pumping the main loop until
 * a flag is set. The manager, picker config and simulation are shared, so a test sees what an
 * earlier one left unless it resets it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "picker/QNKVAlbumModel.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerConfig.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetChangeRequest.h"
#include "platform/photos/AssetCollection.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/Screen.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/ManualTime.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using Type = omvi::picker::AssetModelMediaType;

// The shared seed plus an upper-case GIF, with full access; the picker allows both kinds.
struct ManagerLibrary {
  // Recreated in the constructor so sort order, minimum sizes and a delegate left by an earlier
  // test do not carry over.
  std::shared_ptr<QNKVImageManager> manager;

  // The store is seeded with eight items, the shared seed plus the upper-case GIF; access is
  // granted and both kinds allowed, then the old singleton is dropped so manager() builds a fresh
  // one.
  ManagerLibrary() {
    auto seed = omvi::testing::sandbox() / "seed";
    omvi::testing::photos::writeSeed(seed);
    omvi::testing::photos::write(seed / "h_LOUD.GIF", omvi::testing::photos::gif(8, 8, 2));
    EXPECT_EQ(ph::LibraryStore::shared().seed(seed), 8);
    ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
    auto config = QNKVImagePickerConfig::sharedInstance();
    config->setAllowPickingImage(true);
    config->setAllowPickingVideo(true);
    QNKVImageManager::deallocManager();
    manager = QNKVImageManager::manager();
    // Oldest first, which gives the fixed camera-roll order checked below.
    manager->sortAscendingByModificationDate = true;
  }
  ~ManagerLibrary() { QNKVImageManager::deallocManager(); }

  // Collects names inside the callback and returns right away, so it relies on getAllAlbums
  // answering before it returns.
  std::vector<std::string> albumNames(bool video, bool image) {
    std::vector<std::string> names;
    manager->getAllAlbums(video, image, false, [&](auto albums) {
      for (const auto& album : albums) names.push_back(album->name());
    });
    return names;
  }
  // Assumes each model wraps a ph::Asset that has a filename.
  static std::vector<std::string> filenames(
      const std::vector<std::shared_ptr<QNKVAssetModel>>& models) {
    std::vector<std::string> out;
    for (const auto& m : models) {
      out.push_back(*std::dynamic_pointer_cast<ph::Asset>(m->asset)->valueForKey("filename"));
    }
    return out;
  }
  // Returns null when the completion never runs, which is how the denied-access case is detected.
  std::shared_ptr<QNKVAlbumModel> cameraRoll(bool video, bool image, bool fetch) {
    std::shared_ptr<QNKVAlbumModel> roll;
    manager->getCameraRollAlbum(video, image, fetch, [&](auto model) { roll = model; });
    return roll;
  }
};

// Refuses only the album named album and the asset whose filename equals asset; everything else
// may be selected.
struct Refusing : QNKVImagePickerControllerDelegate {
  std::string album;
  std::string asset;
  bool isAlbumCanSelect(const std::string& name, const ph::FetchResult<ph::Asset>&) override {
    return name != album;
  }
  bool isAssetCanSelect(const std::shared_ptr<ph::Asset>& a) override {
    return a->valueForKey("filename") != asset;
  }
};

// Albums come in a fixed order with Recents first; turning off images drops Animated and Trip,
// turning off videos drops Videos and Slo-mo.
TEST(QNKVImageManagerTest, AlbumWalkKeepsOrderAndSkipsWhatItMust) {
  ManagerLibrary lib;
  struct Case {
    bool video, image;
    std::vector<std::string> names;
  };
  // Hidden, Recently Deleted, the empty smart albums and the folder "Archive" never show.
  const Case cases[] = {
      {true, true, {"Recents", "Videos", "Slo-mo", "Animated", "Recently Added", "Trip"}},
      {false, true, {"Recents", "Animated", "Recently Added", "Trip"}},
      {true, false, {"Recents", "Videos", "Slo-mo", "Recently Added"}},
      // Both off: the videos-only predicate wins.
      {false, false, {"Recents", "Videos", "Slo-mo", "Recently Added"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.video << c.image);
    EXPECT_EQ(lib.albumNames(c.video, c.image), c.names);
  }
  // Refusal by the delegate removes just the Videos album; once the test releases its only
  // reference, the manager no longer consults it.
  auto delegate = std::make_shared<Refusing>();
  delegate->album = "Videos";
  lib.manager->pickerDelegate = delegate;
  EXPECT_EQ(lib.albumNames(true, true),
            (std::vector<std::string>{"Recents", "Slo-mo", "Animated", "Recently Added", "Trip"}));
  delegate.reset();
  EXPECT_EQ(lib.albumNames(true, true).size(), 6u) << "a gone delegate refuses nothing";

  // With fetching on, only the first album is the camera roll and it holds all eight models; the
  // last album, Trip, holds just f_beach.jpg.
  std::vector<std::shared_ptr<QNKVAlbumModel>> albums;
  lib.manager->getAllAlbums(true, true, true, [&](auto list) { albums = list; });
  ASSERT_EQ(albums.size(), 6u);
  EXPECT_TRUE(albums[0]->isCameraRoll);
  EXPECT_EQ(albums[0]->count, 8);
  EXPECT_EQ(albums[0]->models().size(), 8u);
  for (std::size_t i = 1; i < albums.size(); ++i) EXPECT_FALSE(albums[i]->isCameraRoll);
  EXPECT_EQ(ManagerLibrary::filenames(albums[5]->models()),
            std::vector<std::string>{"f_beach.jpg"});

  // An item created hidden fills the Hidden album, which the walk still skips.
  ASSERT_TRUE(ph::PhotoLibrary::sharedPhotoLibrary()->performChangesAndWait([] {
    // The block runs inside performChangesAndWait, so the hidden item exists when the next fetch
    // runs.
    auto request = ph::AssetChangeRequest::creationRequestForAssetFromImage(
        ui::Image::imageWithCGImage(omvi::testing::photos::solid(8, 8, 0xFF102030)));
    request->setHidden(true);
  }));
  // The Hidden album now has one item, yet the walk still lists six albums and Recents still
  // counts eight.
  auto hidden = ph::AssetCollection::fetchAssetCollectionsWithType(
      ph::AssetCollectionType::SmartAlbum, ph::AssetCollectionSubtype::SmartAlbumAllHidden);
  ASSERT_EQ(hidden.count(), 1u);
  EXPECT_EQ(ph::Asset::fetchAssetsInAssetCollection(*hidden.firstObject()).count(), 1u);
  EXPECT_EQ(lib.albumNames(true, true).size(), 6u);
  EXPECT_EQ(lib.cameraRoll(true, true, false)->count, 8) << "hidden items stay out of Recents";
}

// Ascending order puts f_beach.jpg first and h_LOUD.GIF last; a videos-only roll keeps just the
// two clips.
TEST(QNKVImageManagerTest, CameraRollFollowsFiltersAndOrder) {
  ManagerLibrary lib;
  auto roll = lib.cameraRoll(true, true, true);
  ASSERT_TRUE(roll);
  EXPECT_EQ(roll->name(), "Recents");
  EXPECT_TRUE(roll->isCameraRoll);
  EXPECT_EQ(ManagerLibrary::filenames(roll->models()),
            (std::vector<std::string>{"f_beach.jpg", "a_portrait.jpg", "b_square.png", "c_anim.gif",
                                      "d_clip.mp4", "e_slomo.mp4", "g_old.jpg", "h_LOUD.GIF"}));
  EXPECT_EQ(roll->count, 8);

  // Without fetching, the album still knows its count but builds no models.
  auto unfetched = lib.cameraRoll(true, true, false);
  EXPECT_TRUE(unfetched->models().empty());
  EXPECT_EQ(unfetched->count, 8);

  auto videos = lib.cameraRoll(true, false, true);
  EXPECT_EQ(ManagerLibrary::filenames(videos->models()),
            (std::vector<std::string>{"d_clip.mp4", "e_slomo.mp4"}));

  // Newest first: the dated pictures come last.
  lib.manager->sortAscendingByModificationDate = false;
  // Descending order moves f_beach.jpg to the end.
  auto newest = lib.cameraRoll(true, true, true);
  EXPECT_EQ(ManagerLibrary::filenames(newest->models()).back(), "f_beach.jpg");

  // The fixture sets access back to authorized for the next test.
  ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Denied);
  EXPECT_FALSE(lib.cameraRoll(true, true, true)) << "no camera roll, no completion";
}

TEST(QNKVImageManagerTest, AssetModelsCarryTypeDurationAndFilters) {
  ManagerLibrary lib;
  auto all = ph::Asset::fetchAssetsWithOptions();
  std::map<std::string, std::shared_ptr<ph::Asset>> byName;
  for (const auto& asset : all) byName[*asset->valueForKey("filename")] = asset;

  struct Case {
    const char* name;
    Type type;
    const char* time;
    bool slowMotion;
  };
  // Type comes from the filename extension, case-sensitively: only "GIF" in capitals marks an
  // animated picture. The 2 s clip reads "0:02", while the slow-motion clip is flagged and shows
  // "0:00".
  const Case cases[] = {
      {"a_portrait.jpg", Type::Photo, "0:00", false},
      {"c_anim.gif", Type::Photo, "0:00", false},  // lower-case "gif" is a plain photo
      {"h_LOUD.GIF", Type::PhotoGif, "0:00", false},
      {"d_clip.mp4", Type::Video, "0:02", false},
      {"e_slomo.mp4", Type::Video, "0:00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = lib.manager->assetModelWithAsset(byName.at(c.name), true, true);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->type, c.type);
    EXPECT_EQ(model->timeLength, c.time);
    EXPECT_EQ(model->isSlowMotionVideo, c.slowMotion);
    EXPECT_FALSE(model->isSelected);
    // With only the other kind allowed, no model is returned at all.
    EXPECT_FALSE(lib.manager->assetModelWithAsset(byName.at(c.name), c.type != Type::Video,
                                                  c.type == Type::Video))
        << "filtered out when its kind may not be picked";
  }

  // The minimum of 20 x 21 applies only once hideWhenCanNotSelect is on: g_old.jpg is too small,
  // a_portrait.jpg passes and f_beach.jpg fails on height alone.
  lib.manager->minPhotoWidthSelectable = 20;
  lib.manager->minPhotoHeightSelectable = 21;
  EXPECT_TRUE(lib.manager->assetModelWithAsset(byName.at("g_old.jpg"), true, true))
      << "the minimum size only counts when hiding";
  lib.manager->hideWhenCanNotSelect = true;
  EXPECT_FALSE(lib.manager->assetModelWithAsset(byName.at("g_old.jpg"), true, true));
  EXPECT_TRUE(lib.manager->assetModelWithAsset(byName.at("a_portrait.jpg"), true, true));
  EXPECT_FALSE(lib.manager->assetModelWithAsset(byName.at("f_beach.jpg"), true, true))
      << "wide enough, not tall enough";

  // A delegate refusal also yields no model.
  auto delegate = std::make_shared<Refusing>();
  delegate->asset = "a_portrait.jpg";
  lib.manager->pickerDelegate = delegate;
  EXPECT_FALSE(lib.manager->assetModelWithAsset(byName.at("a_portrait.jpg"), true, true));

  // The config decides what the short form keeps.
  auto config = QNKVImagePickerConfig::sharedInstance();
  // getAssetsFromFetchResult takes no kind flags; with images off in the config only the two
  // videos survive.
  config->setAllowPickingImage(false);
  config->setAllowPickingVideo(true);
  std::vector<std::shared_ptr<QNKVAssetModel>> models;
  lib.manager->getAssetsFromFetchResult(all, [&](auto list) { models = list; });
  EXPECT_EQ(ManagerLibrary::filenames(models),
            (std::vector<std::string>{"d_clip.mp4", "e_slomo.mp4"}));
}

// Minutes are neither padded nor folded into hours, so 3725 s is 62 minutes 5 seconds, "62:05";
// seconds always take two digits.
TEST(QNKVImageManagerTest, TextsOfDurationsAndBytes) {
  struct Seconds {
    long seconds;
    const char* text;
  };
  for (const auto& c :
       {Seconds{0, "0:00"}, Seconds{9, "0:09"}, Seconds{10, "0:10"}, Seconds{59, "0:59"},
        Seconds{60, "1:00"}, Seconds{61, "1:01"}, Seconds{70, "1:10"}, Seconds{3725, "62:05"}}) {
    EXPECT_EQ(QNKVImageManager::getNewTimeFromDurationSecond(c.seconds), c.text) << c.seconds;
  }
  struct Bytes {
    long long length;
    const char* text;
  };
  // Below 1024 bytes the count is exact; from 1024 it is whole kilobytes, so 104857 / 1024 = 102.4
  // gives "102K"; from 104858, just over a tenth of 1048576, it is megabytes to one decimal, so
  // 5542880 / 1048576 = 5.29 gives "5.3M".
  for (const auto& c :
       {Bytes{0, "0B"}, Bytes{1023, "1023B"}, Bytes{1024, "1K"}, Bytes{104857, "102K"},
        Bytes{104858, "0.1M"}, Bytes{5 * 1024 * 1024 + 300000, "5.3M"}}) {
    EXPECT_EQ(QNKVImageManager::getBytesFromDataLength(c.length), c.text) << c.length;
  }
}

// Runs without the fixture, so it uses whatever manager exists. The scale is 1.5 on screens wider
// than 700 points and 2 otherwise; setPhotoWidth(828) halves to a screen width of 414, and
// setColumnNumber measures the real screen again.
TEST(QNKVImageManagerTest, ScreenValuesFollowPushedWidthAndColumns) {
  auto manager = QNKVImageManager::manager();
  double screen = ui::Screen::mainScreen()->bounds().size.width;
  EXPECT_EQ(QNKVImageManager::screenWidth(), screen);
  EXPECT_EQ(QNKVImageManager::screenScale(), screen > 700 ? 1.5 : 2);
  manager->setPhotoWidth(828);
  EXPECT_EQ(QNKVImageManager::screenWidth(), 414);
  EXPECT_EQ(manager->photoWidth(), 828);
  manager->setColumnNumber(4);
  EXPECT_EQ(QNKVImageManager::screenWidth(), screen)
      << "the column number measures the screen again";
  // On a 414-wide screen with scale 2, (414 - 12) / 4 - 4 = 96.5, times 2 gives a 193 square.
  double side = ((screen - 12) / 4 - 4) * QNKVImageManager::screenScale();
  EXPECT_DOUBLE_EQ(QNKVImageManager::assetGridThumbnailSize().width, side);
  EXPECT_DOUBLE_EQ(QNKVImageManager::assetGridThumbnailSize().height, side);
  // Dropping the singleton makes the next manager() call create a new one.
  QNKVImageManager::deallocManager();
  EXPECT_NE(QNKVImageManager::manager(), manager);
}

// Selection follows the items, not the model objects: models from a second fetch count in the
// first album.
TEST(QNKVImageManagerTest, SelectedCountsFollowModelsAcrossFetches) {
  ManagerLibrary lib;
  auto roll = lib.cameraRoll(true, true, true);
  ASSERT_TRUE(roll);
  // Models of another fetch select the same items.
  auto again = lib.cameraRoll(true, true, true);
  std::vector<std::shared_ptr<QNKVAssetModel>> selected = {again->models()[0], again->models()[4]};
  roll->setSelectedModels(selected);
  EXPECT_EQ(roll->selectedCount(), 2u);

  // Selected before the items are there: counted once they are fetched.
  auto album = lib.cameraRoll(true, true, false);
  // Before fetching, the album has no models to match, so the count is 0 until setResult with
  // fetching on builds them.
  album->setSelectedModels(selected);
  EXPECT_EQ(album->selectedCount(), 0u);
  album->setResult(album->result(), true);
  EXPECT_EQ(album->selectedCount(), 2u);

  // Index 4 of the roll is d_clip.mp4, which an images-only album lacks.
  auto images = lib.cameraRoll(false, true, true);
  images->setSelectedModels(selected);
  EXPECT_EQ(images->selectedCount(), 1u) << "the selected video is not in an images-only album";

  QNKVAlbumModel unnamed;
  EXPECT_EQ(unnamed.name(), "");
}

// Authorized gives true, Denied and Restricted false. NotDetermined also gives false without
// asking; only requestAuthorizationWithCompletion asks, the simulation answers with the status set
// through setAnswer, and the completion is awaited on the main loop.
TEST(QNKVImageManagerTest, AuthorisationAsksWhenNotDetermined) {
  auto& simulation = ph::LibrarySimulation::shared();
  struct Case {
    ph::AuthorizationStatus status;
    bool authorized;
  };
  for (const auto& c : {Case{ph::AuthorizationStatus::Authorized, true},
                        Case{ph::AuthorizationStatus::Denied, false},
                        Case{ph::AuthorizationStatus::Restricted, false}}) {
    simulation.setStatus(c.status);
    EXPECT_EQ(QNKVImageManager::manager()->authorizationStatusAuthorized(), c.authorized);
  }
  simulation.setStatus(ph::AuthorizationStatus::NotDetermined);
  simulation.setAnswer(ph::AuthorizationStatus::Authorized);
  EXPECT_FALSE(QNKVImageManager::manager()->authorizationStatusAuthorized());
  bool answered = false;
  QNKVImageManager::manager()->requestAuthorizationWithCompletion([&] { answered = true; });
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return answered; }, std::chrono::seconds(5),
                                                  std::chrono::seconds(20)));
  EXPECT_EQ(QNKVImageManager::authorizationStatus(), ph::AuthorizationStatus::Authorized);
}

// Waits up to maxSeconds, 10 by default, for done; tests that must see no further answers call it
// with a predicate that never holds, for a short time.
bool pumpManager(const std::function<bool()>& done, double maxSeconds = 10) {
  return omvi::testing::pumpUntilSeconds(done, maxSeconds);
}

// An in-memory image asset with just an identifier, image type and pixel size.
std::shared_ptr<ph::Asset> sized(int width, int height) {
  ph::AssetRecord record;
  record.uuid = "sized";
  record.mediaType = ph::AssetMediaType::Image;
  record.pixelWidth = width;
  record.pixelHeight = height;
  return std::make_shared<ph::Asset>(record);
}

// setPhotoWidth(828) makes the screen width 414, the threshold: requests below it get the grid
// thumbnail size. Otherwise the side is requested × scale × 1.5; wide pictures take it as height
// and widen by the aspect, portrait ones take it as width, and very tall ones halve it first, so
// 100 x 1000 at 500 gives width 375 × scale and ten times that as height.
TEST(QNKVImageManagerTest, TargetSizeFollowsWidthAndAspect) {
  auto manager = QNKVImageManager::manager();
  manager->photoPreviewMaxWidth = 600;
  manager->setColumnNumber(4);
  manager->setPhotoWidth(828);
  ASSERT_EQ(QNKVImageManager::screenWidth(), 414);
  const double scale = QNKVImageManager::screenScale();
  const cg::Size grid = QNKVImageManager::assetGridThumbnailSize();
  struct Case {
    const char* name;
    int width, height;
    double requested;
    cg::Size expected;
  };
  const Case cases[] = {
      {"panorama", 4000, 1000, 600, {600 * scale * 1.5 * 4, 600 * scale * 1.5}},
      {"panorama, small request", 4000, 1000, 100, grid},
      {"equal to the screen width is not below it",
       300,
       400,
       414,
       {414 * scale * 1.5, 414 * scale * 1.5 * 4 / 3}},
      {"very tall", 100, 1000, 500, {500 * scale * 1.5 / 2, 500 * scale * 1.5 / 2 * 10}},
      {"square", 50, 50, 700, {700 * scale * 1.5, 700 * scale * 1.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto size = manager->photoTargetSize(*sized(c.width, c.height), c.requested);
    EXPECT_DOUBLE_EQ(size.width, c.expected.width);
    EXPECT_DOUBLE_EQ(size.height, c.expected.height);
  }
  // At scale 2 the panorama works out to 600 × 2 × 1.5 = 1800 high and four times that, 7200,
  // wide.
  if (scale == 2) {
    auto panorama = manager->photoTargetSize(*sized(4000, 1000), 600);
    EXPECT_EQ(panorama.width, 7200);
    EXPECT_EQ(panorama.height, 1800);
  }
}

// A 6 x 4 bitmap at scale 2 measures 3 x 2 points. With fixing off the same image comes back; with
// it on each orientation ends Up, the upright one as the same object, the others redrawn at scale
// 1 using the point size as pixels, with width and height swapped for orientations 2, 3, 6 and 7.
TEST(QNKVImageManagerTest, FixOrientationTurnsEveryOrientationUpright) {
  auto manager = QNKVImageManager::manager();
  auto bitmap = omvi::testing::photos::solid(6, 4, 0xFF112233);
  for (int o = 0; o < 8; ++o) {
    SCOPED_TRACE(o);
    auto orientation = static_cast<ui::ImageOrientation>(o);
    auto image = ui::Image::imageWithCGImage(bitmap, 2, orientation);
    manager->shouldFixOrientation = false;
    EXPECT_EQ(manager->fixOrientation(image), image);
    manager->shouldFixOrientation = true;
    auto fixed = manager->fixOrientation(image);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->imageOrientation(), ui::ImageOrientation::Up);
    if (o == 0) {
      EXPECT_EQ(fixed, image) << "already upright";
      continue;
    }
    bool sideways = o == 2 || o == 3 || o == 6 || o == 7;
    EXPECT_EQ(fixed->scale(), 1);
    EXPECT_EQ(fixed->size().width, sideways ? 2 : 3) << "the point size, drawn as pixels";
    EXPECT_EQ(fixed->size().height, sideways ? 3 : 2);
  }
}

// An empty selection answers "0B" before the call returns, which is why it is checked without
// pumping; two pictures report the formatted sum of their file sizes.
TEST(QNKVImageManagerTest, PicturesDataAndTotalsComeFromTheLibrary) {
  ManagerLibrary lib;
  lib.manager->photoPreviewMaxWidth = 600;
  auto roll = lib.cameraRoll(true, true, true);
  ASSERT_TRUE(roll);
  std::map<std::string, std::shared_ptr<QNKVAssetModel>> byName;
  for (const auto& m : roll->models()) {
    byName[*std::dynamic_pointer_cast<ph::Asset>(m->asset)->valueForKey("filename")] = m;
  }
  auto asset = [&](const char* name) {
    return std::dynamic_pointer_cast<ph::Asset>(byName.at(name)->asset);
  };
  auto fileSize = [&](const char* name) {
    return static_cast<long long>(
        fs::file_size(ph::LibraryStore::shared().pathOf(asset(name)->record())));
  };

  std::vector<std::string> totals;
  lib.manager->getPhotosBytesWithArray({}, [&](const std::string& t) { totals.push_back(t); });
  EXPECT_EQ(totals, std::vector<std::string>{"0B"});
  totals.clear();
  lib.manager->getPhotosBytesWithArray({byName.at("a_portrait.jpg"), byName.at("b_square.png")},
                                       [&](const std::string& t) { totals.push_back(t); });
  ASSERT_TRUE(pumpManager([&] { return !totals.empty(); }));
  EXPECT_EQ(totals, std::vector<std::string>{QNKVImageManager::getBytesFromDataLength(
                        fileSize("a_portrait.jpg") + fileSize("b_square.png"))});
  totals.clear();
  lib.manager->getPhotosBytesWithArray({byName.at("a_portrait.jpg"), byName.at("d_clip.mp4")},
                                       [&](const std::string& t) { totals.push_back(t); });
  ASSERT_TRUE(pumpManager([&] { return !totals.empty(); }));
  // Pumps half a second more to show that a selection with a video answers once, with "video"
  // rather than a total.
  pumpManager([] { return false; }, 0.5);
  EXPECT_EQ(totals, std::vector<std::string>{"video"}) << "a selection with a video has no total";

  // Pictures come upright while the orientation is fixed.
  lib.manager->shouldFixOrientation = true;
  // Degraded answers are ignored; only the final picture is kept.
  std::shared_ptr<ui::Image> finalImage;
  lib.manager->getPhotoWithAsset(asset("a_portrait.jpg"),
                                 [&](std::shared_ptr<ui::Image> photo, const Json&, bool degraded) {
                                   if (!degraded) finalImage = photo;
                                 });
  ASSERT_TRUE(pumpManager([&] { return finalImage != nullptr; }));
  EXPECT_EQ(finalImage->imageOrientation(), ui::ImageOrientation::Up);
  EXPECT_LT(finalImage->size().width, finalImage->size().height) << "shown portrait";

  // Original data is the file's bytes as stored, so its size equals the file's.
  std::optional<ns::Data> original;
  lib.manager->getOriginalPhotoDataWithAsset(asset("h_LOUD.GIF"),
                                             [&](const ns::Data& data, const Json&, bool degraded) {
                                               EXPECT_FALSE(degraded);
                                               original = data;
                                             });
  ASSERT_TRUE(pumpManager([&] { return original.has_value(); }));
  EXPECT_EQ(static_cast<long long>(original->size()), fileSize("h_LOUD.GIF"));

  std::shared_ptr<ui::Image> cover;
  // Null answers are skipped; the wait ends at the first cover picture.
  lib.manager->getPostImageWithAlbumModel(*roll, [&](std::shared_ptr<ui::Image> image) {
    if (image) cover = image;
  });
  ASSERT_TRUE(pumpManager([&] { return cover != nullptr; }));
}

// The beach picture is made a cloud item in each case, replacing the previous setting. Without
// network nothing is delivered; a successful download gives one non-degraded picture scaled to the
// grid size; a failed one gives one answer with no picture. Progress must always be reported on
// the main thread.
TEST(QNKVImageManagerTest, ICloudFallbackDownloadsDataOrGivesWhatItHas) {
  struct Case {
    const char* name;
    bool network;
    bool fails;
    int answers;
    bool image;
  };
  const Case cases[] = {
      {"no network: nothing delivered", false, false, 0, false},
      {"downloaded and scaled", true, false, 1, true},
      {"failed download without an earlier picture", true, true, 1, false},
  };
  ManagerLibrary lib;
  lib.manager->photoPreviewMaxWidth = 600;
  lib.manager->setColumnNumber(4);
  std::shared_ptr<ph::Asset> beach;
  for (const auto& a : ph::Asset::fetchAssetsWithOptions()) {
    if (a->valueForKey("filename") == "f_beach.jpg") beach = a;
  }
  ASSERT_TRUE(beach);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ph::LibrarySimulation::shared().setCloudItem(beach->localIdentifier(),
                                                 ph::LibrarySimulation::CloudItem{1.0, c.fails});
    std::vector<std::pair<std::shared_ptr<ui::Image>, bool>> answers;
    // Counted atomically; progressOnMain turns false if any report arrives off the main thread.
    std::atomic<int> progressReports{0};
    bool progressOnMain = true;
    // The grid size: smaller than the data decoded at a tenth of its scale.
    lib.manager->getPhotoWithAsset(
        beach, 100,
        [&](std::shared_ptr<ui::Image> photo, const Json&, bool degraded) {
          answers.emplace_back(photo, degraded);
        },
        [&](double, const std::optional<ns::Error>&, bool*, const Json&) {
          progressOnMain = progressOnMain && dispatch::isMainThread();
          ++progressReports;
        },
        c.network);
    // For the no-answer case the predicate never holds, so this waits the full 5 s; the following
    // half second catches any extra answer.
    pumpManager([&] { return static_cast<int>(answers.size()) >= c.answers && c.answers > 0; }, 5);
    pumpManager([] { return false; }, 0.5);
    ASSERT_EQ(static_cast<int>(answers.size()), c.answers);
    EXPECT_TRUE(progressOnMain);
    if (c.answers == 0) continue;
    EXPECT_EQ(static_cast<bool>(answers[0].first), c.image);
    EXPECT_FALSE(answers[0].second);
    if (c.image) {
      EXPECT_GT(progressReports.load(), 0);
      // Bitmaps have whole pixels.
      auto grid = QNKVImageManager::assetGridThumbnailSize();
      EXPECT_NEAR(answers[0].first->size().width, grid.width, 1) << "scaled to the target";
      EXPECT_NEAR(answers[0].first->size().height, grid.height, 1);
    }
  }
}

}  // namespace

namespace {

// The save helper clears the last answer, starts a save and pumps until its callback has run,
// recording the error, the new identifier and whether it ran on the main thread.
TEST(QNKVImageManagerTest, SavesAnswerOnTheMainQueueWithTheNewIdentifier) {
  ManagerLibrary lib;
  struct Answer {
    std::optional<ns::Error> error;
    std::string identifier;
    bool onMain = false;
  };
  std::optional<Answer> answer;
  auto save = [&](auto&& start) {
    answer.reset();
    start([&](const std::optional<ns::Error>& error, const std::string& identifier) {
      answer = Answer{error, identifier, dispatch::isMainThread()};
    });
    EXPECT_TRUE(pumpManager([&] { return answer.has_value(); }));
  };
  auto identifiers = [] {
    std::vector<std::string> out;
    for (const auto& a : ph::Asset::fetchAssetsWithOptions()) out.push_back(a->localIdentifier());
    return out;
  };
  // Counting all identifiers before and after shows whether a save added an item.
  auto count = identifiers().size();

  auto picture = ui::Image::imageWithCGImage(omvi::testing::photos::solid(30, 20, 0xFF445566));
  save([&](auto done) { lib.manager->savePhotoWithImage(picture, done); });
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->error);
  EXPECT_TRUE(answer->onMain);
  auto now = identifiers();
  ASSERT_EQ(now.size(), count + 1);
  // The returned identifier must be one of the library's.
  EXPECT_NE(std::find(now.begin(), now.end(), answer->identifier), now.end());

  auto clip = omvi::testing::sandbox() / "out" / "take.mp4";
  fs::create_directories(clip.parent_path());
  omvi::testing::media::writeVideo(clip, omvi::testing::photos::clip(32, 24, 25, 10));
  save([&](auto done) { lib.manager->saveVideoWithUrl(ns::Url::fileUrlWithPath(clip), done); });
  EXPECT_FALSE(answer->error);
  EXPECT_FALSE(fs::exists(clip)) << "the file moved into the library";
  EXPECT_EQ(identifiers().size(), count + 2);

  // Not a video: the library's error, nothing added.
  auto text = omvi::testing::sandbox() / "out" / "notes.mp4";
  // Named .mp4 but holding text, so the library rejects it and the item count stays the same.
  std::ofstream(text) << "no video";
  save([&](auto done) { lib.manager->saveVideoWithUrl(ns::Url::fileUrlWithPath(text), done); });
  ASSERT_TRUE(answer->error);
  EXPECT_TRUE(answer->identifier.empty());
  EXPECT_EQ(identifiers().size(), count + 2);

  // A failure the library gives without an error still answers.
  ph::LibrarySimulation::shared().setChangeFailure(ph::LibrarySimulation::ChangeFailure{});
  // An empty ChangeFailure makes the change fail without an error; the manager supplies its own,
  // domain "gallery" and code -1, still on the main queue.
  save([&](auto done) { lib.manager->savePhotoWithImage(picture, done); });
  ASSERT_TRUE(answer->error);
  EXPECT_EQ(answer->error->domain, "gallery");
  EXPECT_EQ(answer->error->code, -1);
  EXPECT_TRUE(answer->onMain);
  // Cleared so saves in later tests succeed.
  ph::LibrarySimulation::shared().setChangeFailure(std::nullopt);
}

}  // namespace

namespace {

// The name is the part after the last '/' or '\\' up to its first '.', then "_", the kind and
// ".mp4": "a.b.mov" keeps only "a".
TEST(QNKVImageManagerTest, VideoExportFileNames) {
  struct Case {
    const char* library;
    const char* kind;
    const char* name;
  };
  const Case cases[] = {
      {"IMG_0001.MOV", "origin", "IMG_0001_origin.mp4"},
      {"IMG_0001.MOV", "compressMedium", "IMG_0001_compressMedium.mp4"},
      {"IMG_0001.MOV", "compressed", "IMG_0001_compressed.mp4"},
      {"a.b.mov", "origin", "a_origin.mp4"},
      {"../../etc/clip.mov", "origin", "clip_origin.mp4"},
      {"dir\\clip.mov", "origin", "clip_origin.mp4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QNKVImageManager::videoOutputFilename(c.library, c.kind), c.name) << c.library;
  }
  // Without a ".": the time in milliseconds and a number below 100.
  for (const char* name : {"", "clip", "../clip"}) {
    auto made = QNKVImageManager::videoOutputFilename(name, "origin");
    SCOPED_TRACE(made);
    // "_origin.mp4" is 11 characters, so more than 24 in total means at least 14 digits before it.
    ASSERT_GT(made.size(), std::string("_origin.mp4").size() + 13);
    EXPECT_EQ(made.substr(made.size() - 11), "_origin.mp4");
    auto digits = made.substr(0, made.size() - 11);
    EXPECT_TRUE(
        std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }));
  }
}

}  // namespace
