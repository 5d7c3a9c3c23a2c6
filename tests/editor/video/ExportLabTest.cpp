// editor-lab page scripts for the edited-video export, its files checked with ffprobe and by
// decoding their frames and sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Json.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"
#include "testing/EditClip.h"
#include "testing/MediaProbe.h"
#include "tests/editor/video/VideoLabScript.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

// Turns every luma value v into 255 − v, so frames exported with filterType 11 can be read by
// frameIndex like unfiltered ones.
edit::Frame inverted(edit::Frame frame) {
  for (auto& v : frame.luma) v = static_cast<std::uint8_t>(255 - v);
  return frame;
}

// Each call is editor-lab's, numbered cb1, cb2 ... and waited for.
class ExportLabTest : public video_test::LabScript {
 protected:
  // Each (name, arguments) pair becomes one call in order, so the replies are cb1, cb2 ... in the
  // same order. No profile is passed to the script run.
  omvi::testing::HostRun play(const std::vector<std::pair<std::string, Json>>& calls) {
    omvi::testing::PageScript script;
    for (const auto& step : calls) call(script, step.first, step.second);
    return LabScript::play(script);
  }
};

TEST_F(ExportLabTest, RateSoundAndMusic) {
  // The music clip carries a single burst at 0 s, and silent.mp4 already exists, so its export
  // must overwrite it.
  edit::writeClip(doc_ / "ten.mp4", {.seconds = 10});
  edit::writeClip(
      doc_ / "music.m4a",
      {.seconds = 4, .video = false, .sound = edit::ClipOptions::Sound::Bursts, .bursts = {0}});
  { std::ofstream(doc_ / "silent.mp4") << "an older file"; }
  auto run =
      play({{"exportVideo", {{"src", "_doc/ten.mp4"}, {"dst", "_doc/fast.mp4"}, {"rate", 2}}},
            {"exportVideo", {{"src", "_doc/ten.mp4"}, {"dst", "_doc/slow.mp4"}, {"rate", 0.5}}},
            {"exportVideo",
             {{"src", "_doc/ten.mp4"}, {"dst", "_doc/silent.mp4"}, {"originalSound", false}}},
            {"exportVideo",
             {{"src", "_doc/ten.mp4"},
              {"dst", "_doc/music.mp4"},
              {"originalSound", false},
              {"music", {"_doc/music.m4a"}}}},
            {"assetInfo", {{"src", "_doc/ten.mp4"}}}});
  // Each of the four exports must end without error, with a progress list whose last value is 1.
  for (const char* cb : {"cb1", "cb2", "cb3", "cb4"}) {
    Json m = message(run, cb);
    EXPECT_TRUE(m["error"].is_null()) << cb << m.dump();
    ASSERT_FALSE(m["progress"].empty()) << cb;
    EXPECT_FLOAT_EQ(m["progress"].back().get<float>(), 1.0f) << cb;
  }
  const double frame = 1.0 / 30;
  const auto fast = omvi::testing::MediaProbe::of(doc_ / "fast.mp4");
  // Rate 2 halves the 10 s to 5 s and rate 0.5 doubles it to 20 s; the tolerance is one 30 fps
  // frame plus 0.03 s.
  EXPECT_NEAR(fast.duration, 5.0, frame + 0.03);
  EXPECT_EQ(fast.count("audio"), 1);
  const auto slow = omvi::testing::MediaProbe::of(doc_ / "slow.mp4");
  EXPECT_NEAR(slow.duration, 20.0, frame + 0.03);
  ASSERT_EQ(slow.count("video"), 1);
  const auto slowVideo = slow.first("video");
  // H.264 High with no B-frames, in line with the profile and frame-reordering settings the
  // presets produce.
  EXPECT_EQ(slowVideo.codec, "h264");
  EXPECT_EQ(slowVideo.profile, "High");
  EXPECT_EQ(slowVideo.hasBFrames, 0);
  // At half speed each source frame lasts twice as long.
  auto slowFrames = edit::decodeFrames(doc_ / "slow.mp4");
  // 300 frames over 20 s, so frame 150 falls at 150 × 2/30 = 10 s and still carries source index
  // 150.
  ASSERT_EQ(slowFrames.size(), 300u);
  EXPECT_EQ(edit::frameIndex(slowFrames[0]), 0);
  EXPECT_EQ(edit::frameIndex(slowFrames[150]), 150);
  EXPECT_NEAR(slowFrames[150].time, 10.0, 0.01);
  // The sound keeps its pitch: still a 440 Hz tone at its level.
  auto slowSound = edit::decodeSound(doc_ / "slow.mp4");
  // A 0.3-amplitude tone has RMS 0.3/√2 ≈ 0.212, and the 5–15 s window stays clear of both ends.
  EXPECT_NEAR(edit::rms(slowSound, 5, 15), 0.3 / std::sqrt(2.0), 0.04);

  const auto silent = omvi::testing::MediaProbe::of(doc_ / "silent.mp4");
  EXPECT_EQ(silent.count("video"), 1);
  // With the original sound off and no music, the file is video only.
  EXPECT_EQ(silent.count("audio"), 0);

  // The 4 s of music come back at 0, 4 and 8 s, fading from full towards 30 %.
  auto music = edit::decodeSound(doc_ / "music.mp4");
  // RMS of a 0.5-amplitude burst at full volume.
  const double full = 0.5 / std::sqrt(2.0);
  for (double at : {0.0, 4.0, 8.0}) {
    SCOPED_TRACE(at);
    // Volume falls linearly from 1 towards 0.3 over the 10 s, read at the burst's middle 0.125 s
    // in. At 4 s it is 1 − 0.7 × 4.125/10 ≈ 0.711.
    const double volume = 1.0 - 0.7 * (at + 0.125) / 10.0;
    EXPECT_NEAR(edit::rms(music, at + 0.02, at + 0.23), full * volume, 0.04);
    // Between bursts the music is near silent, so each loop holds only its own burst.
    EXPECT_LT(edit::rms(music, at + 0.5, at + 3.5), 0.01);
  }

  Json info = message(run, "cb5");
  // The unrotated 160×90 clip reports 0 degrees and a first image of the same size.
  EXPECT_EQ(info["degrees"], 0);
  EXPECT_EQ(info["displaySize"], Json::array({160, 90}));
  EXPECT_EQ(info["firstImage"], (Json{{"width", 160}, {"height", 90}}));
}

