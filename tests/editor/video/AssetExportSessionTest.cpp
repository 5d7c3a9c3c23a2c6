/*
 * Drives MZAssetExportSession end to end against clips written into the test sandbox. It checks
 * the video settings each preset chooses, the decoded frames and sound of finished exports, and
 * the early-failure, cancel and reader-failure paths. Each export goes through runExport, which
 * starts the asynchronous export and pumps the main loop until the completion block has copied
 * status and error into an Outcome. sessionFor builds a session from a file with the output URL
 * and MPEG-4 type already set. The tests that need a missing URL or a composition build their
 * sessions by hand instead.
 */
#include "editor/video/MZAssetExportSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/MediaSettings.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Json.h"
#include "testing/EditClip.h"
#include "tests/editor/video/ExportRun.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

namespace {

// Writes a synthetic clip with the given options under the sandbox and returns its path for use as
// an export source.
fs::path exportClip(const std::string& name, const edit::ClipOptions& options) {
  fs::path path = omvi::testing::sandbox() / name;
  edit::writeClip(path, options);
  return path;
}

struct Outcome {
  // Starts at -1, so an Outcome whose block never ran cannot match any status the tests expect.
  long status = -1;
  std::optional<ns::Error> error;
  bool called = false;
};

// The block captures outcome by reference, so the pump must run until called is set before outcome
// is returned. If the pump gives up, the failed EXPECT is logged and the Outcome comes back with
// called false and status -1.
Outcome runExport(const std::shared_ptr<MZAssetExportSession>& session) {
  Outcome outcome;
  session->exportAsynchronouslyWithCompletionHandler([&] {
    outcome.called = true;
    outcome.status = session->status();
    outcome.error = session->error();
  });
  EXPECT_TRUE(omvi::testing::pumpUntilDone([&] { return outcome.called; }));
  return outcome;
}

// Preset 7 is the default for most tests here; in the table test it keeps a 1920×1080 source at
// full size.
std::shared_ptr<MZAssetExportSession> sessionFor(const fs::path& source, const fs::path& output,
                                                 unsigned long preset = 7) {
  auto session =
      MZAssetExportSession::exportSessionWithAsset(av::Asset::assetWithPath(source), preset);
  session->setOutputURL(output);
  session->setOutputFileType(av::kFileTypeMPEG4);
  return session;
}

TEST(MZAssetExportSessionTest, PresetsChooseSizeAndBitRate) {
  struct Case {
    double width, height;
    unsigned long preset;
    int outWidth, outHeight;
    long bits;
  };
  // Worked sizes: 640×360 at preset 0 scales by 360/640 to 360×202.5, truncated to 202. 4000×3000
  // at preset 7 scales by 3840/4000 = 0.96 to 3840×2880. Portrait 1080×1920 keeps its size, and
  // the preset 99 still yields settings.
  const Case cases[] = {
      {1920, 1080, 7, 1920, 1080, 7900000}, {1920, 1080, 3, 960, 540, 2074000},
      {1080, 1920, 5, 1080, 1920, 7900000}, {4000, 3000, 7, 3840, 2880, 450000},
      {640, 360, 0, 360, 202, 450000},      {1280, 720, 99, 1280, 720, 3500000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " preset " +
                 std::to_string(c.preset));
    Json settings = MZAssetExportSession::defaultVideoSettings({c.width, c.height}, c.preset);
    EXPECT_EQ(settings[av::kAVVideoWidthKey], c.outWidth);
    EXPECT_EQ(settings[av::kAVVideoHeightKey], c.outHeight);
    // Every case, whatever its preset, must carry the same H.264 profile level with frame
    // reordering off.
    const Json& properties = settings[av::kAVVideoCompressionPropertiesKey];
    EXPECT_EQ(properties[av::kAVVideoAverageBitRateKey], c.bits);
    EXPECT_EQ(properties[av::kAVVideoProfileLevelKey], av::kAVVideoProfileLevelH264HighAutoLevel);
    EXPECT_EQ(properties[av::kAVVideoAllowFrameReorderingKey], false);
  }
}

TEST(MZAssetExportSessionTest, WritesTheScaledVideoAndTheSoundWithProgressOnTheMainThread) {
  fs::path source = exportClip("source.mp4", {.width = 640, .height = 360, .seconds = 1.0});
  fs::path output = omvi::testing::sandbox() / "out.mp4";
  { std::ofstream(output) << "old"; }
  auto session = sessionFor(source, output, 0);
  // Records every progress value the session reports and whether any callback arrived off the main
  // thread.
  struct Watcher : MZAssetExportSessionDelegate {
    std::vector<float> seen;
    bool offMain = false;
    void assetExportSessionDidProgress(MZAssetExportSession& s) override {
      if (!dispatch::isMainThread()) offMain = true;
      seen.push_back(s.progress());
    }
  };
  auto watcher = std::make_shared<Watcher>();
  session->setDelegate(watcher);
  // With preset 0 the estimate is (128000/1000 × 0.125 + 450000/1000 × 0.125) per second of
  // duration, i.e. (16 + 56.25) × 1 s = 72.25 for this clip. 450000 is the bit rate the table test
  // gets for preset 0 on 640×360.
  EXPECT_FLOAT_EQ(session->estimatedExportSize(),
                  static_cast<float>((128000 / 1000 * 0.125 + 450000 / 1000 * 0.125) *
                                     session->asset()->duration().seconds()));
  Outcome outcome = runExport(session);
  // Status 3 is what every successful export in this file ends with; on failure the error's
  // description is printed.
  ASSERT_EQ(outcome.status, 3) << (outcome.error ? outcome.error->description() : "");
  EXPECT_FALSE(outcome.error);
  // Reset after the block.
  EXPECT_EQ(session->status(), 0);
  EXPECT_FLOAT_EQ(session->progress(), 0);

  // 1 s at 30 frames a second gives 30 frames, each carrying its own index in order, so none are
  // dropped or repeated. Their 360×202 size matches the table's preset 0 row.
  auto frames = edit::decodeFrames(output);
  ASSERT_EQ(frames.size(), 30u);
  EXPECT_EQ(frames[0].width, 360);
  EXPECT_EQ(frames[0].height, 202);
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(edit::frameIndex(frames[i]), int(i));
  auto sound = edit::decodeSound(output);
  // The source tone has amplitude 0.3, so its RMS is 0.3/√2 ≈ 0.212; the 0.2–0.8 s window keeps
  // the clip's ends out of the measure.
  EXPECT_NEAR(edit::rms(sound, 0.2, 0.8), 0.3 / std::sqrt(2.0), 0.03);

  ASSERT_FALSE(watcher->seen.empty());
  EXPECT_FALSE(watcher->offMain);
  // Progress may repeat a value but must never go backwards, and the last callback must report 1.
  EXPECT_TRUE(std::is_sorted(watcher->seen.begin(), watcher->seen.end()));
  EXPECT_FLOAT_EQ(watcher->seen.back(), 1.0f);
}

TEST(MZAssetExportSessionTest, OneMediumAloneGivesAFileOfThatMediumOnly) {
  // A clip without sound must export to video alone: 0.5 s gives 15 frames and no samples.
  fs::path silent =
      exportClip("silent.mp4", {.seconds = 0.5, .sound = edit::ClipOptions::Sound::None});
  fs::path videoOnly = omvi::testing::sandbox() / "video-only.mp4";
  ASSERT_EQ(runExport(sessionFor(silent, videoOnly)).status, 3);
  EXPECT_EQ(edit::decodeFrames(videoOnly).size(), 15u);
  EXPECT_TRUE(edit::decodeSound(videoOnly).empty());

  // A clip without video exports sound alone; 0.5 s at 44100 samples a second is about 22050
  // samples.
  fs::path tone = exportClip("tone.mp4", {.seconds = 0.5, .video = false});
  fs::path audioOnly = omvi::testing::sandbox() / "audio-only.mp4";
  ASSERT_EQ(runExport(sessionFor(tone, audioOnly)).status, 3);
  EXPECT_TRUE(edit::decodeFrames(audioOnly).empty());
  EXPECT_NEAR(static_cast<double>(edit::decodeSound(audioOnly).size()) / 44100, 0.5, 0.05);
}

TEST(MZAssetExportSessionTest, ARotatedVideoIsWrittenUpright) {
  // The transform {0, 1, -1, 0} is a quarter turn, so the export must bake it into 90×160 frames
  // and leave an identity transform on the written track.
  fs::path source = exportClip("turned.mp4", {.seconds = 0.5,
                                              .transform = std::array<double, 4>{0, 1, -1, 0},
                                              .sound = edit::ClipOptions::Sound::None});
  fs::path output = omvi::testing::sandbox() / "upright.mp4";
  ASSERT_EQ(runExport(sessionFor(source, output)).status, 3);
  auto frames = edit::decodeFrames(output);
  ASSERT_EQ(frames.size(), 15u);
  EXPECT_EQ(frames[0].width, 90);
  EXPECT_EQ(frames[0].height, 160);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(edit::frameIndex(frames[i], true), int(i));
  }
  auto written = av::Asset::assetWithPath(output);
  EXPECT_EQ(written->tracksWithMediaType(av::kMediaTypeVideo)[0]->preferredTransform(),
            cg::AffineTransform::identity());
}

