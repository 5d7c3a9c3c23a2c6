// The whole road through hostapp: a video picked from the library, trimmed, given a text and a
// sticker over a song in the video editor, and received by the page as an MP4 that is probed and
// decoded: its pictures, its sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "testing/EditClip.h"
#include "testing/MediaProbe.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

// A phone without a home indicator: 375 × 667 points at scale 2, a 20-point status bar. The
// editor shows as a page sheet from 30 points down, 637 high.
constexpr double kScale = 2;
// The gallery grid's first cell, clear of its select button.
const Json kFirstCell = Json::array({30, 120});
constexpr double kSheetTop = 30;
// Clip mode: the trimmer strip is 275 points wide from x 50; its selection row is 56 high, 12
// below the strip's top at 503 in the sheet. The clip toolbar's confirm button is at the right
// of the bottom 44 points.
constexpr double kStripLeft = 50;
constexpr double kStripRight = 325;
constexpr double kStripRow = kSheetTop + 503 + 12 + 28;
const Json kClipConfirm = Json::array({343, 645});
// Out of clip mode the video fills the width, 211 high from 213 in the sheet.
constexpr double kVideoTop = kSheetTop + 213;
constexpr double kVideoScale = 640.0 / 375;  // video pixels per point
// A new sticker lands in the middle of the video; the text and the sticker are moved to these
// centres (points on screen).
constexpr double kMiddleX = 187.5;
constexpr double kMiddleY = kVideoTop + 211 / 2.0;
constexpr double kTextX = 107.5, kTextY = kVideoTop + 50.5;
constexpr double kStickerX = 277.5, kStickerY = kVideoTop + 130.5;
// The editing toolbar's first tool (stickers); the sticker bar's first sticker, under the bar's
// group titles; a point of the bar that is no sticker.
const Json kStickerTool = Json::array({47, 645});
const Json kFirstSticker = Json::array({51, 392});
const Json kStickerBarBlank = Json::array({300, 600});

using omvi::testing::line;
using omvi::testing::PageScript;

cg::ImageRef decodeRoadFrame(const fs::path& file) {
  auto source = cg::ImageSource::createWithFile(file);
  return source ? source->createImageAtIndex(0) : nullptr;
}

// The picture `seconds` into the video, as the reference decoder shows it.
cg::ImageRef frameAt(const fs::path& video, double seconds, const fs::path& png) {
  omvi::testing::commandOutput("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i '" +
                               video.string() + "' -frames:v 1 '" + png.string() + "' 2>&1");
  return decodeRoadFrame(png);
}

int luma(const cg::Pixel& p) { return (p.r * 299 + p.g * 587 + p.b * 114) / 1000; }
bool grey(const cg::Pixel& p) { return std::abs(p.r - p.g) <= 6 && std::abs(p.g - p.b) <= 6; }
bool stickerBlue(const cg::Pixel& p) { return p.b > 200 && p.r < 110 && p.g > 110 && p.g < 190; }

// The brightest grey pixel of a box (pixels).
int brightest(const cg::ImageRef& image, int x0, int y0, int x1, int y1) {
  int best = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      cg::Pixel p = image->pixelAt(x, y);
      if (grey(p)) best = std::max(best, luma(p));
    }
  }
  return best;
}

// The full-range grey a decoder shows for second `s` of the source.
int shownGrey(int s) {
  return static_cast<int>(std::lround((edit::secondLuma(s) - 16) * 255.0 / 219));
}

