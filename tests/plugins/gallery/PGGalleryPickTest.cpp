// The gallery's pick in-process: the picker it presents, the hand-over driven through the
// picker's delegate calls with library items, the export chain's files, and the permission flow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picker/PGGalleryOption.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerController.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetTrack.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/ImageSource.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/uikit/AlertAction.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"
#include "plugins/gallery/PGGallery.h"
#include "plugins/gallery/Registration.h"
#include "testing/PluginHarness.h"
#include "tests/platform/graphics/CodecFixtures.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;
using Harness = omvi::testing::PluginHarness;

// Reads the whole file as raw bytes, so tests can compare an exported file with its library
// original byte for byte. A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Fixture built once per test. It seeds a sandbox library, sets photo access to authorised and
// gets the gallery plug-in from its harness. Library and simulation state live in shared
// singletons. A test that wants another status must set it after constructing `Pick`, because the
// constructor sets it back to authorised.
struct Pick {
  Harness harness;
  std::shared_ptr<PGGallery> gallery;
  fs::path seed = omvi::testing::sandbox() / "seed";

  // Classes are registered before the harness is asked for the "Gallery" plug-in, so that the
  // lookup can find it.
  Pick() {
    plugins::gallery::registerClasses();
    // A 4032×3024 JPEG. The compressed pick expects it back at 1440×1080: both sides divided by
    // 2.8, which keeps the 4:3 ratio.
    photos::write(seed / "big.jpg", photos::jpeg(4032, 3024, 1, "2022:03:04 05:06:07"));
    // A 300×200 PNG. A compressed pick returns it as a JPEG at the same 300×200.
    photos::write(seed / "tall.png", photos::png(300, 200));
    // A small GIF. Exports are expected to keep its bytes unchanged rather than re-encode it.
    photos::write(seed / "anim.gif", photos::gif(16, 12, 3));
    // A 64×48 HEIC. Both compressed and full-size picks expect a 64×48 JPEG back.
    photos::write(seed / "shot.heic",
                  graphics_test::encodeHeic(*photos::solid(64, 48, 0xFF8040C0)));
    // A 64×48 clip. Compressing it with `videoCompress` is expected to give a video track 32 wide.
    omvi::testing::media::writeVideo(seed / "clip.mp4", photos::clip(64, 48, 25, 25));
    // Two items of one second and one name.
    photos::write(seed / "A" / "same.jpg", photos::jpeg(20, 20, 1, "2021:01:01 00:00:00"));
    photos::write(seed / "B" / "same.jpg",
                  photos::jpeg(30, 30, 1, "2021:01:01 00:00:00", 0xFFCC3333));
    // Seeds the shared store from the sandbox folder; `Pick::asset` later finds these items by
    // file name.
    ph::LibraryStore::shared().seed(seed);
    ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
    // Legacy assets-library status. `CancelOverMaximumAndFrameClose` later sets it to 2 to make a
    // cancel answer 8.
    ph::LibrarySimulation::shared().setAssetsLibraryStatus(3);
    // The gallery instance whose picker and delegate methods the tests drive directly.
    gallery = harness.plugin<PGGallery>("Gallery");
  }

  // Scans every fetched asset for a file-name match and returns the `nth` match (zero-based) in
  // fetch order. `nth` is decremented only on a name match, because `&&` short-circuits. For
  // example, asset("same.jpg", 1) skips the first match (1 becomes 0) and returns the second. It
  // gives nullptr when there are fewer matches.
  static std::shared_ptr<ph::Asset> asset(const std::string& name, int nth = 0) {
    for (const auto& a : ph::Asset::fetchAssetsWithOptions()) {
      if (a->valueForKey("filename") == name && nth-- == 0) return a;
    }
    return nullptr;
  }

  // Opens the picker with these options; false when it did not come.
  bool open(const std::string& cb, const Json& options) {
    // An earlier picker leaves first.
    harness.pumpUntil(
        [&] { return harness.hostController()->presentedViewController() == nullptr; },
        std::chrono::seconds(3));
    // The third argument is the callback id for over-maximum notices;
    // `CancelOverMaximumAndFrameClose` reads them under "max".
    harness.exec("Gallery", "pick", {cb, options, "max"});
    // Waits up to two seconds for the gallery's picker to be presented. It stays false when
    // permission keeps the picker from opening.
    return harness.pumpUntil(
        [&] {
          auto picker = gallery->pickerController();
          return picker && picker->presentingViewController() != nullptr;
        },
        std::chrono::seconds(2));
  }

