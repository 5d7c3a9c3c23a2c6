/*
 * Tests the filter export session: it is built on a file URL, configured with rate, music, filter,
 * time range and output URL, and run with an asynchronous export whose completion handler gets an
 * optional error. runFilterExport pumps the main loop until that handler has run, so each test can
 * then read back what the session built: the composition, audio mix and video composition. Some
 * tests also open the written file to check its tracks and lengths. Failures are checked by error
 * domain, code and description, and by the output file not being written.
 */
#include "editor/video/MZFilterVideoExportSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/toolkit/MZFilterSuite.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/View.h"
#include "testing/EditClip.h"
#include "tests/editor/video/ExportRun.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

namespace {

std::shared_ptr<MZFilterVideoExportSession> sessionOn(const fs::path& source) {
  return MZFilterVideoExportSession::sessionWithURL(ns::Url::fileUrlWithPath(source));
}

// Pumps the main loop until the completion handler sets done, for at most the three minutes
// ExportRun allows; if the wait fails, the test fails here and the result is whatever the handler
// set so far, usually no error.
std::optional<ns::Error> runFilterExport(
    const std::shared_ptr<MZFilterVideoExportSession>& session) {
  bool done = false;
  std::optional<ns::Error> result;
  // The handler captures done and result by reference; this is sound only because the pump below
  // waits for it before the locals go out of scope.
  session->exportAsynchronouslyWithCompletionHandler([&](std::optional<ns::Error> error) {
    done = true;
    result = std::move(error);
  });
  EXPECT_TRUE(omvi::testing::pumpUntilDone([&] { return done; }));
  return result;
}

TEST(MZFilterVideoExportSessionTest, OverlaySidesRoundAsTheEditorDoes) {
  // Each pair is an input side and the side the session rounds it to: a fraction of .7 goes up to
  // the next whole, .3 goes up to .5, and .05 or .0 stays at the whole below, so 0.3 becomes 0.5.
  const std::pair<double, double> cases[] = {
      {375.7, 376}, {375.3, 375.5}, {375.05, 375}, {375.0, 375}, {0.3, 0.5}};
  for (const auto& [side, rounded] : cases) {
    EXPECT_DOUBLE_EQ(MZFilterVideoExportSession::roundedOverlaySide(side), rounded) << side;
  }
}

TEST(MZFilterVideoExportSessionTest, MusicLoopsToTheRangeAndFadesOverTheScaledLength) {
  fs::path video = omvi::testing::sandbox() / "ten.mp4";
  edit::writeClip(video, {.seconds = 10, .sound = edit::ClipOptions::Sound::None});
  fs::path music = omvi::testing::sandbox() / "music.m4a";
  edit::writeClip(music, {.seconds = 4, .video = false});
  fs::path noSound = omvi::testing::sandbox() / "mute.mp4";
  edit::writeClip(noSound, {.seconds = 1, .sound = edit::ClipOptions::Sound::None});

  // Rates of 0 and -1 are ignored and leave the rate at 1.0; the rate of 2 then halves every
  // target time below.
  auto session = sessionOn(video);
  session->setRate(0);
  session->setRate(-1);
  EXPECT_FLOAT_EQ(session->rate(), 1.0f);
  session->setRate(2);
  // The sound-less file comes first in the list, and the session is expected to skip it rather
  // than fail.
  session->setAudioUrls({ns::Url::fileUrlWithPath(noSound), ns::Url::fileUrlWithPath(music)});
  session->setOutputURL(omvi::testing::sandbox() / "out.mp4");
  EXPECT_FALSE(runFilterExport(session));

  // The video, and one music track: the file without sound was skipped.
  auto composition = session->composition();
  ASSERT_EQ(composition->tracks().size(), 2u);
  auto track = composition->tracksWithMediaType(av::kMediaTypeAudio).at(0);
  auto segments = track->segments();
  // Three segments for a 10 s video and a music file of about 4 s: two whole copies of the music
  // and a shorter last piece.
  ASSERT_EQ(segments.size(), 3u);
  // Whole pieces of the music (AAC rounds it up to whole frames), the last cut at 10 s; all
  // at double speed.
  const double m = av::Asset::assetWithPath(music)->duration().seconds();
  // Worked with m = 4: targets start at 0, 2 and 4 s and last 2, 2 and 1 s, because 10 s of source
  // at double speed is 5 s, and 10 − 8 = 2 s of music left is 1 s once halved.
  const double starts[] = {0, m / 2, m}, lengths[] = {m / 2, m / 2, (10 - 2 * m) / 2};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(segments[i].target.start.seconds(), starts[i], 1e-3) << i;
    EXPECT_NEAR(segments[i].target.duration.seconds(), lengths[i], 1e-3) << i;
    EXPECT_NEAR(segments[i].source.start.seconds(), 0, 1e-9) << i;
  }
  // The composition takes the video's length at rate 2, 10 / 2 = 5 s, not the music's.
  EXPECT_NEAR(composition->duration().seconds(), 5, 1e-3);
  const auto* mix = session->audioMix()->parametersForTrackID(track->trackID());
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(mix->audioTimePitchAlgorithm(), av::kAudioTimePitchAlgorithmTimeDomain);
  // The volume ramps from 1 at the start to 0.3 at the scaled end of 5 s, so at 2.5 s it is 1 −
  // 0.7 × 0.5 = 0.65, and at 9 s, past the ramp, it stays 0.3.
  EXPECT_FLOAT_EQ(mix->volumeAtTime(av::Time::zero()), 1.0f);
  EXPECT_NEAR(mix->volumeAtTime(av::Time::makeWithSeconds(2.5, 600)), 0.65f, 1e-3);
  EXPECT_FLOAT_EQ(mix->volumeAtTime(av::Time::makeWithSeconds(9, 600)), 0.3f);
  // Nothing to turn or draw: no video composition.
  EXPECT_EQ(session->videoComposition(), nullptr);
}

