/*
 * Tests the photo image manager, its caching variant and the assets library against a simulated
 * library seeded from fixture files. Each test builds a ManagerLibrary, which writes the seed into
 * the sandbox, loads it into the shared store and grants access. It then makes requests and calls
 * pumpManager until the handlers have answered. Image answers are gathered by ManagerAnswers,
 * which records the picture, the info and whether the handler ran on the main thread. Several
 * tests loop over case tables, and SCOPED_TRACE names the failing case.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetsLibrary.h"
#include "platform/photos/CachingImageManager.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/photos/PhotoLibrary.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/ManualTime.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using ph::AuthorizationStatus;

// The tests expect a request with this delivery mode to answer once, with no degraded picture
// first.
ph::ImageRequestOptions highQuality() {
  ph::ImageRequestOptions options;
  options.deliveryMode = ph::ImageRequestOptionsDeliveryMode::HighQualityFormat;
  return options;
}

// With this set, the handler is expected to run before requestImageForAsset returns, so no pumping
// is needed.
ph::ImageRequestOptions synchronous() {
  ph::ImageRequestOptions options;
  options.synchronous = true;
  return options;
}

// For a 240 fps clip, Current is expected to yield a composition and Original a plain asset.
ph::VideoRequestOptions videoVersion(ph::VideoRequestOptionsVersion version) {
  ph::VideoRequestOptions options;
  options.version = version;
  return options;
}

// Returns whether done became true within maxSeconds. Passing a done that is never true just lets
// time pass, which is how tests check that no late answer follows.
bool pumpManager(const std::function<bool()>& done, double maxSeconds = 10) {
  return omvi::testing::pumpUntilSeconds(done, maxSeconds);
}

// onMain is taken when the handler runs, not when the answer is read.
struct ManagerAnswer {
  std::shared_ptr<ui::Image> image;
  Json info;
  bool onMain = false;
};

// Collects the answers of image requests.
struct ManagerAnswers {
  // Guards list, because handlers may run on another thread while the test thread polls count().
  std::mutex mutex;
  std::vector<ManagerAnswer> list;
  // The handler captures this, so the ManagerAnswers object must outlive every answer to a request
  // that uses it.
  ph::ImageManager::ImageHandler handler() {
    return [this](std::shared_ptr<ui::Image> image, const Json& info) {
      std::lock_guard lock(mutex);
      list.push_back({std::move(image), info, dispatch::isMainThread()});
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return list.size();
  }
};

// The members are initialised before the constructor body, so the shared simulation and the
// default manager exist before the store is seeded and access is authorised.
struct ManagerLibrary {
  ph::LibrarySimulation& simulation = ph::LibrarySimulation::shared();
  std::shared_ptr<ph::ImageManager> manager = ph::ImageManager::defaultManager();

  ManagerLibrary() {
    fs::path seed = omvi::testing::sandbox() / "seed";
    omvi::testing::photos::writeSeed(seed);
    ph::LibraryStore::shared().seed(seed);
    simulation.setStatus(AuthorizationStatus::Authorized);
  }
  // Does a linear scan of every fetched asset and compares the "filename" value. That value is the
  // bare name, so "f_beach.jpg" is found even though it is stored under Trip/. Returns nullptr
  // when no asset matches.
  std::shared_ptr<ph::Asset> named(const std::string& filename) {
    for (const auto& asset : ph::Asset::fetchAssetsWithOptions()) {
      if (asset->valueForKey("filename") == filename) return asset;
    }
    return nullptr;
  }
};

TEST(ImageManagerTest, PicturesAreSizedToTheTargetDegradedFirstOnTheMainQueue) {
  ManagerLibrary lib;
  struct Case {
    const char* name;
    const char* file;
    cg::Size target;
    ph::ImageContentMode mode;
    cg::Size points;  // as displayed, orientation applied
    ui::ImageOrientation orientation;
  };
  using M = ph::ImageContentMode;
  // Sizes are derived from the displayed size. For fit, 30 x 40 into 15 x 15 scales by min(0.5,
  // 0.375), giving 11.25 x 15, seen as 11 x 15. For fill, max gives 0.5, so 15 x 20. The maximum
  // size keeps 30 x 40. A 20 x 20 square is not scaled up to 200. The GIF (16 x 12) and the clip
  // (64 x 48) halve to 8 x 6 and 32 x 24.
  const Case cases[] = {
      // Shown 30 x 40 (stored 40 x 30, EXIF 6).
      {"fit", "a_portrait.jpg", {15, 15}, M::AspectFit, {11, 15}, ui::ImageOrientation::Right},
      {"fill", "a_portrait.jpg", {15, 15}, M::AspectFill, {15, 20}, ui::ImageOrientation::Right},
      {"maximum",
       "a_portrait.jpg",
       ph::kImageManagerMaximumSize,
       M::AspectFit,
       {30, 40},
       ui::ImageOrientation::Right},
      {"never enlarged",
       "b_square.png",
       {200, 200},
       M::AspectFit,
       {20, 20},
       ui::ImageOrientation::Up},
      {"a GIF's first frame", "c_anim.gif", {8, 8}, M::AspectFit, {8, 6}, ui::ImageOrientation::Up},
      {"a video's first picture",
       "d_clip.mp4",
       {32, 32},
       M::AspectFit,
       {32, 24},
       ui::ImageOrientation::Up},
  };
  // Kept across all cases, so each request id must differ from those of earlier requests too.
  std::set<ph::ImageRequestID> ids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerAnswers answers;
    auto id = lib.manager->requestImageForAsset(lib.named(c.file), c.target, c.mode, {},
                                                answers.handler());
    EXPECT_NE(id, 0);
    EXPECT_TRUE(ids.insert(id).second) << "ids are unique";
    // With default options a request answers twice: a degraded picture first, then the final one.
    ASSERT_TRUE(pumpManager([&] { return answers.count() == 2; }));
    const auto& degraded = answers.list[0];
    const auto& final = answers.list[1];
    EXPECT_TRUE(degraded.info[ph::kImageResultIsDegradedKey].get<bool>());
    EXPECT_FALSE(final.info[ph::kImageResultIsDegradedKey].get<bool>());
    EXPECT_EQ(final.info[ph::kImageResultRequestIDKey], id);
    EXPECT_TRUE(degraded.onMain && final.onMain);
    ASSERT_TRUE(final.image);
    EXPECT_EQ(final.image->size(), c.points);
    EXPECT_EQ(final.image->imageOrientation(), c.orientation);
    ASSERT_TRUE(degraded.image);
    // The degraded picture may be smaller but never wider than the final one.
    EXPECT_LE(degraded.image->size().width, final.image->size().width);
  }
}

TEST(ImageManagerTest, HighQualityAndSynchronousRequestsAnswerOnce) {
  ManagerLibrary lib;
  ManagerAnswers answers;
  // The beach picture is 50 x 20 stored with orientation 1, so fitting into 25 x 25 scales by 0.5
  // to 25 x 10.
  lib.manager->requestImageForAsset(lib.named("f_beach.jpg"), {25, 25},
                                    ph::ImageContentMode::AspectFit, highQuality(),
                                    answers.handler());
  ASSERT_TRUE(pumpManager([&] { return answers.count() == 1; }));
  // Runs anything still queued on the main loop, so a second answer, if one were sent, would be
  // counted before the check.
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(answers.count(), 1u);
  EXPECT_EQ(answers.list[0].image->size(), (cg::Size{25, 10}));

  ManagerAnswers inline_;
  // The 20 x 20 square fits 10 x 10 at half scale. The check follows straight after the call, with
  // no pump in between.
  lib.manager->requestImageForAsset(lib.named("b_square.png"), {10, 10},
                                    ph::ImageContentMode::AspectFit, synchronous(),
                                    inline_.handler());
  ASSERT_EQ(inline_.count(), 1u) << "answered before the call returns";
  EXPECT_EQ(inline_.list[0].image->size(), (cg::Size{10, 10}));
}

TEST(ImageManagerTest, ACancelledRequestAnswersOnceAsCancelled) {
  ManagerLibrary lib;
  ManagerAnswers answers;
  auto id =
      lib.manager->requestImageForAsset(lib.named("a_portrait.jpg"), {20, 20},
                                        ph::ImageContentMode::AspectFill, {}, answers.handler());
  lib.manager->cancelImageRequest(id);
  // Cancelling the same id a second time must not produce a second answer.
  lib.manager->cancelImageRequest(id);
  ASSERT_TRUE(pumpManager([&] { return answers.count() >= 1; }));
  // Half a second passes so that a late answer after the cancelled one would show up in the count.
  pumpManager([] { return false; }, 0.5);
  ASSERT_EQ(answers.count(), 1u);
  EXPECT_FALSE(answers.list[0].image);
  EXPECT_TRUE(answers.list[0].info[ph::kImageCancelledKey].get<bool>());
}

TEST(ImageManagerTest, ImageDataIsTheFileUnchangedWithItsTypeAndOrientation) {
  ManagerLibrary lib;
  auto asset = lib.named("a_portrait.jpg");
  // Reads the stored file directly, so the manager's data can be compared byte for byte.
  std::ifstream in(ph::LibraryStore::shared().pathOf(asset->record()), std::ios::binary);
  ns::Data file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<ns::Data> data;
  std::optional<std::string> uti;
  ui::ImageOrientation orientation = ui::ImageOrientation::Up;
  bool answered = false;
  lib.manager->requestImageDataForAsset(asset, {},
                                        [&](std::optional<ns::Data> d, std::optional<std::string> u,
                                            ui::ImageOrientation o, const Json&) {
                                          data = std::move(d);
                                          uti = std::move(u);
                                          orientation = o;
                                          answered = true;
                                        });
  ASSERT_TRUE(pumpManager([&] { return answered; }));
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, file);
  EXPECT_EQ(uti, "public.jpeg");
  // The stored picture carries EXIF orientation 6, which the manager reports as Right and does not
  // apply to the bytes.
  EXPECT_EQ(orientation, ui::ImageOrientation::Right);
}

TEST(ImageManagerTest, AnItemInICloudNeedsTheNetworkAndDownloadsOnTheClock) {
  struct Case {
    const char* name;
    bool network;
    bool fails;
    bool stop;
    bool image;
    const char* key;  // in the final info
  };
  const Case cases[] = {
      {"no network", false, false, false, false, ph::kImageResultIsInCloudKey},
      {"downloads", true, false, false, true, ph::kImageResultIsDegradedKey},
      {"download fails", true, true, false, false, ph::kImageErrorKey},
      {"stopped by the progress handler", true, false, true, false, ph::kImageCancelledKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the process-wide state between cases, so one case's cloud item and clock do not carry
    // into the next.
    base::ProcessState::resetAll();
    ManagerLibrary lib;
    auto asset = lib.named("f_beach.jpg");
    // The item takes 2.0 seconds to download; c.fails makes the download end in an error.
    lib.simulation.setCloudItem(asset->localIdentifier(),
                                ph::LibrarySimulation::CloudItem{2.0, c.fails});
    std::mutex m;
    std::vector<double> progress;
    // Starts true and is ANDed on each call, so any progress report on the main thread leaves it
    // false.
    std::atomic<bool> progressOffMain{true};
    ph::ImageRequestOptions options;
    options.deliveryMode = ph::ImageRequestOptionsDeliveryMode::HighQualityFormat;
    options.networkAccessAllowed = c.network;
    options.progressHandler = [&](double p, const std::optional<ns::Error>&, bool* stop,
                                  const Json&) {
      progressOffMain = progressOffMain && !dispatch::isMainThread();
      std::lock_guard lock(m);
      progress.push_back(p);
      // Once stop is set at 0.5, the test expects no later report, so the last value is 0.5.
      if (c.stop && p >= 0.5) *stop = true;
    };
    ManagerAnswers answers;
    auto started = base::Clock::now();
    lib.manager->requestImageForAsset(asset, {10, 10}, ph::ImageContentMode::AspectFit, options,
                                      answers.handler());
    ASSERT_TRUE(pumpManager([&] { return answers.count() == 1; }));
    EXPECT_EQ(static_cast<bool>(answers.list[0].image), c.image);
    EXPECT_TRUE(answers.list[0].info.contains(c.key)) << answers.list[0].info.dump();
    EXPECT_TRUE(progressOffMain);
    double took = std::chrono::duration<double>(base::Clock::now() - started).count();
    if (!c.network) {
      EXPECT_TRUE(progress.empty());
      // Without network access nothing is downloaded, so no progress is reported and the clock
      // does not advance at all.
      EXPECT_EQ(took, 0);
    } else if (c.stop) {
      EXPECT_EQ(progress.back(), 0.5);
    } else {
      // A full download reports ten steps ending at 1.0 and advances the clock by the item's 2.0
      // seconds.
      EXPECT_EQ(progress.size(), 10u);
      EXPECT_EQ(progress.back(), 1.0);
      EXPECT_NEAR(took, 2.0, 1e-6) << "the download takes its time on the process clock";
    }
    // The cloud item stays registered unless a picture was delivered, so a failed or stopped
    // download leaves it in the cloud.
    EXPECT_EQ(lib.simulation.cloudItem(asset->localIdentifier()).has_value(), !c.image)
        << "a downloaded item is local from then on";
  }
}

TEST(ImageManagerTest, VideosComeAsPlayerItemsAndSlowMotionAsAComposition) {
  ManagerLibrary lib;
  struct Case {
    const char* name;
    const char* file;
    ph::VideoRequestOptionsVersion version;
    bool composition;
    double duration;
  };
  // Durations follow from the fixture: 50 frames at 25 fps are 2 s, and 48 frames at 240 fps are
  // 0.2 s. Only Current on the fast clip should come back as a composition.
  const Case cases[] = {
      {"plain clip", "d_clip.mp4", ph::VideoRequestOptionsVersion::Current, false, 2},
      {"240 fps clip", "e_slomo.mp4", ph::VideoRequestOptionsVersion::Current, true, 0.2},
      {"240 fps original", "e_slomo.mp4", ph::VideoRequestOptionsVersion::Original, false, 0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex m;
    std::shared_ptr<av::Asset> avAsset;
    std::shared_ptr<av::PlayerItem> item;
    std::atomic<int> answers{0};
    std::atomic<bool> offMain{true};
    lib.manager->requestAVAssetForVideo(lib.named(c.file), videoVersion(c.version),
                                        [&](std::shared_ptr<av::Asset> a, const Json&) {
                                          // The AV asset handler is expected to run off the main
                                          // thread, and any call on main leaves offMain false.
                                          offMain = offMain && !dispatch::isMainThread();
                                          std::lock_guard lock(m);
                                          avAsset = std::move(a);
                                          ++answers;
                                        });
    lib.manager->requestPlayerItemForVideo(lib.named(c.file), videoVersion(c.version),
                                           [&](std::shared_ptr<av::PlayerItem> i, const Json&) {
                                             std::lock_guard lock(m);
                                             item = std::move(i);
                                             ++answers;
                                           });
    // Both requests share one counter, so the wait ends only when the asset and the player item
    // have both arrived.
    ASSERT_TRUE(pumpManager([&] { return answers == 2; }));
    EXPECT_TRUE(offMain);
    ASSERT_TRUE(avAsset);
    EXPECT_EQ(std::dynamic_pointer_cast<av::Composition>(avAsset) != nullptr, c.composition);
    ASSERT_TRUE(item);
    EXPECT_NEAR(item->duration().seconds(), c.duration, 0.05);
  }
  // Another kind, or none, when a test says so.
  ph::ImageManager::setAVAssetSource([](const ph::Asset&) { return nullptr; });
  std::atomic<bool> answered{false};
  bool gotNothing = false;
  lib.manager->requestAVAssetForVideo(lib.named("d_clip.mp4"), {},
                                      [&](std::shared_ptr<av::Asset> a, const Json&) {
                                        gotNothing = !a;
                                        answered = true;
                                      });
  ASSERT_TRUE(pumpManager([&] { return answered.load(); }));
  EXPECT_TRUE(gotNothing);
}

TEST(ImageManagerTest, ACachingManagerAnswersPreparedPicturesAtOnce) {
  ManagerLibrary lib;
  auto caching = std::make_shared<ph::CachingImageManager>();
  auto asset = lib.named("b_square.png");
  caching->startCachingImagesForAssets({asset}, {10, 10}, ph::ImageContentMode::AspectFill, {});
  // Caching happens asynchronously, so the test waits until the one prepared picture is counted.
  ASSERT_TRUE(pumpManager([&] { return caching->cachedImageCount() == 1; }));
  ManagerAnswers answers;
  caching->requestImageForAsset(asset, {10, 10}, ph::ImageContentMode::AspectFill, {},
                                answers.handler());
  ASSERT_TRUE(pumpManager([&] { return answers.count() == 1; }));
  dispatch::MainLoopDriver::drain();
  // A prepared picture is delivered as final straight away, with no degraded answer first.
  EXPECT_EQ(answers.count(), 1u) << "no degraded answer first";
  EXPECT_EQ(answers.list[0].image->size(), (cg::Size{10, 10}));
  caching->stopCachingImagesForAllAssets();
  EXPECT_EQ(caching->cachedImageCount(), 0u);
}

// A picture asked for again at the same size (a grid reloaded or scrolled back) is the one made
// before, final at once: its file is not read again.
TEST(ImageManagerTest, APictureAskedForAgainIsTheOneMadeBefore) {
  ManagerLibrary lib;
  auto asset = lib.named("f_beach.jpg");
  ManagerAnswers first;
  lib.manager->requestImageForAsset(asset, {25, 25}, ph::ImageContentMode::AspectFit, {},
                                    first.handler());
  ASSERT_TRUE(pumpManager([&] { return first.count() == 2; }));
  const auto made = first.list[1].image;
  ASSERT_TRUE(made);
  // Deleting the file means any answer that still succeeds can only come from the picture made
  // before.
  fs::remove(ph::LibraryStore::shared().pathOf(asset->record()));

  // Both the asynchronous and the synchronous path must hand back the same image object, compared
  // as a pointer.
  for (bool synchronous : {false, true}) {
    SCOPED_TRACE(synchronous);
    ManagerAnswers again;
    ph::ImageRequestOptions options;
    options.synchronous = synchronous;
    lib.manager->requestImageForAsset(asset, {25, 25}, ph::ImageContentMode::AspectFit, options,
                                      again.handler());
    ASSERT_TRUE(pumpManager([&] { return again.count() == 1; }));
    dispatch::MainLoopDriver::drain();
    ASSERT_EQ(again.count(), 1u) << "no degraded answer first";
    EXPECT_EQ(again.list[0].image, made);
    EXPECT_FALSE(again.list[0].info[ph::kImageResultIsDegradedKey].get<bool>());
  }
  // Another size needs the file.
  ManagerAnswers other;
  // A different target size cannot reuse the earlier picture and needs the deleted file, so the
  // high-quality request answers once with an error and no image.
  lib.manager->requestImageForAsset(asset, {10, 10}, ph::ImageContentMode::AspectFit, highQuality(),
                                    other.handler());
  ASSERT_TRUE(pumpManager([&] { return other.count() == 1; }));
  EXPECT_FALSE(other.list[0].image);
  EXPECT_TRUE(other.list[0].info.contains(ph::kImageErrorKey));
}

TEST(ImageManagerTest, TheAssetsLibraryWritesPicturesAndAnswersTheirURL) {
  ManagerLibrary lib;
  struct Case {
    const char* name;
    int status;
    bool written;
    long code;
  };
  // The status values 3, 2 and 1 are the simulated authorised, denied and restricted states. Each
  // refusal has its own error code.
  const Case cases[] = {
      {"authorised", 3, true, 0},
      {"denied", 2, false, al::kAssetsLibraryAccessUserDeniedError},
      {"restricted", 1, false, al::kAssetsLibraryAccessGloballyDeniedError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lib.simulation.setAssetsLibraryStatus(c.status);
    EXPECT_EQ(static_cast<int>(al::AssetsLibrary::authorizationStatus()), c.status);
    auto library = std::make_shared<al::AssetsLibrary>();
    std::optional<std::string> url;
    std::optional<ns::Error> error;
    bool done = false;
    bool onMain = false;
    // The completion is expected on the main thread. It gets either a URL or an error, depending
    // on the status.
    library->writeImageDataToSavedPhotosAlbum(
        omvi::testing::photos::png(6, 6), Json::object(),
        [&](std::optional<std::string> u, std::optional<ns::Error> e) {
          url = u;
          error = e;
          onMain = dispatch::isMainThread();
          done = true;
        });
    ASSERT_TRUE(pumpManager([&] { return done; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(url.has_value(), c.written);
    if (c.written) {
      ASSERT_TRUE(url->starts_with("assets-library://asset/asset.PNG?id=")) << *url;
      EXPECT_TRUE(url->ends_with("&ext=PNG"));
      std::string uuid = url->substr(36, 36);
      EXPECT_TRUE(ph::LibraryStore::shared().assetWithLocalIdentifier(uuid + "/L0/001"));
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code, c.code);
    }
  }
  // Restores the authorised status, since the loop's last case leaves access restricted.
  lib.simulation.setAssetsLibraryStatus(3);
  auto library = std::make_shared<al::AssetsLibrary>();
  std::optional<std::string> url;
  // A picture written as an image rather than as encoded bytes is expected to be saved as a JPEG,
  // so its URL ends in "&ext=JPG".
  library->writeImageToSavedPhotosAlbum(
      omvi::testing::photos::solid(5, 4, 0xFF808080), ui::ImageOrientation::Up,
      [&](std::optional<std::string> u, std::optional<ns::Error>) { url = u; });
  ASSERT_TRUE(pumpManager([&] { return url.has_value(); }));
  EXPECT_TRUE(url->ends_with("&ext=JPG")) << *url;
}

}  // namespace
