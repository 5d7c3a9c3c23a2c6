/*
 * Tests MZVideoPlayer with clips written into the test sandbox and a recorder delegate that logs
 * every report in order. Each case builds a Playing (a player with its recorder already set as
 * delegate), gives it an asset, and pumps the main loop until the item is ready or fails. Playback
 * time passes only when the main-loop clock is advanced by hand, so positions, ticks and end
 * reports are repeatable. The checks cover the composition's fixed track identifiers, how music is
 * looped, the mix volumes, the allowed rates, tick spacing, slider sync, the failure error, and
 * the sound captured by the shared audio output.
 */
#include "editor/video/MZVideoPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/AudioOutput.h"
#include "platform/avfoundation/Composition.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/uikit/Slider.h"
#include "testing/EditClip.h"
#include "tests/editor/video/ExportRun.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;
using namespace std::chrono_literals;

namespace {

// Records what the player reports, in order.
class PlayerRecorder : public MZVideoPlayerDelegate {
 public:
  // Short tags for each delegate call, in the order the calls came: "layer", "ready", "end",
  // "failed".
  std::vector<std::string> events;
  std::vector<double> positions;
  std::optional<ns::Error> error;
  // Stays -1 until the ready report arrives. Tests set it back to -1 so that waitReady waits for
  // the next item's report.
  double ready = -1;
  // Returned unchanged to the player's width query. An empty value means no width is reported.
  std::optional<double> progressWidth;
  // When set, it is offered to the player as the scrub view.
  std::shared_ptr<ui::Slider> slider;