TEST(MZAssetExportSessionTest, EarlyFailuresCallTheBlockAtOnce) {
  fs::path source = exportClip("source.mp4", {.seconds = 0.2});
  auto noURL = MZAssetExportSession::exportSessionWithAsset(av::Asset::assetWithPath(source), 7);
  bool called = false;
  // With no output URL the block runs before exportAsynchronously returns, so called is checked
  // with no pumping.
  noURL->exportAsynchronouslyWithCompletionHandler([&] {
    called = true;
    ASSERT_TRUE(noURL->error());
    EXPECT_EQ(noURL->error()->domain, av::kAVFoundationErrorDomain);
    EXPECT_EQ(noURL->error()->code, -11820);
    EXPECT_EQ(noURL->error()->localizedDescription(), "Output URL not set");
  });
  EXPECT_TRUE(called);
  // A null completion handler is rejected with an exception.
  EXPECT_THROW(noURL->exportAsynchronouslyWithCompletionHandler(nullptr), std::exception);

  fs::path text = omvi::testing::sandbox() / "notes.txt";
  // A text file is not media: the block again runs at once with an error, and nothing is created
  // at the output path.
  std::ofstream(text) << "no media";
  auto notMedia = sessionFor(text, omvi::testing::sandbox() / "x.mp4");
  called = false;
  notMedia->exportAsynchronouslyWithCompletionHandler([&] {
    called = true;
    EXPECT_TRUE(notMedia->error());
  });
  EXPECT_TRUE(called);
  EXPECT_FALSE(fs::exists(omvi::testing::sandbox() / "x.mp4"));
}

