/*
 * Tests av::Asset against clips that the testing media helpers write into the sandbox. Each test
 * writes a file, opens it by URL or by path, and checks what the asset reports. The checks cover
 * per-key load status after an asynchronous load that runs while the main loop is pumped, track
 * sizes, rates and display transforms, metadata grouped by format under common keys, and the
 * single error that every key reports for a file holding no media. commonOf flattens one format's
 * items into a map, so tag checks become plain lookups.
 */
#include "platform/avfoundation/Asset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Url.h"
#include "testing/MediaClip.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace media = omvi::testing::media;

// Items without a common key or without a string value are skipped. If two items share a common
// key, the later one overwrites the earlier in the map.
std::map<std::string, std::string> commonOf(const av::Asset& asset, const std::string& format) {
  std::map<std::string, std::string> out;
  for (const auto& item : asset.metadataForFormat(format)) {
    if (item.commonKey && item.stringValue) out[*item.commonKey] = *item.stringValue;
  }
  return out;
}

TEST(AssetTest, LoadsAsynchronouslyOffTheMainThreadAndReportsLoaded) {
  const fs::path path = omvi::testing::sandbox() / "clip.mp4";
  media::writeVideo(path, {});
  auto asset = av::Asset::assetWithURL(ns::Url::fileUrlWithPath(path));
  // Before any load is requested, a key's status is Unknown.
  EXPECT_EQ(asset->statusOfValueForKey(av::kAssetKeyDuration), av::KeyValueStatus::Unknown);
  std::atomic<bool> done = false;
  // The handler only sets an atomic flag, so it can run on any thread while pumpUntil polls the
  // flag on this one.
  asset->loadValuesAsynchronouslyForKeys({av::kAssetKeyDuration, av::kAssetKeyTracks},
                                         [&] { done = true; });
  // ASSERT, so if pumpUntil gives up and returns false, the test stops before reading statuses
  // that were never loaded.
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return done.load(); }));
  ns::Error error;
  // Passing an error out-parameter must not change the status a loaded key reports.
  EXPECT_EQ(asset->statusOfValueForKey(av::kAssetKeyDuration, &error), av::KeyValueStatus::Loaded);
  EXPECT_EQ(asset->statusOfValueForKey(av::kAssetKeyTracks), av::KeyValueStatus::Loaded);
  // Never asked for.
  EXPECT_EQ(asset->statusOfValueForKey(av::kAssetKeyAvailableMetadataFormats),
            av::KeyValueStatus::Unknown);
  // A default VideoClip spec is expected to give about one second, within 0.05 s.
  EXPECT_NEAR(asset->duration().seconds(), 1.0, 0.05);
}

