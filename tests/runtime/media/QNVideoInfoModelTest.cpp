/*
 * Tests the video model's compress calls and its video information lookup against clips written
 * into the sandbox and probed afterwards. The compress helper wraps the callback-based compress
 * calls in a promise, waiting up to two minutes for a result and checking that the callback ran
 * once. Compression tests check the answer's path and size, then the output's codecs, dimensions,
 * frame rate and bit rate, and that failures give no answer and no new file. The information test
 * checks the reported dimensions and video composition of a rotated clip, a plain clip, an
 * audio-only file and a null asset.
 */
#include "runtime/media/QNVideoInfoModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/foundation/Url.h"
#include "testing/ExportClip.h"
#include "testing/MediaClip.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
using omvi::testing::clip::ClipOptions;

namespace {

fs::path makeClip(const std::string& name, const ClipOptions& options) {
  fs::path path = omvi::testing::sandbox() / name;
  omvi::testing::clip::writeClip(path, options);
  return path;
}

// Waits for the compressor's one answer.
template <class Start>
std::optional<Json> compress(Start start) {
  // Set by the callback from whatever thread runs it, so the test thread can block on the future.
  std::promise<std::optional<Json>> answer;
  int calls = 0;
  start([&](const std::optional<Json>& result) {
    ++calls;
    answer.set_value(result);
  });
  auto future = answer.get_future();
  // Two minutes bounds the wait; a compressor that never answers fails here.
  EXPECT_EQ(future.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  // calls is read after the wait, so it counts the answers given by the time the result was ready.
  EXPECT_EQ(calls, 1);
  return future.get();
}

TEST(QNVideoInfoModelTest, CompressesToTheGivenSizeRateAndBitRate) {
  fs::path source = makeClip("in.mp4", {320, 240, 60, 120, true, std::nullopt});
  fs::path output = omvi::testing::sandbox() / "out.mp4";
  auto result = compress([&](auto done) {
    QNVideoInfoModel::compressVideoWithVideoUrl(ns::Url::fileUrlWithPath(source), output.string(),
                                                500000, 24, 201, 150.4, done);
  });
  ASSERT_TRUE(result.has_value());
  // The answer gives back the given output path and a size equal to the file actually written.
  EXPECT_EQ((*result)["tempFilePath"], output.string());
  EXPECT_EQ((*result)["size"].get<std::uintmax_t>(), fs::file_size(output));

  auto probe = omvi::testing::clip::probe(output);
  EXPECT_EQ(probe.videoCodec, "h264");
  // Asked for 201 by 150.4, the output is expected at 202 by 150.
  EXPECT_EQ(probe.width, 202);
  EXPECT_EQ(probe.height, 150);
  EXPECT_NEAR(probe.frameRate, 24, 0.01);
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
  // The bit rate may differ by up to a quarter of the 500000 asked for.
  EXPECT_NEAR(probe.videoBitRate, 500000, 500000 * 0.25);
  EXPECT_EQ(probe.audioCodec, "aac");
}

TEST(QNVideoInfoModelTest, ShortFormHalvesTheSizeAtThirtyFramesASecond) {
  fs::path source = makeClip("in.mp4", {320, 240, 60, 60, false, std::nullopt});
  fs::path output = omvi::testing::sandbox() / "half.mp4";
  auto result = compress([&](auto done) {
    QNVideoInfoModel::compressVideoWithVideoUrl(ns::Url::fileUrlWithPath(source), output.string(),
                                                done);
  });
  ASSERT_TRUE(result.has_value());
  auto probe = omvi::testing::clip::probe(output);
  EXPECT_EQ(probe.width, 160);
  EXPECT_EQ(probe.height, 120);
  EXPECT_NEAR(probe.frameRate, 30, 0.01);
  // The short form is expected to halve each side of 320 by 240 and give 30 frames at 30 frames a
  // second.
  EXPECT_EQ(probe.videoFrames, 30);
}

TEST(QNVideoInfoModelTest, FailuresAnswerNothingAndLeaveNoFile) {
  fs::path source = makeClip("in.mp4", {64, 48, 25, 5, false, std::nullopt});
  fs::path output = omvi::testing::sandbox() / "out.mp4";
  const ns::Url url = ns::Url::fileUrlWithPath(source);

  EXPECT_FALSE(compress([&](auto done) {
    QNVideoInfoModel::compressVideoWithVideoUrl(
        ns::Url::fileUrlWithPath(omvi::testing::sandbox() / "missing.mp4"), output.string(), done);
  }));
  EXPECT_FALSE(compress([&](auto done) {
    QNVideoInfoModel::compressVideoWithVideoUrl(url, output.string(), 100000, 25, 0, 48, done);
  }));
  EXPECT_FALSE(compress([&](auto done) {
    QNVideoInfoModel::compressVideoWithVideoUrl(url, output.string(), 100000, 25, -64, 48, done);
  }));
  // None of the three failures creates the output file.
  EXPECT_FALSE(fs::exists(output));

  std::ofstream(output) << "older file";
  EXPECT_FALSE(compress([&](auto done) {
    // An output path that already exists makes even valid arguments fail.
    QNVideoInfoModel::compressVideoWithVideoUrl(url, output.string(), 100000, 25, 64, 48, done);
  }));
  // 10 bytes is the length of "older file", so the existing file is left untouched.
  EXPECT_EQ(fs::file_size(output), 10u);
}

TEST(QNVideoInfoModelTest, DescribesTheUprightVideoWithAComposition) {
  fs::path portrait =
      makeClip("portrait.mp4", {320, 240, 25, 5, false, std::array<double, 4>{0, 1, -1, 0}});
  auto info = QNVideoInfoModel::getVideoInfoByAsset(av::Asset::assetWithPath(portrait));
  ASSERT_NE(info, nullptr);
  // The stored 320 by 240 frames with a quarter-turn transform are reported upright as 240 by 320.
  EXPECT_EQ(info->width(), 240);
  EXPECT_EQ(info->height(), 320);
  ASSERT_NE(info->videoComposition(), nullptr);
  EXPECT_EQ(info->videoComposition()->renderSize(), (cg::Size{240, 320}));
  EXPECT_EQ(info->videoComposition()->layerTransform(), (cg::AffineTransform{0, 1, -1, 0, 0, 0}));
  // The composition's frame duration is 1/30 of a second.
  EXPECT_DOUBLE_EQ(info->videoComposition()->frameDuration().seconds(), 1.0 / 30);

  fs::path landscape = makeClip("landscape.mp4", {320, 240, 25, 5, false, std::nullopt});
  auto plain = QNVideoInfoModel::getVideoInfoByAsset(av::Asset::assetWithPath(landscape));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->width(), 320);
  EXPECT_EQ(plain->height(), 240);

  fs::path song = omvi::testing::sandbox() / "song.mp3";
  omvi::testing::media::writeAudio(song, {});
  // A file with only audio has no video information, and a null asset gives null too.
  EXPECT_EQ(QNVideoInfoModel::getVideoInfoByAsset(av::Asset::assetWithPath(song)), nullptr);
  EXPECT_EQ(QNVideoInfoModel::getVideoInfoByAsset(nullptr), nullptr);
}

}  // namespace