TEST(VideoEditorRoadHostAppTest, APickedClipTrimmedWithTextStickerAndMusicReachesThePage) {
  const fs::path root = omvi::testing::sandbox();
  const fs::path data = root / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  fs::create_directories(root / "seed");
  // Ten seconds, each one grey brighter than the last, with a silent sound track.
  edit::writeClip(root / "seed" / "clip.mp4", {.width = 640,
                                               .height = 360,
                                               .fps = 30,
                                               .seconds = 10,
                                               .sound = edit::ClipOptions::Sound::Bursts,
                                               .secondSteps = true});
  edit::writeClip(doc / "music.m4a", {.seconds = 8, .video = false});
  const Json device = {{"screen", {{"width", 375}, {"height", 667}, {"scale", kScale}}},
                       {"safeAreaInsets", {{"portrait", {{"top", 20}, {"bottom", 0}}}}},
                       {"statusBarHeight", {{"portrait", 20}}},
                       {"permissions", {{"photos", "authorized"}}},
                       {"photoLibrary", {{"seed", (root / "seed").string()}}}};
  const fs::path clipShot = root / "clip.png";
  const fs::path placedShot = root / "placed.png";
  const Json open = {{"callback", "ve"},
                     {"src", {{"answer", "pick"}}},
                     {"dst", "_doc/edited.mp4"},
                     {"operationType", 78},
                     {"defaultOperationType", 68},
                     {"attrs", {{"MZVideoEditAudioUrlsAttributeName", {"_doc/music.m4a"}}}}};
  auto dragFrom = [](double x0, double y0, double x1, double y1) {
    return line({{"drag", Json::array({{x0, y0}, {(x0 + x1) / 2, (y0 + y1) / 2}, {x1, y1}})},
                 {"seconds", 0.5}});
  };
  const PageScript settle = PageScript().advance(1).waitIdle();
  const PageScript script =
      // The page picks the video on its own page.
      line({{"exec", "Gallery"}, {"action", "pick"}, {"args", {"pick", {{"filter", "video"}}}}}) +
      line({{"advance", 2}}) + line({{"find", "QNKVAssetCell"}}) + line({{"tap", kFirstCell}}) +
      line({{"advance", 1}}) + line({{"find", "QNKVVideoPreviewCell"}}) + line({{"tap", "Done"}}) +
      line({{"wait", "callback"}, {"callback", "pick"}, {"final", true}, {"timeout", 120}}) +
      // The editor opens on the pick in clip mode.
      line({{"videoEditor", open}}) + settle + line({{"screenshot", clipShot.string()}}) +
      line({{"dump", true}}) +
      // Two seconds in from the start, four back from the end; confirmed.
      dragFrom(kStripLeft, kStripRow, kStripLeft + 55, kStripRow) +
      dragFrom(kStripRight, kStripRow, kStripRight - 110, kStripRow) + line({{"advance", 0.5}}) +
      line({{"find", "00:02"}}) + line({{"find", "00:06"}}) + line({{"find", "00:04"}}) +
      line({{"tap", kClipConfirm}}) + settle +
      // The text bar is next.
      line({{"find", "MZTextBar"}}) + line({{"type", "HELLO"}}) + line({{"tap", "OK"}}) + settle +
      // The first sticker brings a coach mark; a tap takes it away before the text moves.
      line({{"find", "Pinch to resize and rotate"}}) + line({{"tap", {300, 420}}}) + settle +
      dragFrom(kMiddleX, kMiddleY, kTextX, kTextY) + settle +
      // A sticker from the sticker bar, its coach mark tapped away, moved down to the right.
      line({{"tap", kStickerTool}}) + settle + line({{"find", "Touch and hold to preview"}}) +
      line({{"tap", kStickerBarBlank}}) + settle + line({{"tap", kFirstSticker}}) + settle +
      dragFrom(kMiddleX, kMiddleY, kStickerX, kStickerY) + settle +
      line({{"screenshot", placedShot.string()}}) + line({{"tap", "OK"}}) +
      line({{"wait", "callback"}, {"callback", "ve"}, {"timeout", 120}});
  auto run = script.play({.data = data, .device = device});
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(run.answer("pick")["status"], 1) << run.answer("pick").dump();

  auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 8u);
  const char* found[] = {"a video in the grid",
                         "its page",
                         "00:02",
                         "00:06",
                         "00:04",
                         "text bar",
                         "the pinch coach mark",
                         "the sticker bar's coach mark"};
  for (std::size_t i = 0; i < finds.size(); ++i) {
    EXPECT_EQ(finds[i]["found"].size(), 1u) << found[i];
  }

  // Clip mode: the video fitted above the strip, the strip's frames from dark to light.
  auto clip = decodeRoadFrame(clipShot);
  ASSERT_TRUE(clip);
  auto at = [](const cg::ImageRef& image, double x, double y) {
    return image->pixelAt(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
  };
  const cg::Pixel video = at(clip, 187, kSheetTop + 256);
  EXPECT_TRUE(grey(video));
  EXPECT_GE(luma(video), shownGrey(0) - 8) << "the video's first seconds";
  EXPECT_LE(luma(video), shownGrey(1) + 8);
  EXPECT_LT(luma(at(clip, 187, kSheetTop + 150)), 10) << "black above the video";
  EXPECT_LT(luma(at(clip, 10, kSheetTop + 256)), 10) << "black beside it";
  const int stripStart = luma(at(clip, kStripLeft + 10, kStripRow));
  const int stripEnd = luma(at(clip, kStripRight - 10, kStripRow));
  EXPECT_GT(stripEnd, stripStart + 60) << "frames along the strip";
  const auto dumps = run.with("viewTree");
  ASSERT_EQ(dumps.size(), 1u);
  std::string tree;
  for (const auto& l : dumps[0]["viewTree"]) tree += l.get<std::string>() + "\n";
  for (const char* view :
       {"MZVideoEditingView", "MZVideoClippingView", "MZDataFilterVideoView", "MZVideoTrimmerView",
        "MZVideoTrimmerGridView", "MZVideoClipToolbar", "text=\"00:00\"", "text=\"00:10\""}) {
    EXPECT_NE(tree.find(view), std::string::npos) << view << "\n" << tree;
  }
  const std::size_t handle = tree.find("MZResizeImageControl");
  ASSERT_NE(handle, std::string::npos);
  EXPECT_NE(tree.find("MZResizeImageControl", handle + 1), std::string::npos) << "two handles";
  const std::size_t strip = tree.find("MZVideoTrimmerView");
  const std::size_t grid = tree.find("MZVideoTrimmerGridView");
  std::size_t frames = 0;
  for (std::size_t p = tree.find("UIImageView", strip); p < grid;
       p = tree.find("UIImageView", p + 1)) {
    ++frames;
  }
  EXPECT_GE(frames, 10u) << "frames along the strip";
  EXPECT_EQ(tree.find("MZTextBar"), std::string::npos) << "nothing else open yet";

  // The text and the sticker where they were put, on the video.
  auto placed = decodeRoadFrame(placedShot);
  ASSERT_TRUE(placed);
  EXPECT_GT(
      brightest(placed, static_cast<int>((kTextX - 45) * kScale),
                static_cast<int>((kTextY - 12) * kScale), static_cast<int>((kTextX + 45) * kScale),
                static_cast<int>((kTextY + 12) * kScale)),
      230)
      << "white letters";
  EXPECT_TRUE(stickerBlue(at(placed, kStickerX, kStickerY)));
  EXPECT_TRUE(grey(at(placed, kMiddleX, kMiddleY))) << "the middle left free";
  EXPECT_FALSE(stickerBlue(at(placed, kTextX, kTextY)));

  // The page's answer, and the file as ffprobe reads it.
  const Json answer = run.answer("ve");
  ASSERT_EQ(answer.value("status", 0), 1) << answer.dump() << run.errors;
  const Json& message = answer["message"];
  EXPECT_EQ(message["file"], "_doc/edited.mp4");
  EXPECT_NEAR(message["duration"].get<double>(), 4, 0.15);
  EXPECT_EQ(message["width"], 640);
  EXPECT_EQ(message["height"], 360);
  const fs::path file = doc / "edited.mp4";
  const auto probe = omvi::testing::MediaProbe::of(file);
  ASSERT_TRUE(probe.read);
  EXPECT_NEAR(probe.duration, 4, 0.15);
  const auto videoStream = probe.first("video");
  const auto soundStream = probe.first("audio");
  EXPECT_EQ(videoStream.codec, "h264");
  EXPECT_EQ(videoStream.profile, "High");
  EXPECT_EQ(videoStream.width, 640);
  EXPECT_EQ(videoStream.height, 360);
  EXPECT_EQ(videoStream.frameRate, "30/1");
  EXPECT_EQ(soundStream.codec, "aac");
  EXPECT_EQ(soundStream.sampleRate, 44100);
  EXPECT_EQ(soundStream.channels, 2);

  // Early and late pictures: the source's seconds 2 and 5, the text and the sticker on them.
  struct Moment {
    double at;
    int second;
  };
  for (const Moment m : {Moment{0.2, 2}, Moment{3.8, 5}}) {
    SCOPED_TRACE(m.at);
    auto frame = frameAt(file, m.at, root / ("frame" + std::to_string(m.second) + ".png"));
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width(), 640);
    const cg::Pixel background = frame->pixelAt(600, 20);
    EXPECT_TRUE(grey(background));
    EXPECT_NEAR(luma(background), shownGrey(m.second), 8);
    auto videoPixel = [&](double x, double y) {
      return frame->pixelAt(static_cast<int>(x * kVideoScale),
                            static_cast<int>((y - kVideoTop) * kVideoScale));
    };
    EXPECT_TRUE(stickerBlue(videoPixel(kStickerX, kStickerY)));
    EXPECT_NEAR(luma(videoPixel(kMiddleX, kMiddleY)), shownGrey(m.second), 8);
    EXPECT_GT(brightest(frame, static_cast<int>((kTextX - 45) * kVideoScale),
                        static_cast<int>((kTextY - kVideoTop - 12) * kVideoScale),
                        static_cast<int>((kTextX + 45) * kVideoScale),
                        static_cast<int>((kTextY - kVideoTop + 12) * kVideoScale)),
              220)
        << "white letters";
  }

  // The song alone (the clip is silent), from full to about 0.3 of it by the end.
  const std::vector<float> sound = edit::decodeSound(file);
  const double full = 0.3 / std::sqrt(2.0);  // the song's tone
  EXPECT_NEAR(edit::rms(sound, 0.0, 0.2) / full, 0.98, 0.06);
  EXPECT_NEAR(edit::rms(sound, 1.9, 2.1) / full, 0.65, 0.06);
  EXPECT_NEAR(edit::rms(sound, 3.75, 3.95) / full, 0.32, 0.06);
}

