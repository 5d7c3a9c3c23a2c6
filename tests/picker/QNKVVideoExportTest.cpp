// Video exports of library items into the gallery option's save path: copies, compressions,
// slow-motion compositions, refused folders and the export-session path.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/AssetTrack.h"
#include "platform/avfoundation/Composition.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Url.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "runtime/core/PTPathUtil.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

// One export's answer: a success fills only `path`, a failure fills `message` and perhaps `error`,
// and a default-built value (empty path and message) stands for no answer at all.
struct Outcome {
  std::optional<std::string> path;
  std::string message;
  std::optional<ns::Error> error;
};

// Fixture that seeds the simulated photo library, authorizes access and builds a fresh manager
// with a default option; the destructor frees the manager again, so each test starts from its own
// seed and manager.
struct Exports {
  std::shared_ptr<QNKVImageManager> manager;

  Exports() {
    auto seed = omvi::testing::sandbox() / "seed";
    omvi::testing::photos::writeSeed(seed);
    ph::LibraryStore::shared().seed(seed);
    ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
    // Freeing before `manager()` makes sure the test gets a new manager rather than one left over
    // from an earlier test.
    QNKVImageManager::deallocManager();
    manager = QNKVImageManager::manager();
    manager->option = PGGalleryOption::optionWithJSON(Json::object(), cg::Rect{});
  }
  ~Exports() { QNKVImageManager::deallocManager(); }

  // Linear scan comparing each fetched asset's "filename" value; returns null when nothing
  // matches, so callers that chain `->record()` need the name to be in the seed.
  static std::shared_ptr<ph::Asset> asset(const std::string& name) {
    for (const auto& a : ph::Asset::fetchAssetsWithOptions()) {
      if (a->valueForKey("filename") == name) return a;
    }
    return nullptr;
  }

  // Replaces the whole option, so keys left out go back to their defaults; e.g.
  // `setOption(Json::object())` before the cloud case drops the refused folder set by the last
  // failure row.
  void setOption(const Json& json) {
    manager->option = PGGalleryOption::optionWithJSON(json, cg::Rect{});
  }

  // Runs an export and waits for its one answer.
  template <class Start>
  Outcome run(Start&& start) {
    // Kept behind a shared_ptr that both callbacks capture, so a callback arriving after `run`
    // returns still writes to live memory.
    struct Shared {
      std::mutex mutex;
      std::optional<Outcome> outcome;
      // Atomic so the pump predicate can poll it without taking the mutex.
      std::atomic<int> answers{0};
    };
    auto shared = std::make_shared<Shared>();
    // Each callback overwrites `outcome`, so a second answer would replace the first; the count
    // check below is what catches that.
    start(
        [shared](const std::string& path) {
          std::lock_guard lock(shared->mutex);
          shared->outcome = Outcome{path, "", std::nullopt};
          ++shared->answers;
        },
        [shared](const std::string& message, const std::optional<ns::Error>& error) {
          std::lock_guard lock(shared->mutex);
          shared->outcome = Outcome{std::nullopt, message, error};
          ++shared->answers;
        });
    bool done =
        dispatch::MainLoopDriver::pumpUntil([&] { return shared->answers.load() > 0; },
                                            std::chrono::seconds(60), std::chrono::seconds(120));
    EXPECT_TRUE(done);
    // Nothing more comes.
    dispatch::MainLoopDriver::pumpUntil([] { return false; }, std::chrono::seconds(1),
                                        std::chrono::seconds(1));
    EXPECT_EQ(shared->answers.load(), 1);
    std::lock_guard lock(shared->mutex);
    // When nothing answered, `value_or` returns an empty Outcome, so callers fail on
    // `ASSERT_TRUE(path)` instead of reading an empty optional.
    return shared->outcome.value_or(Outcome{});
  }

  Outcome exportAsset(const std::string& name) {
    auto item = asset(name);
    // Only reported: a missing asset is still passed on as null, and the export's own answer is
    // then checked.
    EXPECT_TRUE(item) << name;
    return run([&](auto success, auto failure) {
      manager->getVideoOutputPathWithAsset(item, success, failure);
    });
  }
};