TEST_F(ExportLabTest, FilterOverlayTurnAndCancel) {
  edit::writeClip(doc_ / "short.mp4", {.seconds = 1});
  edit::writeClip(doc_ / "tall.mp4", {.width = 1920,
                                      .height = 1080,
                                      .seconds = 0.2,
                                      .transform = std::array<double, 4>{0, 1, -1, 0}});
  edit::writeClip(doc_ / "long.mp4", {.width = 320, .height = 180, .seconds = 8});
  // Left half opaque white, right half clear; stretched over the whole frame.
  auto context = cg::Context::createBitmap(40, 20);
  context->setFillColor(ui::Color::whiteColor());
  context->fillRect({0, 0, 20, 20});
  auto png = ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(context->makeImage()));
  std::ofstream(doc_ / "overlay.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));

  auto run =
      play({{"exportVideo",
             {{"src", "_doc/short.mp4"}, {"dst", "_doc/inverted.mp4"}, {"filterType", 11}}},
            {"exportVideo",
             {{"src", "_doc/short.mp4"},
              {"dst", "_doc/overlay.mp4"},
              {"overlay", {{"png", "_doc/overlay.png"}, {"size", {80, 45}}}}}},
            {"exportVideo", {{"src", "_doc/tall.mp4"}, {"dst", "_doc/tall-out.mp4"}}},
            {"exportVideo",
             {{"src", "_doc/long.mp4"}, {"dst", "_doc/cancelled.mp4"}, {"cancelAfter", 0.1}}},
            {"assetInfo", {{"src", "_doc/tall.mp4"}}},
            {"exportVideo", {{"src", "_doc/nothing.mp4"}, {"dst", "_doc/x.mp4"}}}});
  // The first three exports must succeed; cb4 and cb6 are checked for their errors below.
  for (const char* cb : {"cb1", "cb2", "cb3"})
    EXPECT_TRUE(message(run, cb)["error"].is_null()) << cb;

  // 30 frames a second to the end of the longest track (the sound's, a little longer).
  auto frames = edit::decodeFrames(doc_ / "inverted.mp4");
  ASSERT_GE(frames.size(), 30u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Past the 30th frame the picture stays on the last source frame, so the expected index is
    // capped at 29.
    EXPECT_EQ(edit::frameIndex(inverted(frames[i])), std::min(int(i), 29));
  }

  auto overlaid = edit::decodeFrames(doc_ / "overlay.mp4");
  ASSERT_GE(overlaid.size(), 30u);
  for (const auto& f : overlaid) {
    EXPECT_GT(f.lumaAt(20, 60), 220);         // under the white half
    EXPECT_NEAR(f.lumaAt(140, 60), 128, 12);  // the picture shows through
  }

  const auto tall = omvi::testing::MediaProbe::of(doc_ / "tall-out.mp4");
  ASSERT_EQ(tall.count("video"), 1);
  // The quarter-turned 1920×1080 source comes out upright as 1080×1920.
  EXPECT_EQ(tall.first("video").width, 1080);
  EXPECT_EQ(tall.first("video").height, 1920);

  Json cancelled = message(run, "cb4");
  ASSERT_TRUE(cancelled["error"].is_object()) << cancelled.dump();
  // A cancel after 0.1 s reports code -101 in this domain and leaves no file at the output path.
  EXPECT_EQ(cancelled["error"]["domain"], "MZFilterVideoExportSessionError");
  EXPECT_EQ(cancelled["error"]["code"], -101);
  EXPECT_FALSE(fs::exists(doc_ / "cancelled.mp4"));

  Json info = message(run, "cb5");
  // assetInfo reports the turn as 90 degrees, with a portrait display size and a portrait first
  // image.
  EXPECT_EQ(info["degrees"], 90);
  EXPECT_EQ(info["displaySize"], Json::array({1080, 1920}));
  EXPECT_EQ(info["firstImage"]["height"].get<int>() > info["firstImage"]["width"].get<int>(), true);

  Json missing = message(run, "cb6");
  // A missing source fails before any export with code -100 and this message.
  EXPECT_EQ(missing["error"]["code"], -100);
  EXPECT_EQ(missing["error"]["message"], "exportSession init fail");
}

}  // namespace