  // Stands in for the user tapping Done. It builds assets and placeholder 4×4 images side by side,
  // one pair per name; a name not in the library adds nullptr. `full` selects the full-size export
  // over the compressed one. The outputs follow the library item, not these images: big.jpg comes
  // back at 1440×1080, not 4×4.
  std::optional<omvi::testing::CallbackAnswer> handOver(const std::string& cb,
                                                        const std::vector<std::string>& names,
                                                        bool full) {
    PGGallery::Assets assets;
    PGGallery::Images images;
    for (const auto& name : names) {
      assets.push_back(asset(name));
      images.push_back(ui::Image::imageWithCGImage(photos::solid(4, 4, 0xFF000000)));
    }
    // Calls the picker's delegate method directly, with the picker the gallery currently holds.
    gallery->imagePickerController_didFinishPickingPhotos_infos(gallery->pickerController(), images,
                                                                assets, full, {});
    // Allows up to two minutes, since full-size and video exports run through the whole export
    // chain.
    return harness.waitForAnswer(cb, std::chrono::seconds(120));
  }

  static fs::path fileOf(const Json& url) {
    auto parsed = ns::Url::urlWithString(url.get<std::string>());
    return parsed ? fs::path(parsed->path()) : fs::path();
  }
};

// Returns the first decoded frame, or nullptr when the file cannot be read. A wrong container
// format is reported but does not stop the test, so the size checks still run.
cg::ImageRef decodeAs(const fs::path& file, cg::ImageFormat format) {
  auto source = cg::ImageSource::createWithFile(file);
  if (!source) return nullptr;
  EXPECT_EQ(source->format(), format) << file;
  return source->createImageAtIndex(0);
}

// A compressed multi-pick must answer with one file per item, in the order handed over, each
// downscaled or re-encoded as its case says.
TEST(PGGalleryPickTest, CompressedPicksAreDownscaledJpegsInPickedOrder) {
  Pick pick;
  ASSERT_TRUE(pick.open("cb", {{"multiple", true}, {"maximum", 9}, {"filter", "none"}}));
  auto picker = pick.gallery->pickerController();
  // The `maximum` option reaches the picker as its image limit.
  EXPECT_EQ(picker->maxImagesCount(), 9);
  EXPECT_FALSE(picker->autoDismiss);
  EXPECT_TRUE(picker->showSelectedIndex());

  // `false`: the compressed path, not full size.
  auto answer = pick.handOver("cb", {"big.jpg", "tall.png", "anim.gif", "shot.heic"}, false);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status(), 1) << answer->text;
  Json files = answer->message()["files"];
  ASSERT_EQ(files.size(), 4u) << answer->text;
  EXPECT_EQ(answer->message()["multiple"], true);

  struct Case {
    const char* tail;
    cg::ImageFormat format;
    int width, height;
  };
  // Indexed in step with `files`. The tails show the output types: PNG and HEIC become .jpg, while
  // the GIF keeps .gif.
  const Case cases[] = {
      {"-compressed-big.jpg", cg::ImageFormat::JPEG, 1440, 1080},
      {"-compressed-tall.jpg", cg::ImageFormat::JPEG, 300, 200},
      {"-compressed-anim.gif", cg::ImageFormat::GIF, 16, 12},
      {"-compressed-shot.jpg", cg::ImageFormat::JPEG, 64, 48},
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(cases[i].tail);
    std::string url = files[i];
    // `rfind` at position 0 tests for a prefix: every answer must be a file URL.
    ASSERT_EQ(url.rfind("file://", 0), 0u);
    fs::path file = Pick::fileOf(files[i]);
    std::string name = file.filename().string();
    // The name must end with `-compressed-<original stem>.<output extension>`.
    EXPECT_EQ(name.substr(name.size() - std::string(cases[i].tail).size()), cases[i].tail);
    // Exports are written under a `gallery_temp` directory.
    EXPECT_NE(file.string().find("gallery_temp"), std::string::npos);
    auto image = decodeAs(file, cases[i].format);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), cases[i].width);
    EXPECT_EQ(image->height(), cases[i].height);
  }
  // The file name starts with the item's creation time in whole seconds since the epoch, truncated
  // by the cast to `long`, giving names such as `<seconds>-compressed-big.jpg`.
  const std::string stamp = std::to_string(
      static_cast<long>(Pick::asset("big.jpg")->creationDate()->timeIntervalSince1970()));
  EXPECT_EQ(Pick::fileOf(files[0]).filename().string().rfind(stamp + "-compressed-", 0), 0u);
  EXPECT_EQ(bytesOf(Pick::fileOf(files[2])),
            bytesOf(ph::LibraryStore::shared().pathOf(Pick::asset("anim.gif")->record())))
      << "a GIF keeps its bytes";

  // The picker went away after the chain; the plug-in let it go.
  pick.harness.pumpUntil([&] { return picker->presentingViewController() == nullptr; },
                         std::chrono::seconds(2));
  // Once the chain ends, the picker is dismissed and the gallery drops it. No pick stays pending,
  // so a new pick will be taken.
  EXPECT_EQ(picker->presentingViewController(), nullptr);
  EXPECT_EQ(pick.gallery->pickerController(), nullptr);
  EXPECT_FALSE(pick.gallery->hasPendingOperation());
}

