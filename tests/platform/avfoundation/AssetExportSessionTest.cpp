/*
 * Tests `av::AssetExportSession` on clips written by the testing clip helper and inspected with
 * its probe. `sessionFor` builds a session with a preset and an output URL. `runExport` starts the
 * asynchronous export, waits on a promise that the completion handler fulfils, then returns the
 * final status. The cases cover explicit settings, rounding to even sizes and capping the frame
 * rate, preset boxes, display transform against composition, failures that leave nothing behind,
 * and cancellation.
 */
#include "platform/avfoundation/AssetExportSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/VideoComposition.h"
#include "testing/ExportClip.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
using omvi::testing::clip::ClipOptions;

namespace {

// Writes a clip under the sandbox and returns its path; the same name in one test would overwrite
// the file.
fs::path makeClip(const std::string& name, const ClipOptions& options) {
  fs::path path = omvi::testing::sandbox() / name;
  omvi::testing::clip::writeClip(path, options);
  return path;
}

// Runs the export and waits for its completion handler.
av::AssetExportSessionStatus runExport(const std::shared_ptr<av::AssetExportSession>& session) {
  std::promise<void> done;
  session->exportAsynchronouslyWithCompletionHandler([&] { done.set_value(); });
  // The status is read only after the handler has run, so it is final.
  EXPECT_EQ(done.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
  return session->status();
}

std::shared_ptr<av::AssetExportSession> sessionFor(
    const fs::path& source, const fs::path& output,
    const char* preset = av::kAssetExportPresetHighestQuality) {
  auto session =
      av::AssetExportSession::exportSessionWithAsset(av::Asset::assetWithPath(source), preset);
  EXPECT_NE(session, nullptr);
  session->setOutputURL(output);
  return session;
}

TEST(AssetExportSessionTest, ExplicitSettingsGiveSizeFrameRateAndBitRate) {
  fs::path source = makeClip("source.mp4", {320, 240, 60, 180, true, std::nullopt});
  fs::path output = omvi::testing::sandbox() / "out.mp4";
  auto session = sessionFor(source, output);
  // The requested output is 160x120 at 400000 bit/s and 25 fps; the clip's 3 seconds at 25 fps
  // give the 75 frames checked below.
  session->setVideoSettings(av::VideoExportSettings{160, 120, 400000, 25});
  session->setShouldOptimizeForNetworkUse(true);
  ASSERT_EQ(runExport(session), av::AssetExportSessionStatus::Completed)
      << session->error()->localizedDescription();
  EXPECT_FALSE(session->error().has_value());
  EXPECT_FLOAT_EQ(session->progress(), 1);

  auto probe = omvi::testing::clip::probe(output);
  EXPECT_EQ(probe.videoCodec, "h264");
  EXPECT_EQ(probe.width, 160);
  EXPECT_EQ(probe.height, 120);
  EXPECT_NEAR(probe.frameRate, 25, 0.01);
  EXPECT_EQ(probe.videoFrames, 75);
  EXPECT_NEAR(probe.duration, 3.0, 0.1);
  // Allows a 25% margin, so anything from 300000 to 500000 passes.
  EXPECT_NEAR(probe.videoBitRate, 400000, 400000 * 0.25);
  EXPECT_EQ(probe.audioCodec, "aac");
  EXPECT_EQ(probe.sampleRate, 48000);
  EXPECT_EQ(probe.channels, 2);
}

TEST(AssetExportSessionTest, SizesBecomeEvenAndFrameRateStaysWithinTheSources) {
  fs::path source = makeClip("source.mp4", {320, 240, 30, 30, false, std::nullopt});
  fs::path output = omvi::testing::sandbox() / "out.mp4";
  auto session = sessionFor(source, output);
  // Odd sizes round up to even, 161 to 162 and 1 to 2, and the requested 120 fps is capped at the
  // source's 30.
  session->setVideoSettings(av::VideoExportSettings{161, 1, 300000, 120});
  ASSERT_EQ(runExport(session), av::AssetExportSessionStatus::Completed);
  auto probe = omvi::testing::clip::probe(output);
  EXPECT_EQ(probe.width, 162);
  EXPECT_EQ(probe.height, 2);
  EXPECT_NEAR(probe.frameRate, 30, 0.01);
  EXPECT_EQ(probe.videoFrames, 30);
  // The source was written without audio, so the output has no audio codec.
  EXPECT_TRUE(probe.audioCodec.empty());
}

TEST(AssetExportSessionTest, PresetsFitTheirBoxWithoutEnlarging) {
  struct Case {
    const char* preset;
    int sourceWidth, sourceHeight;
    int width, height;
  };
  // LowQuality fits 320x240 into 192x144 and the portrait 240x320 into 144x192; the 960x540 box
  // would enlarge 320x240, so it stays as it is, and HighestQuality keeps 320x180.
  const Case cases[] = {
      {av::kAssetExportPresetLowQuality, 320, 240, 192, 144},
      {av::kAssetExportPresetLowQuality, 240, 320, 144, 192},
      {av::kAssetExportPreset960x540, 320, 240, 320, 240},
      {av::kAssetExportPresetHighestQuality, 320, 180, 320, 180},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    fs::path source = makeClip("source" + std::to_string(n) + ".mp4",
                               {c.sourceWidth, c.sourceHeight, 25, 10, false, std::nullopt});
    // `n` goes up only after the source name has used it, so source and output share an index.
    fs::path output = omvi::testing::sandbox() / ("out" + std::to_string(n++) + ".mov");
    auto session = sessionFor(source, output, c.preset);
    session->setOutputFileType(av::kFileTypeQuickTimeMovie);
    ASSERT_EQ(runExport(session), av::AssetExportSessionStatus::Completed);
    auto probe = omvi::testing::clip::probe(output);
    EXPECT_EQ(probe.width, c.width);
    EXPECT_EQ(probe.height, c.height);
    EXPECT_EQ(probe.videoFrames, 10);
  }
  // The factory returns null for an unknown preset name.
  EXPECT_EQ(av::AssetExportSession::exportSessionWithAsset(
                av::Asset::assetWithPath(omvi::testing::sandbox() / "source0.mp4"), "NoSuchPreset"),
            nullptr);
}

TEST(AssetExportSessionTest, KeepsTheDisplayTransformUnlessACompositionTurnsTheFrames) {
  // The matrix (0,1,-1,0) turns the display by a quarter turn while the stored frames stay
  // 320x240.
  ClipOptions options{320, 240, 25, 10, false, std::array<double, 4>{0, 1, -1, 0}};
  fs::path source = makeClip("portrait.mp4", options);

  fs::path kept = omvi::testing::sandbox() / "kept.mp4";
  auto plain = sessionFor(source, kept);
  plain->setVideoSettings(av::VideoExportSettings{160, 120, 300000, 0});
  ASSERT_EQ(runExport(plain), av::AssetExportSessionStatus::Completed);
  auto keptAsset = av::Asset::assetWithPath(kept);
  auto tracks = keptAsset->tracksWithMediaType(av::kMediaTypeVideo);
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0]->naturalSize(), (cg::Size{160, 120}));
  // Without a composition the frames are stored unturned at 160x120, and the rotation travels as
  // the track's preferred transform.
  EXPECT_EQ(tracks[0]->preferredTransform(), (cg::AffineTransform{0, 1, -1, 0, 0, 0}));