fs::path galleryFolder() {
  // Dereferences the resolved path directly, so `_doc/` must resolve in the sandbox.
  return fs::path(*PTPathUtil::absolutePath("_doc/gallery_temp/", nullptr));
}

// Reads the whole file in binary mode; a missing file gives an empty string.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Natural size of the first video track, or an empty size when the file has no video track.
cg::Size videoSize(const fs::path& path) {
  auto asset = av::Asset::assetWithPath(path);
  auto tracks = asset->tracksWithMediaType(av::kMediaTypeVideo);
  if (tracks.empty()) return {};
  return tracks.front()->naturalSize();
}

// Collects temp-folder names ending in "video.mp4" with at least one character before it; an
// unreadable folder leaves the set empty through the error code.
std::set<std::string> temporaryVideos() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ns::temporaryDirectory(), ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 9 && name.substr(name.size() - 9) == "video.mp4") names.insert(name);
  }
  return names;
}

TEST(QNKVVideoExportTest, CopiesTakeFreeNamesAndCompressionsHalveTheSize) {
  Exports exports;
  // The library's own file for the clip, used as the reference bytes for the copy.
  auto library = ph::LibraryStore::shared().pathOf(Exports::asset("d_clip.mp4")->record());

  auto first = exports.exportAsset("d_clip.mp4");
  ASSERT_TRUE(first.path) << first.message;
  // Copies answer with a file URL string, while the compressed export further down answers with a
  // plain path.
  EXPECT_EQ(*first.path,
            ns::Url::fileUrlWithPath(galleryFolder() / "d_clip_origin.mp4").absoluteString());
  EXPECT_EQ(exports.manager->filename(), "d_clip.mp4");
  EXPECT_EQ(fileText(galleryFolder() / "d_clip_origin.mp4"), fileText(library))
      << "a copy keeps the bytes";

  // The same video again: a free name, the first file untouched.
  auto second = exports.exportAsset("d_clip.mp4");
  ASSERT_TRUE(second.path) << second.message;
  EXPECT_EQ(*second.path,
            ns::Url::fileUrlWithPath(galleryFolder() / "d_clip_origin(1).mp4").absoluteString());

  // With `videoCompress` on, the file takes the "_compressMedium" name and comes out at 32x24,
  // half the 64x48 that the uncompressed export-session case keeps.
  exports.setOption({{"videoCompress", true}});
  auto compressed = exports.exportAsset("d_clip.mp4");
  ASSERT_TRUE(compressed.path) << compressed.message;
  EXPECT_EQ(*compressed.path, (galleryFolder() / "d_clip_compressMedium.mp4").string())
      << "the compressor's path, no URL";
  cg::Size size = videoSize(*compressed.path);
  EXPECT_EQ(size.width, 32);
  EXPECT_EQ(size.height, 24);
}

TEST(QNKVVideoExportTest, SlowMotionGoesThroughAnIntermediateFileThatStays) {
  Exports exports;
  // Snapshot of the temp videos, so that the difference after the export counts only the
  // intermediate file.
  auto before = temporaryVideos();
  auto outcome = exports.exportAsset("e_slomo.mp4");
  ASSERT_TRUE(outcome.path) << outcome.message;
  EXPECT_EQ(*outcome.path,
            ns::Url::fileUrlWithPath(galleryFolder() / "e_slomo_origin.mp4").absoluteString());
  cg::Size size = videoSize(galleryFolder() / "e_slomo_origin.mp4");
  EXPECT_EQ(size.width, 32);
  EXPECT_EQ(size.height, 24);
  auto after = temporaryVideos();
  EXPECT_EQ(after.size(), before.size() + 1) << "the intermediate file is not deleted";

  // A composition itself has no file to copy or compress.
  auto composition = av::Composition::compositionWithAsset(av::Asset::assetWithPath(
      ph::LibraryStore::shared().pathOf(Exports::asset("e_slomo.mp4")->record())));
  auto direct = exports.run([&](auto success, auto failure) {
    exports.manager->qnExportAssetVideo(composition, success, failure);
  });
  EXPECT_FALSE(direct.path);
  EXPECT_EQ(direct.message, "Video export failed");
  EXPECT_FALSE(direct.error);
}