// Full size (`full` true) keeps a JPEG's bytes and names it `-origin-`. HEIC is re-encoded to JPEG
// at its own 64×48.
TEST(PGGalleryPickTest, FullSizeKeepsBytesAndHeifBecomesJpegAtItsSize) {
  Pick pick;
  ASSERT_TRUE(pick.open("cb", {{"multiple", true}}));
  auto answer = pick.handOver("cb", {"big.jpg", "shot.heic"}, true);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status(), 1) << answer->text;
  Json files = answer->message()["files"];
  ASSERT_EQ(files.size(), 2u);
  fs::path big = Pick::fileOf(files[0]);
  EXPECT_NE(big.filename().string().find("-origin-big.jpg"), std::string::npos);
  EXPECT_EQ(bytesOf(big),
            bytesOf(ph::LibraryStore::shared().pathOf(Pick::asset("big.jpg")->record())));
  fs::path heic = Pick::fileOf(files[1]);
  EXPECT_NE(heic.filename().string().find("-origin-shot.jpg"), std::string::npos);
  auto image = decodeAs(heic, cg::ImageFormat::JPEG);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 64);
  EXPECT_EQ(image->height(), 48);
}

// A full-size export the disk refuses half way (a file size limit, as a full disk) answers -5 and
// leaves the file an earlier pick of the item made as it was: never a cut one under its name, and
// no work file beside it.
TEST(PGGalleryPickTest, AFullSizeExportTheDiskRefusesLeavesTheEarlierFileWhole) {
  // A first full-size pick writes the file that the refused second pick must leave untouched.
  Pick pick;
  ASSERT_TRUE(pick.open("cb1", {{"multiple", true}}));
  auto answer = pick.handOver("cb1", {"big.jpg"}, true);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status(), 1) << answer->text;
  const fs::path file = Pick::fileOf(answer->message()["files"][0]);
  const auto earlier = bytesOf(file);
  // 64 << 10 is 65536 bytes. The earlier file is larger than this, so it is well over the 16 KiB
  // limit applied next and the second write must fail part way.
  ASSERT_GT(earlier.size(), 64u << 10);

  ASSERT_TRUE(pick.open("cb2", {{"multiple", true}}));
  {
    // The braces limit the size limit's lifetime to this one hand-over; the byte and directory
    // checks after them run outside it.
    omvi::testing::FileSizeLimit limit(16 << 10);
    answer = pick.handOver("cb2", {"big.jpg"}, true);
  }
  ASSERT_TRUE(answer);
  // Status 2 carrying -5 is the export failure. A status of 1 would mean files were delivered.
  EXPECT_EQ(answer->status(), 2) << answer->text;
  EXPECT_EQ(answer->message(), -5) << answer->text;
  // The same item exports to the same name, so this compares the earlier file with whatever now
  // sits under that name.
  EXPECT_EQ(bytesOf(file), earlier);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  // Exactly one entry may remain in the directory: the earlier file, with no work file left beside
  // it.
  EXPECT_EQ(names, std::vector<std::string>{file.filename().string()});
}

// An item whose export fails is dropped from a multi-pick. A pick with nothing left answers -5,
// and an empty hand-over answers -4.
TEST(PGGalleryPickTest, FailedItemsAreLeftOutAndEmptyPicksAnswerTheirCodes) {
  Pick pick;
  auto& simulation = ph::LibrarySimulation::shared();
  // Sets a simulated cloud entry for tall.png; with it in place, that item's export fails in these
  // cases.
  simulation.setCloudItem(Pick::asset("tall.png")->localIdentifier(),
                          ph::LibrarySimulation::CloudItem{1, true});
  ASSERT_TRUE(pick.open("cb1", {{"multiple", true}}));
  auto answer = pick.handOver("cb1", {"big.jpg", "tall.png", "anim.gif"}, false);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status(), 1);
  ASSERT_EQ(answer->message()["files"].size(), 2u);
  // The failed middle item leaves no gap: anim.gif moves up to index 1.
  EXPECT_NE(answer->message()["files"][1].get<std::string>().find("anim.gif"), std::string::npos);

  ASSERT_TRUE(pick.open("cb2", {{"multiple", true}}));
  answer = pick.handOver("cb2", {"tall.png"}, false);
  ASSERT_TRUE(answer);
  // With the only item failed, the pick answers as an error rather than with an empty file list.
  EXPECT_EQ(answer->status(), 2);
  EXPECT_EQ(answer->message(), -5) << answer->text;

  // Nothing handed over: -4, and the picker closes.
  ASSERT_TRUE(pick.open("cb3", {{"multiple", true}}));
  auto picker = pick.gallery->pickerController();
  // An empty hand-over still ends the pick and closes the picker, as the checks below wait for.
  answer = pick.handOver("cb3", {}, false);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 2);
  EXPECT_EQ(answer->message(), -4);
  pick.harness.pumpUntil([&] { return picker->presentingViewController() == nullptr; },
                         std::chrono::seconds(2));
  EXPECT_EQ(picker->presentingViewController(), nullptr);
  EXPECT_EQ(pick.gallery->pickerController(), nullptr);
}