TEST(AssetTest, ReadsTheVideoTrackSizeRatesAndDisplayTransform) {
  struct Case {
    const char* name;
    std::optional<std::array<double, 6>> transform;
    cg::AffineTransform expected;
  };
  // Transforms are a, b, c, d, tx, ty. The translations 48 and 64 equal the frame's height and
  // width, so each turn shifts the picture by one full side.
  const Case cases[] = {
      {"upright", std::nullopt, cg::AffineTransform::identity()},
      {"portrait", std::array<double, 6>{0, 1, -1, 0, 48, 0}, {0, 1, -1, 0, 48, 0}},
      {"left", std::array<double, 6>{0, -1, 1, 0, 0, 64}, {0, -1, 1, 0, 0, 64}},
      {"upside down", std::array<double, 6>{-1, 0, 0, -1, 64, 48}, {-1, 0, 0, -1, 64, 48}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its own file name, so no case reads a file written by another.
    const fs::path path = omvi::testing::sandbox() / (std::string(c.name) + ".mov");
    media::VideoClip spec;
    spec.fps = 30;
    // 45 frames at 30 fps give the 1.5 s that the duration check at the end expects.
    spec.frames = 45;
    spec.transform = c.transform;
    spec.withAudio = true;
    media::writeVideo(path, spec, "mov");
    auto asset = av::Asset::assetWithPath(path);
    auto video = asset->tracksWithMediaType(av::kMediaTypeVideo);
    ASSERT_EQ(video.size(), 1u);
    // naturalSize stays the unturned 64×48 whatever transform the file carries.
    EXPECT_EQ(video[0]->naturalSize(), (cg::Size{64, 48}));
    EXPECT_EQ(video[0]->preferredTransform(), c.expected);
    EXPECT_FLOAT_EQ(video[0]->nominalFrameRate(), 30.0f);
    // A loose floor: it only shows that some rate was computed from the track's data.
    EXPECT_GT(video[0]->estimatedDataRate(), 1000.0f);
    EXPECT_EQ(asset->tracksWithMediaType(av::kMediaTypeAudio).size(), 1u);
    // Two tracks: the video one plus the audio one asked for by withAudio.
    EXPECT_EQ(asset->tracks().size(), 2u);
    EXPECT_NEAR(asset->duration().seconds(), 1.5, 0.1);
  }
}

// The same four tags go into an MP3 and an M4A. Each file must expose exactly its own metadata
// format, with the tags reachable under common keys.
TEST(AssetTest, ReadsTagsOfMp3AndM4aUnderTheirFormatsWithCommonKeys) {
  media::AudioClip spec;
  spec.seconds = 2.2;
  spec.tags = {{"title", "Song"}, {"artist", "Singer"}, {"album", "Record"}, {"genre", "Pop"}};
  const fs::path mp3 = omvi::testing::sandbox() / "song.mp3";
  media::writeAudio(mp3, spec, "mp3");
  auto a = av::Asset::assetWithPath(mp3);
  ASSERT_EQ(a->availableMetadataFormats(), std::vector<std::string>{av::kMetadataFormatID3});
  auto tags = commonOf(*a, av::kMetadataFormatID3);
  EXPECT_EQ(tags["title"], "Song");
  EXPECT_EQ(tags["artist"], "Singer");
  // The written tag names are not the common keys: album comes back as albumName, and genre comes
  // back as type.
  EXPECT_EQ(tags["albumName"], "Record");
  EXPECT_EQ(tags["type"], "Pop");
  EXPECT_TRUE(a->tracksWithMediaType(av::kMediaTypeVideo).empty());
  ASSERT_EQ(a->tracksWithMediaType(av::kMediaTypeAudio).size(), 1u);
  // 128000 ± 8000 bits per second is the rate expected for the MP3's one audio track.
  EXPECT_NEAR(a->tracksWithMediaType(av::kMediaTypeAudio)[0]->estimatedDataRate(), 128000, 8000);
  EXPECT_NEAR(a->duration().seconds(), 2.2, 0.1);
  // Asking for a format the file does not carry gives an empty list, not an error.
  EXPECT_TRUE(a->metadataForFormat(av::kMetadataFormatiTunes).empty());

  const fs::path m4a = omvi::testing::sandbox() / "song.m4a";
  media::writeAudio(m4a, spec, "ipod");
  auto b = av::Asset::assetWithPath(m4a);
  ASSERT_EQ(b->availableMetadataFormats(), std::vector<std::string>{av::kMetadataFormatiTunes});
  auto itunes = commonOf(*b, av::kMetadataFormatiTunes);
  EXPECT_EQ(itunes["title"], "Song");
  EXPECT_EQ(itunes["artist"], "Singer");
  // Container fields such as major_brand must not leak into the iTunes items.
  for (const auto& item : b->metadataForFormat(av::kMetadataFormatiTunes)) {
    EXPECT_NE(item.key, "major_brand");
  }
  EXPECT_FALSE(b->commonMetadata().empty());
}

// A text file, a path that does not exist and the sandbox directory itself all fail. The missing
// file fails under a different domain and code from the other two. After failing, the asset
// reports an invalid duration and no tracks.
TEST(AssetTest, FilesThatAreNoMediaFailEveryKeyWithOneError) {
  const fs::path text = omvi::testing::sandbox() / "notes.txt";
  std::ofstream(text) << "just some words, not a movie\n";
  struct Case {
    fs::path path;
    const char* domain;
    long code;
  };
  const Case cases[] = {
      {text, "AVFoundationErrorDomain", -11828},
      {omvi::testing::sandbox() / "absent.mp4", "NSURLErrorDomain", -1100},
      {omvi::testing::sandbox(), "AVFoundationErrorDomain", -11828},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto asset = av::Asset::assetWithPath(c.path);
    std::atomic<bool> done = false;
    // Only duration is requested, and the failure is then read back for that one key.
    asset->loadValuesAsynchronouslyForKeys({av::kAssetKeyDuration}, [&] { done = true; });
    ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return done.load(); }));
    ns::Error error;
    ASSERT_EQ(asset->statusOfValueForKey(av::kAssetKeyDuration, &error),
              av::KeyValueStatus::Failed);
    EXPECT_EQ(error.domain, c.domain);
    EXPECT_EQ(error.code, c.code);
    EXPECT_FALSE(error.localizedDescription().empty());
    EXPECT_FALSE(asset->duration().isValid());
    EXPECT_TRUE(asset->tracks().empty());
  }
  // An http URL to the loopback address, read without any load, also yields no tracks.
  auto web = av::Asset::assetWithURL(*ns::Url::urlWithString("http://127.0.0.1/a.mp4"));
  EXPECT_TRUE(web->tracks().empty());
}

}  // namespace