TEST(MZFilterVideoExportSessionTest, TurnedVideosFiltersAndOverlaysGetAVideoComposition) {
  fs::path turned = omvi::testing::sandbox() / "turned.mp4";
  // The transform turns a landscape clip a quarter turn, so the session is expected to build a
  // video composition even with no filter or overlay.
  edit::writeClip(turned, {.seconds = 0.2, .transform = std::array<double, 4>{0, 1, -1, 0}});
  auto session = sessionOn(turned);
  session->setOutputURL(omvi::testing::sandbox() / "a.mp4");
  EXPECT_FALSE(runFilterExport(session));
  ASSERT_NE(session->videoComposition(), nullptr);
  // The render size is the upright size, 90 × 160, the plain clip's 160 × 90 with width and height
  // swapped, drawn at 30 frames a second.
  EXPECT_EQ(session->videoComposition()->renderSize(), (cg::Size{90, 160}));
  EXPECT_EQ(session->videoComposition()->frameDuration(), av::Time::make(1, 30));
  EXPECT_EQ(MZFilterVideoExportSession::orientationFromAVAssetTrack(
                session->asset()->tracksWithMediaType(av::kMediaTypeVideo)[0]),
            3);

  fs::path plain = omvi::testing::sandbox() / "plain.mp4";
  edit::writeClip(plain, {.seconds = 0.2});
  auto filtered = sessionOn(plain);
  // A filter alone is enough to need a video composition, and with no turn it renders at the
  // clip's own 160 × 90.
  filtered->setFilter(MZFilterSuiteFilterForType(11));
  filtered->setOutputURL(omvi::testing::sandbox() / "b.mp4");
  EXPECT_FALSE(runFilterExport(filtered));
  ASSERT_NE(filtered->videoComposition(), nullptr);
  EXPECT_EQ(filtered->videoComposition()->renderSize(), (cg::Size{160, 90}));
}

TEST(MZFilterVideoExportSessionTest, AnAssetWithoutDurationFailsAtOnce) {
  fs::path text = omvi::testing::sandbox() / "notes.txt";
  std::ofstream(text) << "no media";
  auto session = sessionOn(text);
  session->setOutputURL(omvi::testing::sandbox() / "out.mp4");
  bool called = false;
  // No main-loop pump runs after this call, so checking called right after it requires the handler
  // to have run before exportAsynchronouslyWithCompletionHandler returns.
  session->exportAsynchronouslyWithCompletionHandler([&](std::optional<ns::Error> error) {
    called = true;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "MZFilterVideoExportSessionError");
    EXPECT_EQ(error->code, -100);
    EXPECT_EQ(error->localizedDescription(), "exportSession init fail");
  });
  EXPECT_TRUE(called);
}