// Two items with the same name and timestamp must not overwrite each other's exports. The images
// are nullptr because a full-size export reads the library item.
TEST(PGGalleryPickTest, SameSecondSameNameItemsGetTheirOwnFiles) {
  Pick pick;
  ASSERT_TRUE(pick.open("cb", {{"multiple", true}}));
  PGGallery::Assets assets{Pick::asset("same.jpg", 0), Pick::asset("same.jpg", 1)};
  ASSERT_TRUE(assets[0] && assets[1]);
  pick.gallery->imagePickerController_didFinishPickingPhotos_infos(
      pick.gallery->pickerController(), {nullptr, nullptr}, assets, true, {});
  auto answer = pick.harness.waitForAnswer("cb", std::chrono::seconds(60));
  ASSERT_TRUE(answer);
  Json files = answer->message()["files"];
  ASSERT_EQ(files.size(), 2u) << answer->text;
  EXPECT_NE(files[0], files[1]);
  EXPECT_EQ(bytesOf(Pick::fileOf(files[0])),
            bytesOf(ph::LibraryStore::shared().pathOf(assets[0]->record())));
  EXPECT_EQ(bytesOf(Pick::fileOf(files[1])),
            bytesOf(ph::LibraryStore::shared().pathOf(assets[1]->record())));

  // The same item picked again may reuse its file.
  ASSERT_TRUE(pick.open("again", {{"multiple", true}}));
  pick.gallery->imagePickerController_didFinishPickingPhotos_infos(
      pick.gallery->pickerController(), {nullptr}, {assets[0]}, true, {});
  answer = pick.harness.waitForAnswer("again", std::chrono::seconds(60));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->message()["files"][0], files[0]);
}

// Without compression, videos are copied unchanged as `<stem>_origin.mp4`. `videoCompress`
// re-encodes them to `<stem>_compressMedium.mp4` at half width (64 to 32). A failed download asks
// Retry or Cancel.
TEST(PGGalleryPickTest, VideosAreCopiedOrCompressedAndAFailedOneAsksToRetry) {
  Pick pick;
  ASSERT_TRUE(pick.open("copy", {{"multiple", true}, {"filter", "video"}}));
  auto answer = pick.handOver("copy", {"clip.mp4"}, false);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status(), 1) << answer->text;
  fs::path copied = Pick::fileOf(answer->message()["files"][0]);
  EXPECT_EQ(copied.filename(), "clip_origin.mp4");
  EXPECT_EQ(bytesOf(copied),
            bytesOf(ph::LibraryStore::shared().pathOf(Pick::asset("clip.mp4")->record())));

  ASSERT_TRUE(pick.open("small", {{"multiple", true}, {"videoCompress", true}}));
  answer = pick.handOver("small", {"clip.mp4"}, false);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status(), 1) << answer->text;
  fs::path small = Pick::fileOf(answer->message()["files"][0]);
  EXPECT_EQ(small.filename(), "clip_compressMedium.mp4");
  auto tracks = av::Asset::assetWithPath(small)->tracksWithMediaType(av::kMediaTypeVideo);
  ASSERT_FALSE(tracks.empty());
  EXPECT_EQ(tracks[0]->naturalSize().width, 32);

  // A download that fails: Retry repeats the export, Cancel leaves the item out.
  auto clipId = Pick::asset("clip.mp4")->localIdentifier();
  auto& simulation = ph::LibrarySimulation::shared();
  for (bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "retry" : "cancel");
    // Makes the clip's download fail, so the export chain stops on the prompt.
    simulation.setCloudItem(clipId, ph::LibrarySimulation::CloudItem{1, true});
    std::string cb = retry ? "retry" : "cancel";
    ASSERT_TRUE(pick.open(cb, {{"multiple", true}}));
    // The clip comes with a GIF. Cancel drops only the clip, leaving one file; Retry yields both.
    PGGallery::Assets assets{Pick::asset("clip.mp4"), Pick::asset("anim.gif")};
    pick.gallery->imagePickerController_didFinishPickingPhotos_infos(
        pick.gallery->pickerController(), {nullptr, nullptr}, assets, false, {});
    auto window = ui::Application::sharedApplication()->keyWindow();
    std::shared_ptr<ui::AlertController> prompt;
    ASSERT_TRUE(pick.harness.pumpUntil(
        [&] {
          // The top presenter of the key window, cast to an alert; null whenever something else is
          // on top.
          prompt = std::dynamic_pointer_cast<ui::AlertController>(ui::topPresenterOf(window));
          return prompt && prompt->actionWithTitle("Retry");
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(prompt->title(), "download failed");
    // The failure is cleared before Retry is chosen, so the repeated export can succeed.
    simulation.setCloudItem(clipId, std::nullopt);
    prompt->chooseAction(prompt->actionWithTitle(retry ? "Retry" : "Cancel"));
    answer = pick.harness.waitForAnswer(cb, std::chrono::seconds(60));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status(), 1) << answer->text;
    EXPECT_EQ(answer->message()["files"].size(), retry ? 2u : 1u) << answer->text;
  }
}