  void MZVideoPlayerLayerDisplay_avplayer(MZVideoPlayer&,
                                          const std::shared_ptr<av::Player>&) override {
    events.push_back("layer");
  }
  void MZVideoPlayerReadyToPlay_duration(MZVideoPlayer&, double duration) override {
    events.push_back("ready");
    ready = duration;
  }
  void MZVideoPlayerPlayDidReachEnd(MZVideoPlayer&) override { events.push_back("end"); }
  // Only a slider that was actually set is offered. Without one, the player has to report
  // positions through MZVideoPlayerSyncScrub_duration instead.
  std::optional<std::shared_ptr<ui::View>> MZVideoPlayerSyncScrub(MZVideoPlayer&) override {
    if (!slider) return std::nullopt;
    return slider;
  }
  void MZVideoPlayerSyncScrub_duration(MZVideoPlayer&, double position) override {
    positions.push_back(position);
  }
  std::optional<double> MZVideoPlayerSyncScrubProgressWidth(MZVideoPlayer&) override {
    return progressWidth;
  }
  void MZVideoPlayerFailedToPrepare_error(MZVideoPlayer&, const ns::Error& e) override {
    events.push_back("failed");
    error = e;
  }
};

// The clip is written only when no file has that name yet, so each name keeps the options it was
// first written with. Clips with different options need different names.
fs::path playerClip(const std::string& name, edit::ClipOptions options) {
  const fs::path path = omvi::testing::sandbox() / name;
  if (!fs::exists(path)) edit::writeClip(path, options);
  return path;
}

// A 10 s video with a steady tone, small and at few frames so the tests stay quick.
fs::path tenSecondPlayerClip() {
  return playerClip("ten.mp4", {.width = 64, .height = 48, .fps = 10, .seconds = 10});
}

// The file name holds the length in tenths of a second: music(4) gives "music40.m4a" and music(2)
// gives "music20.m4a". The file is audio only, with bursts of sound rather than a steady tone.
fs::path music(double seconds) {
  return playerClip("music" + std::to_string(static_cast<int>(seconds * 10)) + ".m4a",
                    {.seconds = seconds,
                     .video = false,
                     .sound = edit::ClipOptions::Sound::Bursts,
                     .bursts = {0.5}});
}

// The delegate is set in the constructor, before any asset is given, so the layer report that
// comes as the player is made is recorded.
struct Playing {
  std::shared_ptr<MZVideoPlayer> player = MZVideoPlayer::create();
  std::shared_ptr<PlayerRecorder> recorder = std::make_shared<PlayerRecorder>();
  Playing() { player->setDelegate(recorder); }
  // This is true when either readiness or an error arrives. Callers must check ready or error to
  // tell which one happened.
  bool waitReady() {
    return omvi::testing::pumpUntilDone([&] { return recorder->ready >= 0 || recorder->error; });
  }
};

// Turns the time into whole milliseconds and advances the main-loop clock by that much. Playback
// moves only by this, never by wall time.
void passPlayerTime(base::Clock::Duration time) {
  dispatch::MainLoopDriver::advanceClock(
      std::chrono::duration_cast<std::chrono::milliseconds>(time));
}

// Lists the target start and length of each track segment in seconds, in the order the track holds
// them.
std::vector<std::pair<double, double>> pieces(const std::shared_ptr<av::AssetTrack>& track) {
  std::vector<std::pair<double, double>> out;
  for (const auto& s : track->segments()) {
    out.emplace_back(s.target.start.seconds(), s.target.duration.seconds());
  }
  return out;
}

TEST(MZVideoPlayerTest, TheCompositionHoldsTheVideoAndItsSoundUnderFixedIdentifiers) {
  Playing p;
  p.player->setAsset(av::Asset::assetWithPath(tenSecondPlayerClip()));
  auto composition = p.player->composition();
  ASSERT_TRUE(composition);
  // The player's asset is the composition it built, not the asset it was handed.
  EXPECT_EQ(p.player->asset(), composition);
  auto video = composition->trackWithTrackID(kMZVideoPlayerVideoTrackID);
  auto sound = composition->trackWithTrackID(kMZVideoPlayerOriginalAudioTrackID);
  ASSERT_TRUE(video && sound);
  EXPECT_EQ(video->mediaType(), av::kMediaTypeVideo);
  ASSERT_FALSE(pieces(video).empty());
  EXPECT_NEAR(pieces(video)[0].first, 0, 1e-9);
  // The video sits in one piece from 0 s to about 10 s.
  EXPECT_NEAR(pieces(video)[0].second, 10, 0.05);
  EXPECT_NEAR(video->duration().seconds(), composition->duration().seconds(), 1e-9);
  ASSERT_TRUE(p.player->audioMix());
  ASSERT_EQ(p.player->audioMix()->inputParameters().size(), 1u);
  EXPECT_EQ(p.player->audioMix()->inputParameters()[0].trackID(),
            kMZVideoPlayerOriginalAudioTrackID);
  // Unmuted, the original sound is at full volume from the start.
  EXPECT_FLOAT_EQ(p.player->audioMix()->inputParameters()[0].volumeAtTime(av::Time::zero()), 1.0f);
  EXPECT_DOUBLE_EQ(p.player->size().width, 64);

  // A quarter turn swaps the sides; without sound there is no mix to mute.
  Playing turned;
  turned.player->setAsset(av::Asset::assetWithPath(
      playerClip("turned.mp4", {.width = 64,
                                .height = 48,
                                .fps = 10,
                                .seconds = 1,
                                .transform = std::array<double, 4>{0, 1, -1, 0},
                                .sound = edit::ClipOptions::Sound::None})));
  // The transform {0, 1, -1, 0} turns the clip a quarter turn, so the 64 × 48 clip is reported as
  // 48 × 64.
  EXPECT_DOUBLE_EQ(turned.player->size().width, 48);
  EXPECT_DOUBLE_EQ(turned.player->size().height, 64);
  EXPECT_FALSE(turned.player->audioMix());
  turned.player->setMuteOriginalSound(true);
  EXPECT_FALSE(turned.player->audioMix());

  // Sound alone: no size, still prepared.
  Playing soundOnly;
  soundOnly.player->setAsset(av::Asset::assetWithPath(music(2)));
  EXPECT_DOUBLE_EQ(soundOnly.player->size().width, 0);
  ASSERT_TRUE(soundOnly.waitReady());
  EXPECT_NEAR(soundOnly.recorder->ready, 2, 0.05);
}

TEST(MZVideoPlayerTest, MusicLoopsToTheLengthOfTheVideo) {
  // Each case is a music length and the pieces it becomes on the 10 s video. Music of 4 s repeats
  // at 0, 4 and 8 s, and the last piece is cut to 2 s. Music of 12 s is cut to one 10 s piece.
  // Music of exactly 10 s stays a single piece.
  struct Case {
    double seconds;
    std::vector<std::pair<double, double>> expected;
  } cases[] = {
      {4, {{0, 4}, {4, 4}, {8, 2}}},
      {12, {{0, 10}}},
      {10, {{0, 10}}},
  };
  for (const auto& c : cases) {
    Playing p;
    p.player->setAsset(av::Asset::assetWithPath(tenSecondPlayerClip()));
    const double total = p.player->composition()->duration().seconds();
    p.player->setAudioUrls({ns::Url::fileUrlWithPath(music(c.seconds))});
    auto tracks = p.player->composition()->tracksWithMediaType(av::kMediaTypeAudio);
    ASSERT_EQ(tracks.size(), 2u) << c.seconds;
    // The music track is whichever audio track does not have the original sound's identifier, so
    // the test does not depend on the order of the tracks.
    auto extra = tracks[0]->trackID() == kMZVideoPlayerOriginalAudioTrackID ? tracks[1] : tracks[0];
    auto got = pieces(extra);
    ASSERT_EQ(got.size(), c.expected.size()) << c.seconds;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.expected[i].first, 0.05) << c.seconds << " piece " << i;
      // The last piece ends exactly with the video.
      const double expectedLength =
          i + 1 == got.size() ? total - c.expected[i].first : c.expected[i].second;
      EXPECT_NEAR(got[i].second, expectedLength, 0.05) << c.seconds << " piece " << i;
    }
    // The mix has one input for the original sound and one for the music.
    EXPECT_EQ(p.player->audioMix()->inputParameters().size(), 2u);
  }

  // An empty list takes the music away again and prepares a new item.
  Playing p;
  p.player->setAsset(av::Asset::assetWithPath(tenSecondPlayerClip()));
  p.player->setAudioUrls({ns::Url::fileUrlWithPath(music(4))});
  ASSERT_TRUE(p.waitReady());
  auto before = p.player->playerItem();
  // Without this reset, waitReady would return at once with the previous item's readiness.
  p.recorder->ready = -1;
  p.player->setAudioUrls({});
  ASSERT_TRUE(p.waitReady());
  EXPECT_NE(p.player->playerItem(), before);
  EXPECT_EQ(p.player->composition()->tracksWithMediaType(av::kMediaTypeAudio).size(), 1u);
}