// The song road as users take it: a 1080p clip from the camera roll, trimmed, a text typed, and a
// song shorter than a third of the range, which loops under the whole of it.
TEST(VideoEditorRoadHostAppTest, ASongShorterThanAThirdOfTheRangeRunsUnderItsWholeLength) {
  const fs::path root = omvi::testing::sandbox();
  const fs::path data = root / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  fs::create_directories(root / "seed");
  // Four seconds of 1080p H.264 with a silent sound track, as a phone records them.
  const fs::path clip = root / "seed" / "clip.mp4";
  omvi::testing::commandOutput(
      "ffmpeg -v error -y -f lavfi -i color=c=0x4060a0:s=1920x1080:r=30:d=4 -f lavfi -i "
      "anullsrc=r=44100:cl=stereo -t 4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac '" +
      clip.string() + "' 2>&1");
  ASSERT_EQ(omvi::testing::MediaProbe::of(clip).first("video").height, 1080);
  // A song of 0.7 s that starts with a quarter-second tone: each time it comes round shows.
  edit::writeClip(
      doc / "song.m4a",
      {.seconds = 0.7, .video = false, .sound = edit::ClipOptions::Sound::Bursts, .bursts = {0}});
  const double song = omvi::testing::MediaProbe::of(doc / "song.m4a").duration;
  ASSERT_LT(song, 0.8);
  const Json device = {{"screen", {{"width", 375}, {"height", 667}, {"scale", kScale}}},
                       {"safeAreaInsets", {{"portrait", {{"top", 20}, {"bottom", 0}}}}},
                       {"statusBarHeight", {{"portrait", 20}}},
                       {"permissions", {{"photos", "authorized"}}},
                       {"photoLibrary", {{"seed", (root / "seed").string()}}}};
  const Json open = {{"callback", "ve"},
                     {"src", {{"answer", "pick"}}},
                     {"dst", "_doc/song.mp4"},
                     {"operationType", 78},
                     {"defaultOperationType", 68},
                     {"attrs", {{"MZVideoEditAudioUrlsAttributeName", {"_doc/song.m4a"}}}}};
  auto drag = [](double from, double to) {
    return line(
        {{"drag", Json::array({{from, kStripRow}, {(from + to) / 2, kStripRow}, {to, kStripRow}})},
         {"seconds", 0.5}});
  };
  const PageScript settle = PageScript().advance(1).waitIdle();
  const PageScript script =
      line({{"exec", "Gallery"}, {"action", "pick"}, {"args", {"pick", {{"filter", "video"}}}}}) +
      line({{"advance", 2}}) + line({{"tap", kFirstCell}}) + line({{"advance", 1}}) +
      line({{"tap", "Done"}}) +
      line({{"wait", "callback"}, {"callback", "pick"}, {"final", true}, {"timeout", 120}}) +
      line({{"videoEditor", open}}) + settle +
      // A fifth of the strip off each end: 0.8 s to 3.2 s of the clip.
      drag(kStripLeft, kStripLeft + 55) + drag(kStripRight, kStripRight - 55) +
      line({{"advance", 0.5}}) + line({{"tap", kClipConfirm}}) + settle +
      line({{"find", "MZTextBar"}}) + line({{"type", "HELLO"}}) + line({{"tap", "OK"}}) + settle +
      line({{"find", "Pinch to resize and rotate"}}) + line({{"tap", {300, 420}}}) + settle +
      line({{"tap", "OK"}}) + line({{"wait", "callback"}, {"callback", "ve"}, {"timeout", 120}});
  auto run = script.play({.data = data, .device = device});
  ASSERT_EQ(run.status, 0) << "hostapp ended badly (-1: a crash)\n" << run.errors;
  ASSERT_EQ(run.answer("pick")["status"], 1) << run.answer("pick").dump();
  const auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 2u) << run.errors;
  EXPECT_EQ(finds[0]["found"].size(), 1u) << "the text bar";
  EXPECT_EQ(finds[1]["found"].size(), 1u) << "the text's coach mark";

  const Json answer = run.answer("ve");
  ASSERT_EQ(answer.value("status", 0), 1) << answer.dump() << run.errors;
  EXPECT_EQ(answer["message"]["file"], "_doc/song.mp4");
  const double range = 2.4;
  EXPECT_NEAR(answer["message"]["duration"].get<double>(), range, 0.15);
  EXPECT_EQ(answer["message"]["width"], 1920);
  EXPECT_EQ(answer["message"]["height"], 1080);
  const fs::path file = doc / "song.mp4";
  const auto probe = omvi::testing::MediaProbe::of(file);
  ASSERT_TRUE(probe.read);
  ASSERT_EQ(probe.count("video"), 1);
  ASSERT_EQ(probe.count("audio"), 1);
  const auto video = probe.first("video");
  const auto sound = probe.first("audio");
  EXPECT_EQ(video.width, 1920);
  EXPECT_EQ(video.height, 1080);
  EXPECT_NEAR(video.duration, range, 0.15);
  // The sound runs as long as the pictures, not one song's length.
  EXPECT_NEAR(sound.duration, video.duration, 0.1);

  // The song comes round four times, its tone each time at the start and silence after, fading
  // from full to 0.3 of itself over the range: looped, not stretched or stopped.
  const std::vector<float> samples = edit::decodeSound(file);
  const double full = 0.5 / std::sqrt(2.0);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const double at = round * song;
    const double volume = 1.0 - 0.7 * (at + 0.11) / range;
    EXPECT_NEAR(edit::rms(samples, at + 0.02, at + 0.2), full * volume, 0.05);
    if (round < 3) EXPECT_LT(edit::rms(samples, at + 0.35, at + 0.65), 0.01);
  }
}

}  // namespace