// Paths from an earlier answer passed as `selected` preselect their items, given either as file
// URLs or as plain paths. A path that matches no export is skipped.
TEST(PGGalleryPickTest, EarlierFilesPreselectTheirItems) {
  Pick pick;
  ASSERT_TRUE(pick.open("first", {{"multiple", true}}));
  auto answer = pick.handOver("first", {"big.jpg", "anim.gif"}, false);
  ASSERT_TRUE(answer);
  Json files = answer->message()["files"];
  ASSERT_EQ(files.size(), 2u);

  std::string plainPath = Pick::fileOf(files[1]).string();
  ASSERT_TRUE(pick.open("second", {{"multiple", true},
                                   {"selected", {files[0], plainPath, "file:///nowhere/x.jpg"}}}));
  auto picker = pick.gallery->pickerController();
  ASSERT_EQ(picker->selectedModels.size(), 2u);
  EXPECT_EQ(picker->selectedAssetIds,
            (std::vector<std::string>{Pick::asset("big.jpg")->localIdentifier(),
                                      Pick::asset("anim.gif")->localIdentifier()}));
  EXPECT_TRUE(picker->selectedModels[0]->isSelected);
}

// Each over-maximum notice goes to the "max" callback and keeps it, while the pick goes on. The
// album page's Cancel answers -2, or 8 under a denied legacy status. Closing the frame dismisses
// the picker without answering.
TEST(PGGalleryPickTest, CancelOverMaximumAndFrameClose) {
  Pick pick;
  ASSERT_TRUE(pick.open("cb1", {{"multiple", true}, {"maximum", 2}}));
  auto picker = pick.gallery->pickerController();
  pick.gallery->kv_imagePickerControllerPickOverMaxCount(picker);
  pick.gallery->kv_imagePickerControllerPickOverMaxCount(picker);
  // Delivers the queued notices so that `answers` can see them.
  pick.harness.drain();
  auto notices = pick.harness.answers("max");
  ASSERT_EQ(notices.size(), 2u);
  for (const auto& notice : notices) {
    // A notice carries 0 and keeps its callback, so the page can receive further notices during
    // the same pick.
    EXPECT_EQ(notice.message(), 0);
    EXPECT_TRUE(notice.keepCallback());
  }
  EXPECT_TRUE(pick.gallery->hasPendingOperation()) << "the pick goes on";

  // The album page's Cancel.
  picker->cancelButtonClick();
  auto answer = pick.harness.waitForAnswer("cb1", std::chrono::seconds(5));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->message()["code"], -2);
  EXPECT_EQ(pick.gallery->pickerController(), nullptr);

  // 2 makes the cancel below answer 8 instead of -2.
  ph::LibrarySimulation::shared().setAssetsLibraryStatus(2);
  ASSERT_TRUE(pick.open("cb2", Json::object()));
  pick.gallery->pickerController()->cancelButtonClick();
  answer = pick.harness.waitForAnswer("cb2", std::chrono::seconds(5));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->message()["code"], 8) << "cancel under a denied legacy status";

  ASSERT_TRUE(pick.open("cb3", Json::object()));
  picker = pick.gallery->pickerController();
  // Frame close while the picker is up: the picker goes, and `cb3` must still be unanswered after
  // the two-second wait below.
  pick.gallery->onAppFrameWillClose(pick.harness.page());
  pick.harness.pumpUntil([&] { return picker->presentingViewController() == nullptr; },
                         std::chrono::seconds(2));
  EXPECT_EQ(picker->presentingViewController(), nullptr);
  EXPECT_EQ(pick.gallery->pickerController(), nullptr);
  // A predicate that is never true just runs the loop for the full time, letting any late answer
  // arrive.
  pick.harness.pumpUntil([] { return false; }, std::chrono::seconds(2));
  EXPECT_TRUE(pick.harness.answers("cb3").empty());
}