TEST(QNKVVideoExportTest, FailuresAnswerOnceWithTheirMessages) {
  Exports exports;
  // One failure row: which asset, which option, the expected message and the expected error code,
  // where nullopt means no error object at all.
  struct Case {
    const char* name;
    Json option;
    const char* message;
    std::optional<long> code;
  };
  const Case cases[] = {
      // Not a video: no AV asset, the "unknown format" error.
      {"b_square.png", Json::object(), "Video export failed", -100},
      // Folders the page may not write to.
      {"d_clip.mp4", {{"filename", "_www/out/"}}, "Video export failed", std::nullopt},
      {"d_clip.mp4", {{"filename", "/etc/"}}, "Video export failed", std::nullopt},
      {"d_clip.mp4", {{"filename", "_doc/../../x/"}}, "Video export failed", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option.dump());
    exports.setOption(c.option);
    auto outcome = exports.exportAsset(c.name);
    EXPECT_FALSE(outcome.path);
    EXPECT_EQ(outcome.message, c.message);
    // Stops the loop on a mismatch, because the checks below dereference `error` when a code is
    // expected.
    ASSERT_EQ(outcome.error.has_value(), c.code.has_value());
    if (c.code) {
      EXPECT_EQ(outcome.error->domain, "gallery");
      EXPECT_EQ(outcome.error->code, *c.code);
      EXPECT_EQ(outcome.error->userInfo().value("reason", ""), "unknown format");
    }
  }
  // The refused "_www/out/" row must not have created the folder.
  EXPECT_FALSE(fs::exists(fs::path(*PTPathUtil::absolutePath("_www/", nullptr)) / "out"));

  // A video whose iCloud download fails.
  exports.setOption(Json::object());
  // Marks the clip as a cloud item whose download fails, so the export fails before any file is
  // written.
  ph::LibrarySimulation::shared().setCloudItem(Exports::asset("d_clip.mp4")->localIdentifier(),
                                               ph::LibrarySimulation::CloudItem{1, true});
  auto cloud = exports.exportAsset("d_clip.mp4");
  EXPECT_FALSE(cloud.path);
  ASSERT_TRUE(cloud.error);
  EXPECT_EQ(cloud.error->code, -100);
  // The download's own error sits nested under "NSUnderlyingError" in the gallery error's user
  // info.
  EXPECT_EQ(cloud.error->userInfo().value("NSUnderlyingError", Json()),
            (Json{{"domain", "CloudPhotoLibraryErrorDomain"}, {"code", 1005}}))
      << "the download's failure below it";
}

TEST(QNKVVideoExportTest, ExportSessionsWriteCompressedFiles) {
  Exports exports;
  auto file = av::Asset::assetWithPath(
      ph::LibraryStore::shared().pathOf(Exports::asset("d_clip.mp4")->record()));
  // Export names derive from this filename: "d_clip" plus "_compressed".
  exports.manager->setFilename("d_clip.mp4");
  struct Case {
    bool compress;
    const char* name;
    double width, height;
  };
  // Both rows share one base name, so the second takes "(1)" because the first file is still
  // there; without compression the 640x480 preset keeps the clip at 64x48, and with it the size
  // halves to 32x24.
  for (const auto& c : {Case{false, "d_clip_compressed.mp4", 64, 48},
                        Case{true, "d_clip_compressed(1).mp4", 32, 24}}) {
    SCOPED_TRACE(c.name);
    exports.setOption({{"videoCompress", c.compress}});
    auto outcome = exports.run([&](auto success, auto failure) {
      exports.manager->startExportVideoWithVideoSource(file, av::kAssetExportPreset640x480, success,
                                                       failure);
    });
    ASSERT_TRUE(outcome.path) << outcome.message;
    // The export-session path answers with a plain path, not a URL.
    EXPECT_EQ(*outcome.path, (galleryFolder() / c.name).string());
    cg::Size size = videoSize(*outcome.path);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }

  // A composition source is refused with its own message instead of being exported.
  auto composition = av::Composition::compositionWithAsset(file);
  auto refused = exports.run([&](auto success, auto failure) {
    exports.manager->startExportVideoWithVideoSource(composition, av::kAssetExportPreset640x480,
                                                     success, failure);
  });
  EXPECT_FALSE(refused.path);
  EXPECT_EQ(refused.message, "This video type does not currently support export");
}

}  // namespace