TEST(MZAssetExportSessionTest, CancellingEndsWithStatusCancelledAndNoFile) {
  fs::path source = exportClip("long.mp4", {.width = 320, .height = 180, .seconds = 6});
  fs::path output = omvi::testing::sandbox() / "cancelled.mp4";
  auto session = sessionFor(source, output);
  Outcome outcome;
  session->exportAsynchronouslyWithCompletionHandler([&] {
    outcome.called = true;
    outcome.status = session->status();
  });
  // Waits until the export is past 5 %. The called check keeps the pump from timing out if the 6 s
  // clip finishes first, in which case the status check below fails.
  ASSERT_TRUE(
      omvi::testing::pumpUntilDone([&] { return session->progress() > 0.05f || outcome.called; }));
  session->cancelExport();
  ASSERT_TRUE(omvi::testing::pumpUntilDone([&] { return outcome.called; }));
  // Status 5 follows a cancel, and the partly written output is removed.
  EXPECT_EQ(outcome.status, 5);
  EXPECT_TRUE(session->cancelled());
  EXPECT_FALSE(fs::exists(output));
}

TEST(MZAssetExportSessionTest, AReaderFailingOnTheWayFailsTheExportAndLeavesNoFile) {
  fs::path first = exportClip("first.mp4", {.seconds = 0.5});
  fs::path second = exportClip("second.mp4", {.seconds = 0.5});
  auto composition = av::MutableComposition::composition();
  auto track = composition->addMutableTrackWithMediaType(av::kMediaTypeVideo);
  auto a = av::Asset::assetWithPath(first), b = av::Asset::assetWithPath(second);
  auto va = a->tracksWithMediaType(av::kMediaTypeVideo)[0];
  auto vb = b->tracksWithMediaType(av::kMediaTypeVideo)[0];
  // The two clips go back to back on one video track, the second starting at the first's duration.
  ASSERT_TRUE(track->insertTimeRange(va->timeRange(), va, av::Time::zero()));
  ASSERT_TRUE(track->insertTimeRange(vb->timeRange(), vb, va->duration()));
  // Deleting the second file after insertion leaves the composition built but makes reading fail
  // once the export reaches the second clip.
  fs::remove(second);
  fs::path output = omvi::testing::sandbox() / "broken.mp4";
  auto session = MZAssetExportSession::exportSessionWithAsset(composition, 7);
  session->setOutputURL(output);
  session->setOutputFileType(av::kFileTypeMPEG4);
  Outcome outcome = runExport(session);
  // Status 4 with an error follows the reader failure, and no output file is left behind.
  EXPECT_EQ(outcome.status, 4);
  EXPECT_TRUE(outcome.error);
  EXPECT_FALSE(fs::exists(output));
  // The session is whole again: a second export of a good asset completes.
  auto again = sessionFor(first, omvi::testing::sandbox() / "again.mp4");
  EXPECT_EQ(runExport(again).status, 3);
}

}  // namespace