  fs::path turned = omvi::testing::sandbox() / "turned.mp4";
  auto composed = sessionFor(source, turned);
  auto composition = std::make_shared<av::VideoComposition>();
  // The render size swaps width and height and the layer transform turns the pixels, so the output
  // carries no display matrix.
  composition->setRenderSize({120, 160});
  composition->setLayerTransform({0, 1, -1, 0, 0, 0});
  composition->setFrameDuration(av::Time::make(1, 25));
  composed->setVideoComposition(composition);
  ASSERT_EQ(runExport(composed), av::AssetExportSessionStatus::Completed);
  auto probe = omvi::testing::clip::probe(turned);
  EXPECT_EQ(probe.width, 120);
  EXPECT_EQ(probe.height, 160);
  EXPECT_FALSE(probe.hasDisplayMatrix);
  // The bright top-left quadrant of the stored frames is top-right once turned clockwise.
  EXPECT_GT(probe.quadrantLuma[1], 200);
  EXPECT_LT(probe.quadrantLuma[0], 120);
  EXPECT_LT(probe.quadrantLuma[2], 120);
  EXPECT_LT(probe.quadrantLuma[3], 120);
}

TEST(AssetExportSessionTest, FailuresLeaveNoOutputAndSayWhy) {
  fs::path source = makeClip("source.mp4", {64, 48, 25, 5, false, std::nullopt});

  // An existing output file makes the export fail with FileAlreadyExists and leaves its contents
  // untouched.
  fs::path existing = omvi::testing::sandbox() / "existing.mp4";
  std::ofstream(existing) << "keep me";
  auto session = sessionFor(source, existing);
  EXPECT_EQ(runExport(session), av::AssetExportSessionStatus::Failed);
  ASSERT_TRUE(session->error().has_value());
  EXPECT_EQ(session->error()->domain, av::kAVFoundationErrorDomain);
  EXPECT_EQ(session->error()->code, av::kAVErrorFileAlreadyExists);
  std::ifstream in(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");

  fs::path text = omvi::testing::sandbox() / "notes.txt";
  std::ofstream(text) << "no media in here\n";
  fs::path fromText = omvi::testing::sandbox() / "from-text.mp4";
  // A text file as source fails as an unrecognized format and creates no output.
  auto notMedia = sessionFor(text, fromText);
  EXPECT_EQ(runExport(notMedia), av::AssetExportSessionStatus::Failed);
  EXPECT_EQ(notMedia->error()->code, av::kAVErrorFileFormatNotRecognized);
  EXPECT_FALSE(fs::exists(fromText));

  // A session with no output URL fails.
  auto noOutput = av::AssetExportSession::exportSessionWithAsset(
      av::Asset::assetWithPath(source), av::kAssetExportPresetMediumQuality);
  EXPECT_EQ(runExport(noOutput), av::AssetExportSessionStatus::Failed);

  fs::path badType = omvi::testing::sandbox() / "bad.avi";
  auto wrongType = sessionFor(source, badType);
  wrongType->setOutputFileType("public.avi");
  EXPECT_EQ(runExport(wrongType), av::AssetExportSessionStatus::Failed);
  EXPECT_FALSE(fs::exists(badType));

  fs::path empty = omvi::testing::sandbox() / "empty.mp4";
  auto emptySize = sessionFor(source, empty);
  // A zero output size fails without creating the file.
  emptySize->setVideoSettings(av::VideoExportSettings{0, 0, 100000, 0});
  EXPECT_EQ(runExport(emptySize), av::AssetExportSessionStatus::Failed);
  EXPECT_FALSE(fs::exists(empty));

  fs::path odd = omvi::testing::sandbox() / "odd.mp4";
  // Building the session directly skips the factory's preset check, so the unknown preset only
  // shows up at export time, as Failed.
  auto unknownPreset =
      std::make_shared<av::AssetExportSession>(av::Asset::assetWithPath(source), "NoSuchPreset");
  unknownPreset->setOutputURL(odd);
  EXPECT_EQ(runExport(unknownPreset), av::AssetExportSessionStatus::Failed);
  EXPECT_FALSE(fs::exists(odd));

  fs::path huge = omvi::testing::sandbox() / "huge.mp4";
  auto hugeSize = sessionFor(source, huge);
  // A 4098-pixel width fails without creating the file.
  hugeSize->setVideoSettings(av::VideoExportSettings{4098, 64, 100000, 0});
  EXPECT_EQ(runExport(hugeSize), av::AssetExportSessionStatus::Failed);
  EXPECT_FALSE(fs::exists(huge));
}

TEST(AssetExportSessionTest, CancellingStopsTheExportAndRemovesTheOutput) {
  // A long clip, so the export is still running when the cancel comes.
  fs::path source = makeClip("long.mp4", {320, 240, 30, 300, true, std::nullopt});

  fs::path early = omvi::testing::sandbox() / "early.mp4";
  auto before = sessionFor(source, early);
  // Cancelling before the export starts ends it as Cancelled, and no file is created.
  before->cancelExport();
  EXPECT_EQ(runExport(before), av::AssetExportSessionStatus::Cancelled);
  EXPECT_FALSE(fs::exists(early));

  fs::path late = omvi::testing::sandbox() / "late.mp4";
  auto running = sessionFor(source, late);
  std::promise<void> done;
  running->exportAsynchronouslyWithCompletionHandler([&] { done.set_value(); });
  // Wait until frames are being written, then cancel well before the end.
  while (running->progress() <= 0 && running->status() != av::AssetExportSessionStatus::Failed) {
    std::this_thread::yield();
  }
  running->cancelExport();
  ASSERT_EQ(done.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
  EXPECT_EQ(running->status(), av::AssetExportSessionStatus::Cancelled);
  EXPECT_FALSE(fs::exists(late));
  // A finished session ignores a second export and a late cancel.
  running->cancelExport();
  running->exportAsynchronouslyWithCompletionHandler([] { FAIL() << "second export ran"; });
  EXPECT_EQ(running->status(), av::AssetExportSessionStatus::Cancelled);
}

}  // namespace