TEST(PGGalleryPickTest, PermissionAnswersAlertsAndPicker) {
  struct Case {
    const char* name;
    const char* version;
    ph::AuthorizationStatus status;
    std::optional<ph::AuthorizationStatus> answer;
    bool alert;
    std::optional<long> code;  // the first answer; none when the picker opens
    bool picker;
    std::vector<std::string> actions;
  };
  using S = ph::AuthorizationStatus;
  // Each case sets a starting status, plus the simulated user's reply when asked, and whether
  // `permissionAlert` is on. It checks the first answer code, whether the picker shows, and the
  // alert's action titles. An empty action list means no alert was shown.
  const Case cases[] = {
      {"authorised", "15.0", S::Authorized, {}, false, {}, true, {}},
      {"denied", "15.0", S::Denied, {}, false, 8, false, {}},
      {"denied, alert", "15.0", S::Denied, {}, true, 8, false, {"Go to system settings", "Cancel"}},
      {"restricted", "15.0", S::Restricted, {}, true, 8, false, {}},
      {"limited", "15.0", S::Limited, {}, false, {}, true, {}},
      {"limited, alert",
       "15.0",
       S::Limited,
       {},
       true,
       {},
       false,
       {"Go to system settings", "Limit Alert Tips", "Cancel"}},
      {"limited on iOS 13", "13.0", S::Limited, {}, true, {}, true, {}},
      {"asked, yes", "15.0", S::NotDetermined, S::Authorized, false, {}, true, {}},
      {"asked, limited", "15.0", S::NotDetermined, S::Limited, false, {}, true, {}},
      {"asked, no", "15.0", S::NotDetermined, S::Denied, true, 8, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case resets status to authorised. The profile and status below must
    // therefore be set after it.
    Pick pick;
    auto profile = ui::Device::currentDevice()->profile();
    profile.systemVersion = c.version;
    ui::Device::currentDevice()->setProfile(profile);
    auto& simulation = ph::LibrarySimulation::shared();
    simulation.setStatus(c.status);
    if (c.answer) simulation.setAnswer(*c.answer);
    pick.harness.exec("Gallery", "pick", {"cb", {{"permissionAlert", c.alert}}});
    // Runs the loop for three seconds, enough for the question, the alert or the picker to settle.
    pick.harness.pumpUntil([] { return false; }, std::chrono::seconds(3));
    auto answers = pick.harness.answers("cb");
    if (c.code) {
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0].message()["code"], *c.code);
    } else {
      EXPECT_TRUE(answers.empty());
    }
    auto picker = pick.gallery->pickerController();
    EXPECT_EQ(picker && picker->presentingViewController() != nullptr, c.picker);
    auto shown = std::dynamic_pointer_cast<ui::AlertController>(
        ui::topPresenterOf(ui::Application::sharedApplication()->keyWindow()));
    std::vector<std::string> actions;
    if (shown) {
      for (const auto& action : shown->actions()) actions.push_back(action->title().value_or(""));
    }
    // "restricted", "limited on iOS 13" and "asked, no" all turn the alert on, yet expect no alert
    // at all.
    EXPECT_EQ(actions, c.actions);
    if (!shown) continue;
    // For limited access, "Limit Alert Tips" goes on to open the picker; for any other case, the
    // settings action opens the system settings URL.
    if (c.status == S::Limited) {
      shown->chooseAction(shown->actionWithTitle("Limit Alert Tips"));
      ASSERT_TRUE(pick.harness.pumpUntil(
          [&] {
            auto p = pick.gallery->pickerController();
            return p && p->presentingViewController() != nullptr;
          },
          std::chrono::seconds(3)));
    } else {
      shown->chooseAction(shown->actionWithTitle("Go to system settings"));
      auto application = ui::Application::sharedApplication();
      ASSERT_TRUE(pick.harness.pumpUntil([&] { return !application->openedURLs().empty(); },
                                         std::chrono::seconds(3)));
      auto opened = application->openedURLs();
      EXPECT_EQ(opened.back(), ui::kApplicationOpenSettingsURLString);
    }
  }
}