// Ranges a restored edit or a direct caller can ask for on a 10 s clip: kept inside the clip,
// or failed when nothing is left; never a success without the video.
TEST(MZFilterVideoExportSessionTest, RangesAreKeptInsideTheClip) {
  fs::path video = omvi::testing::sandbox() / "ten.mp4";
  edit::writeClip(video, {.seconds = 10});
  struct Case {
    const char* name;
    double start, duration;
    std::optional<double> length;  // of the file; none: the export fails
  } cases[] = {
      {"past the end", 12, 2, std::nullopt}, {"negative start", -1, 2, 1.0},
      {"empty", 3, 0, std::nullopt},         {"negative length", 3, -2, std::nullopt},
      {"over the end", 8, 10, 2.0},          {"inside", 2, 3, 3.0},
  };
  // Each case writes to its own file, range0.mp4, range1.mp4 and so on, so a failed case can be
  // checked for leaving no file behind.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = sessionOn(video);
    // Each range is at a timescale of 600: a start of −1 s with 2 s is cut to the 1 s from 0 to 1,
    // and 8 s with 10 s is cut to the 2 s left in the clip.
    session->setTimeRange(av::TimeRange::make(av::Time::makeWithSeconds(c.start, 600),
                                              av::Time::makeWithSeconds(c.duration, 600)));
    const fs::path out = omvi::testing::sandbox() / ("range" + std::to_string(n++) + ".mp4");
    session->setOutputURL(out);
    auto error = runFilterExport(session);
    // A range with no part inside the clip, or with a length of zero or less, fails with the same
    // domain and code as an unreadable asset, and no output file appears.
    if (!c.length) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain, "MZFilterVideoExportSessionError");
      EXPECT_EQ(error->code, -100);
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_FALSE(error) << error->description();
    auto file = av::Asset::assetWithPath(out);
    auto videoTracks = file->tracksWithMediaType(av::kMediaTypeVideo);
    ASSERT_EQ(videoTracks.size(), 1u);
    EXPECT_EQ(file->tracksWithMediaType(av::kMediaTypeAudio).size(), 1u);
    // The video track may differ from the expected length by one frame at 30 fps, plus a little;
    // the whole file may differ by 0.05 s.
    EXPECT_NEAR(videoTracks[0]->duration().seconds(), *c.length, 1.0 / 30 + 1e-3);
    EXPECT_NEAR(file->duration().seconds(), *c.length, 0.05);
  }
}

// A 2 s cut of a 240 fps clip lasts 2 s: its last frame keeps its own length.
TEST(MZFilterVideoExportSessionTest, TheLastFrameKeepsTheSourcesFrameLength) {
  fs::path video = omvi::testing::sandbox() / "fast.mp4";
  edit::writeClip(video, {.fps = 240, .seconds = 3, .sound = edit::ClipOptions::Sound::None});
  for (bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "filtered" : "plain");
    auto session = sessionOn(video);
    // The range is 300/600 = 0.5 s to 0.5 + 1200/600 = 2.5 s, inside the 3 s clip.
    session->setTimeRange(av::TimeRange::make(av::Time::make(300, 600), av::Time::make(1200, 600)));
    if (filtered) session->setFilter(MZFilterSuiteFilterForType(11));
    const fs::path out = omvi::testing::sandbox() / (filtered ? "fast-f.mp4" : "fast-p.mp4");
    session->setOutputURL(out);
    ASSERT_FALSE(runFilterExport(session));
    auto file = av::Asset::assetWithPath(out);
    auto track = file->tracksWithMediaType(av::kMediaTypeVideo).at(0);
    // The filtered path draws 30 frames a second.
    const double frame = filtered ? 1.0 / 30 : 1.0 / 240;
    // The tolerance is one frame of whichever rate was written, plus a little: 1/240 s unfiltered,
    // 1/30 s filtered.
    EXPECT_NEAR(track->duration().seconds(), 2.0, frame + 1e-4);
    EXPECT_NEAR(file->duration().seconds(), 2.0, frame + 1e-4);
  }
}

}  // namespace