TEST(MZVideoPlayerTest, MutingAndRatesKeepTheirRules) {
  Playing p;
  p.player->setAsset(av::Asset::assetWithPath(tenSecondPlayerClip()));
  ASSERT_TRUE(p.waitReady());
  auto volume = [&] {
    auto mix = p.player->playerItem()->audioMix();
    return mix->parametersForTrackID(kMZVideoPlayerOriginalAudioTrackID)
        ->volumeAtTime(av::Time::zero());
  };
  p.player->setMuteOriginalSound(true);
  // Muting sets the original track's volume to 0 in the item's mix.
  EXPECT_FLOAT_EQ(volume(), 0);
  auto mix = p.player->playerItem()->audioMix();
  p.player->setMuteOriginalSound(true);
  // Muting an already muted player does not replace the item's mix object.
  EXPECT_EQ(p.player->playerItem()->audioMix(), mix) << "muting twice gives the item nothing new";
  p.player->setMuteOriginalSound(false);
  EXPECT_FLOAT_EQ(volume(), 1);
  EXPECT_EQ(p.player->audioMix()->inputParameters().size(), 1u);

  // Rates of 0.4 and 2.5 are refused and the stored rate stays 1. The bounds 0.5 and 2.0, set
  // below, are accepted and reach the inner player.
  for (float ignored : {0.4f, 2.5f}) {
    p.player->setRate(ignored);
    EXPECT_FLOAT_EQ(p.player->rate(), 1.0f) << ignored;
  }
  p.player->setRate(0.5f);
  EXPECT_FLOAT_EQ(p.player->rate(), 0.5f);
  EXPECT_FLOAT_EQ(p.player->player()->rate(), 0.5f);
  p.player->setRate(2.0f);
  EXPECT_FLOAT_EQ(p.player->player()->rate(), 2.0f);
  // A new asset resets what is stored, not the playing player.
  p.player->setAsset(av::Asset::assetWithPath(tenSecondPlayerClip()));
  EXPECT_FLOAT_EQ(p.player->rate(), 1.0f);
  EXPECT_FLOAT_EQ(p.player->player()->rate(), 2.0f);
  // Pausing leaves the player still for the next test.
  p.player->pause();
}