// Four picks in quick succession. Each is handed items as soon as a picker appears, or after 300
// ms. The frame then closes mid-export. Afterwards no callback may be answered twice, and no
// picker or pending pick may remain.
TEST(PGGalleryPickTest, QuickRepeatedPicksAndACloseMidChainStaySound) {
  Pick pick;
  std::vector<std::string> callbacks;
  for (int i = 0; i < 4; ++i) {
    std::string cb = "quick" + std::to_string(i);
    callbacks.push_back(cb);
    pick.harness.exec("Gallery", "pick", {cb, {{"multiple", true}}, "max"});
    pick.harness.pumpUntil([&] { return pick.gallery->pickerController() != nullptr; },
                           std::chrono::milliseconds(300));
    PGGallery::Assets assets{Pick::asset("big.jpg"), Pick::asset("anim.gif"),
                             Pick::asset("clip.mp4")};
    pick.gallery->imagePickerController_didFinishPickingPhotos_infos(
        pick.gallery->pickerController(), {nullptr, nullptr, nullptr}, assets, false, {});
  }
  // The page closes while exports still run.
  pick.gallery->onAppFrameWillClose(pick.harness.page());
  // Up to 30 seconds for all the exports started above to finish or be dropped.
  pick.harness.pumpUntil([] { return false; }, std::chrono::seconds(30));
  for (const auto& cb : callbacks) {
    EXPECT_LE(pick.harness.answers(cb).size(), 1u) << cb;
  }
  EXPECT_EQ(pick.gallery->pickerController(), nullptr);
  EXPECT_FALSE(pick.gallery->hasPendingOperation());
}

// A single pick with `crop` sets the image limit to 1 and turns GIFs off. It answers through the
// manager's crop callbacks: cancel returns to the picker silently, success gives a JPEG at the
// crop size (saved to the album when asked), and failure gives -5.
TEST(PGGalleryPickTest, CropToSizeAnswersThroughTheManagersBlocks) {
  Pick pick;
  ASSERT_TRUE(pick.open("crop", {{"multiple", false},
                                 {"crop",
                                  {{"width", 300},
                                   {"height", 200},
                                   {"quality", 80},
                                   {"resize", true},
                                   {"saveToAlbum", true}}}}));
  auto picker = pick.gallery->pickerController();
  EXPECT_EQ(picker->maxImagesCount(), 1);
  EXPECT_FALSE(picker->allowPickingGif);
  auto manager = QNKVImageManager::manager();
  ASSERT_TRUE(manager->cropSuccessCallback() && manager->cropFailCallback() &&
              manager->cropCancelCallback());

  // Cancelling the editor goes back to the picker page without an answer.
  auto editor = std::make_shared<ui::ViewController>();
  picker->pushViewController(editor, false);
  // Cancelling the editor must pop it from the picker's stack without answering the page.
  manager->cropCancelCallback()(editor);
  pick.harness.pumpUntil([&] { return picker->topViewController() != editor; },
                         std::chrono::seconds(2));
  EXPECT_NE(picker->topViewController(), editor);
  EXPECT_TRUE(pick.harness.answers("crop").empty());

  const auto before = ph::Asset::fetchAssetsWithOptions().count();
  // A 600×600 result is expected back as a 300×200 JPEG, because `resize` is set.
  manager->cropSuccessCallback()(ui::Image::imageWithCGImage(photos::solid(600, 600, 0xFF20A040)));
  auto answer = pick.harness.waitForAnswer("crop", std::chrono::seconds(10));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status(), 1) << answer->text;
  // The answer still reports `multiple` true, although the pick set it false.
  EXPECT_EQ(answer->message()["multiple"], true);
  ASSERT_EQ(answer->message()["files"].size(), 1u);
  auto image = decodeAs(Pick::fileOf(answer->message()["files"][0]), cg::ImageFormat::JPEG);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 300);
  EXPECT_EQ(image->height(), 200);
  // `saveToAlbum` adds one asset to the library. The save may lag behind the answer, hence the
  // wait.
  ASSERT_TRUE(pick.harness.pumpUntil(
      [&] { return ph::Asset::fetchAssetsWithOptions().count() == before + 1; },
      std::chrono::seconds(5)))
      << "saved to the album as asked";

  ASSERT_TRUE(pick.open("fail", {{"crop", {{"width", 300}, {"height", 200}}}}));
  // The crop failure arrives here as error code -5.
  QNKVImageManager::manager()->cropFailCallback()(ns::Error("editor", 1));
  answer = pick.harness.waitForAnswer("fail", std::chrono::seconds(5));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->message()["code"], -5);
}