TEST(MZVideoPlayerTest, ReportsTheLayerAtOnceThenReadinessWithTheDuration) {
  Playing p;
  p.player->setAsset(av::Asset::assetWithPath(tenSecondPlayerClip()));
  // The layer report comes as the player is made, before the item is ready.
  ASSERT_TRUE(p.waitReady());
  // The exact order is the layer first, then readiness, with nothing reported in between.
  EXPECT_EQ(p.recorder->events, (std::vector<std::string>{"layer", "ready"}));
  EXPECT_NEAR(p.recorder->ready, 10, 0.05);
  EXPECT_DOUBLE_EQ(p.player->totalDuration(), p.recorder->ready);
}

TEST(MZVideoPlayerTest, TicksFollowTheProgressWidthAndAtTheEndPlayStartsOver) {
  struct Case {
    std::optional<double> width;
    double interval;
  } cases[] = {{200, 0.5 * 10 / 200}, {0, 0.1}, {-5, 0.1}};
  for (const auto& c : cases) {
    Playing p;
    p.recorder->progressWidth = c.width;
    p.player->setAsset(av::Asset::assetWithPath(tenSecondPlayerClip()));
    ASSERT_TRUE(p.waitReady());
    // The interval is worked out again from the reported duration. A width of 0 or less gives 0
    // here, so the fallback from the case is used.
    const double interval = *c.width > 0 ? 0.5 * p.recorder->ready / *c.width : 0.0;
    const double expected = std::isfinite(interval) && interval > 0 ? interval : c.interval;
    p.recorder->positions.clear();
    p.player->play();
    passPlayerTime(1s);
    p.player->pause();
    ASSERT_GT(p.recorder->positions.size(), 3u);
    // Past the reports of the start, every tick lies on a multiple of the interval.
    for (std::size_t i = 1; i + 1 < p.recorder->positions.size(); ++i) {
      const double k = p.recorder->positions[i] / expected;
      EXPECT_NEAR(k, std::round(k), 0.1) << "width " << *c.width << " tick " << i;
    }
    // Over 1 s of play there should be about 1/interval ticks, give or take 3: that is 40 ticks at
    // 0.025 s and 10 ticks at 0.1 s.
    EXPECT_NEAR(p.recorder->positions.size(), 1.0 / expected, 3) << "width " << *c.width;
  }

  Playing p;
  p.player->setAsset(av::Asset::assetWithPath(tenSecondPlayerClip()));
  ASSERT_TRUE(p.waitReady());
  p.player->play();
  // 10.5 s carries playback past the 10 s end. The end report stops the player, so its rate is 0.
  passPlayerTime(10500ms);
  ASSERT_EQ(p.recorder->events.back(), "end");
  EXPECT_FLOAT_EQ(p.player->player()->rate(), 0);
  // Calling play after the end starts again from 0. One second later the time reads 1 s.
  p.player->play();
  EXPECT_LT(p.player->player()->currentTime().seconds(), 0.05);
  passPlayerTime(1s);
  EXPECT_NEAR(p.player->player()->currentTime().seconds(), 1, 0.05);
  p.player->pause();
}

TEST(MZVideoPlayerTest, ASliderDelegateHasItsSliderMovedAndNeverHearsPositions) {
  Playing p;
  // The slider runs from 0 to 2, so after 5 s of the 10 s clip it should sit halfway, at 1.0.
  p.recorder->slider = std::make_shared<ui::Slider>();
  p.recorder->slider->setFrame({{0, 0}, {100, 20}});
  p.recorder->slider->setMinimumValue(0);
  p.recorder->slider->setMaximumValue(2);
  p.recorder->progressWidth = 400;
  p.player->setAsset(av::Asset::assetWithPath(tenSecondPlayerClip()));
  ASSERT_TRUE(p.waitReady());
  p.player->play();
  passPlayerTime(5s);
  p.player->pause();
  EXPECT_NEAR(p.recorder->slider->value(), 1.0, 0.02);
  // With a slider handed over, no positions go to the delegate.
  EXPECT_TRUE(p.recorder->positions.empty());
}