// Picker setters clamp values and pass them on to the shared manager.
TEST(PGGalleryPickTest, PickerSettingsClampAndPushTheirSideEffects) {
  Harness harness;
  ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
  // A maximum of 0 becomes 9, and 1 column becomes 2.
  auto picker = QNKVImagePickerController::initWithMaxImagesCount(0, 1, {});
  EXPECT_EQ(picker->maxImagesCount(), 9);
  EXPECT_EQ(picker->columnNumber(), 2);
  picker->setColumnNumber(9);
  EXPECT_EQ(picker->columnNumber(), 6);
  EXPECT_EQ(QNKVImageManager::manager()->columnNumber(), 6);
  struct Clamp {
    long timeout, keptTimeout;
    double preview, keptPreview;
  };
  // Each case lists what is set and what is kept: timeouts are held between 5 and 60, and preview
  // widths between 500 and 800. For example, a timeout of 3 is kept as 5, and a width of 1000 as
  // 800.
  for (const auto& c :
       {Clamp{3, 5, 1000, 800}, Clamp{100, 60, 100, 500}, Clamp{20, 20, 700, 700}}) {
    picker->setTimeout(c.timeout);
    EXPECT_EQ(picker->timeout(), c.keptTimeout);
    picker->setPhotoPreviewMaxWidth(c.preview);
    EXPECT_EQ(picker->photoPreviewMaxWidth(), c.keptPreview);
    EXPECT_EQ(QNKVImageManager::manager()->photoPreviewMaxWidth, c.keptPreview);
  }
  // With more than one image allowed, crop, original photo and GIF are turned off, and the select
  // button cannot be hidden.
  picker->setMaxImagesCount(2);
  picker->allowPickingOriginalPhoto = true;
  picker->allowPickingGif = true;
  picker->setAllowCrop(true);
  EXPECT_FALSE(picker->allowCrop());
  EXPECT_FALSE(picker->allowPickingOriginalPhoto);
  EXPECT_FALSE(picker->allowPickingGif);
  picker->setShowSelectBtn(false);
  EXPECT_TRUE(picker->showSelectBtn());
  // With a maximum of 1, crop is allowed and the select button can be hidden.
  picker->setMaxImagesCount(1);
  picker->setAllowCrop(true);
  EXPECT_TRUE(picker->allowCrop());
  picker->setShowSelectBtn(false);
  EXPECT_FALSE(picker->showSelectBtn());
  // Turning off image picking also turns off taking pictures; turning off video also turns off
  // taking videos.
  picker->setAllowPickingImage(false);
  EXPECT_FALSE(picker->allowTakePicture);
  picker->setAllowPickingVideo(false);
  EXPECT_FALSE(picker->allowTakeVideo);
  EXPECT_EQ(picker->doneBtnTitleStr, "Done") << "no confirm text: the localised title";
  EXPECT_EQ(picker->cancelBtnTitleStr, "Cancel");

  // The HUD hides itself after the time-out.
  picker->setTimeout(5);
  // A timed HUD hides itself once the five-second timeout has passed.
  picker->showProgressHUD();
  EXPECT_TRUE(picker->isProgressHUDShown());
  const auto shownAt = base::Clock::now();
  ASSERT_TRUE(
      harness.pumpUntil([&] { return !picker->isProgressHUDShown(); }, std::chrono::seconds(10)));
  EXPECT_GE(base::Clock::now() - shownAt, std::chrono::seconds(5));
  // `false` shows the HUD without a timeout; it stays up until `hideProgressHUD` is called.
  picker->showProgressHUD(false);
  harness.pumpUntil([] { return false; }, std::chrono::seconds(10));
  EXPECT_TRUE(picker->isProgressHUDShown()) << "an untimed HUD stays";
  picker->hideProgressHUD();
  EXPECT_FALSE(picker->isProgressHUDShown());
}

// While the answer is still undetermined, the picker shows a settings tip and polls until the user
// answers, then removes the tip. Under a settled denial, the tip stays and its button opens
// Settings.
TEST(PGGalleryPickTest, TheTipPollsUntilTheUserAnswers) {
  Harness harness;
  auto& simulation = ph::LibrarySimulation::shared();
  simulation.setStatus(ph::AuthorizationStatus::NotDetermined);
  simulation.setAnswer(ph::AuthorizationStatus::Authorized);
  auto picker = QNKVImagePickerController::initWithMaxImagesCount(9, 4, {});
  ASSERT_TRUE(picker->tipLabel());
  EXPECT_NE(picker->tipLabel()->text().value_or("").find("Settings -> Privacy -> Photos"),
            std::string::npos);
  ASSERT_TRUE(picker->settingBtn());
  EXPECT_EQ(picker->settingBtn()->titleForState(ui::kControlStateNormal), "Setting");
  // The simulated answer is authorised, so the poll removes the tip within five seconds.
  ASSERT_TRUE(harness.pumpUntil([&] { return !picker->tipLabel(); }, std::chrono::seconds(5)));

  simulation.setStatus(ph::AuthorizationStatus::Denied);
  auto refused = QNKVImagePickerController::initWithMaxImagesCount(9, 4, {});
  ASSERT_TRUE(refused->tipLabel());
  harness.pumpUntil([] { return false; }, std::chrono::seconds(2));
  // Denied is already answered, so nothing removes the tip over the two-second wait.
  EXPECT_TRUE(refused->tipLabel()) << "no polling once the user has answered";
  refused->settingBtnClick();
  EXPECT_EQ(ui::Application::sharedApplication()->openedURLs().back(),
            ui::kApplicationOpenSettingsURLString);
}

}  // namespace