TEST(MZVideoPlayerTest, AnAssetWithoutTracksFailsWithTheStitchedStreamError) {
  const fs::path text = omvi::testing::sandbox() / "notes.mp4";
  // The file has the video extension but holds only text, so no playable tracks load. The wait
  // ends on the error rather than on readiness.
  std::ofstream(text) << "not a video";
  Playing p;
  p.player->setAsset(av::Asset::assetWithPath(text));
  ASSERT_TRUE(p.waitReady());
  ASSERT_TRUE(p.recorder->error);
  EXPECT_EQ(p.recorder->error->domain, "StitchedStreamPlayer");
  EXPECT_EQ(p.recorder->error->code, 0);
  EXPECT_EQ(p.recorder->error->localizedDescription(), "Item cannot be played");
  EXPECT_EQ(p.recorder->error->userInfo().value("NSLocalizedFailureReason", ""),
            "The assets tracks were loaded, but could not be made playable.");
  // After the failure no inner player exists.
  EXPECT_FALSE(p.player->player());
}

TEST(MZVideoPlayerTest, TheSpeakerHearsTheMixTheUserChose) {
  const fs::path quiet = omvi::testing::sandbox() / "heard.wav";
  const fs::path video =
      playerClip("tone.mp4", {.width = 64, .height = 48, .fps = 10, .seconds = 4});
  // Muted original under music with one burst at 0.5 s: only the burst is heard.
  {
    Playing p;
    p.player->setAsset(av::Asset::assetWithPath(video));
    p.player->setMuteOriginalSound(true);
    p.player->setAudioUrls({ns::Url::fileUrlWithPath(music(2))});
    ASSERT_TRUE(p.waitReady());
    // The shared output writes what is heard into the file until close is called. Closing must
    // happen before decoding so the file is complete.
    ASSERT_TRUE(av::AudioOutput::shared()->setFile(quiet));
    p.player->play();
    passPlayerTime(4500ms);
    av::AudioOutput::shared()->close();
    auto sound = edit::decodeSound(quiet);
    // The bursts in the music come at 0.5 s and, after the loop at 2 s, at 2.5 s. The windows
    // around 0.55 to 0.7 s and 2.55 to 2.7 s must be loud, and the windows before and between them
    // quiet.
    EXPECT_LT(edit::rms(sound, 0, 0.45), 0.01) << "the muted original stays silent";
    EXPECT_GT(edit::rms(sound, 0.55, 0.7), 0.2) << "the burst plays";
    EXPECT_GT(edit::rms(sound, 2.55, 2.7), 0.2) << "the music loops at 2 s";
    EXPECT_LT(edit::rms(sound, 1.0, 2.4), 0.01);
  }
  // Rate 2: the 4 s tone ends after 2 s, at the same pitch.
  {
    const fs::path fast = omvi::testing::sandbox() / "fast.wav";
    Playing p;
    p.player->setAsset(av::Asset::assetWithPath(video));
    ASSERT_TRUE(p.waitReady());
    ASSERT_TRUE(av::AudioOutput::shared()->setFile(fast));
    // The rate is set after readiness and before play. At rate 2 the 4 s tone takes 2 s, so 0.2 to
    // 1.8 s is loud and 2.1 to 2.9 s is silent.
    p.player->setRate(2.0f);
    p.player->play();
    passPlayerTime(3s);
    av::AudioOutput::shared()->close();
    auto sound = edit::decodeSound(fast);
    EXPECT_GT(edit::rms(sound, 0.2, 1.8), 0.1);
    EXPECT_LT(edit::rms(sound, 2.1, 2.9), 0.01);
    // Zero crossings over a second of the tone: 440 Hz has 880.
    std::size_t crossings = 0;
    // At 44100 samples per second this covers 0.5 s to 1.5 s of the capture. It counts the sign
    // changes between neighbouring samples.
    for (std::size_t i = 44100 / 2; i < 44100 * 3 / 2; ++i) {
      if ((sound[i - 1] < 0) != (sound[i] < 0)) ++crossings;
    }
    EXPECT_NEAR(static_cast<double>(crossings), 880, 30);
  }
}

}  // namespace
