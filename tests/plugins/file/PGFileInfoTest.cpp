/*
 * Tests for the file plugin's info operations: getFileInfo digests and sizes, getVideoInfo and
 * getAudioInfo track facts and tags, and getImageInfo for local files and for images downloaded
 * from a loopback HTTP server. Each test writes its inputs under the fixture's folders, calls the
 * operation and compares the answer's status and message. Paths are given in the page's forms
 * ("_doc/...", "_downloads/...", relative or absolute), so the tests also pin down how each form
 * resolves and which ones are refused.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "testing/MediaClip.h"
#include "tests/plugins/file/FileFixture.h"
#include "tests/support/FileTree.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::firstWordOf;
namespace media = omvi::testing::media;

// Builds an image whose RGBA pixels are all 0x80, with a row stride of width * 4 bytes; for
// example, 40 by 10 gives 1600 bytes. The orientation is only a tag, so the stored pixels keep
// their width and height.
std::shared_ptr<ui::Image> solidImage(int width, int height,
                                      ui::ImageOrientation orientation = ui::ImageOrientation::Up) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 0x80);
  auto bitmap = cg::Image::createWithPixels(width, height, pixels.data(),
                                            static_cast<std::size_t>(width) * 4);
  return ui::Image::imageWithCGImage(bitmap, 1, orientation);
}

// Returns the PNG encoding as a byte string, so it can be written to disk or served, and compared
// with what was downloaded.
std::string pngOf(int width, int height) {
  auto png = ui::ImagePNGRepresentation(*solidImage(width, height));
  return std::string(png->begin(), png->end());
}

class PGFileInfoTest : public omvi::testing::FileFixture {};

TEST_F(PGFileInfoTest, DigestsMatchTheSystemTools) {
  std::string bytes;
  // Byte values cycle through 0 to 250, so the content is not one repeated byte and a wrong digest
  // cannot match by chance.
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
  const std::string path = doc_ + "/data.bin";
  write(path, bytes);
  const std::string md5 = firstWordOf("md5sum '" + path + "'");
  const std::string sha1 = firstWordOf("sha1sum '" + path + "'");
  // 32 and 40 are the hex lengths of MD5 and SHA-1 digests, which confirms the system tools ran
  // before they are used as the reference.
  ASSERT_EQ(md5.size(), 32u);
  ASSERT_EQ(sha1.size(), 40u);
  struct Case {
    Json algorithm;
    std::string digest;
  };
  // The expected answers: no algorithm, "sha256" and the number 7 all fall back to MD5, and "SHA1"
  // matches regardless of letter case.
  const Case cases[] = {
      {Json(), md5}, {"md5", md5}, {"sha1", sha1}, {"SHA1", sha1}, {"sha256", md5}, {7, md5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.algorithm.dump());
    Json options = {{"filePath", "_doc/data.bin"}};
    // The null case leaves the key out entirely, so it tests the default rather than an explicit
    // null value.
    if (!c.algorithm.is_null()) options["digestAlgorithm"] = c.algorithm;
    auto answer = call("getFileInfo", options);
    ASSERT_EQ(answer.status(), 1) << answer.text;
    EXPECT_EQ(answer.message()["digest"], c.digest);
    EXPECT_EQ(answer.message()["size"], 70000);
  }
}

TEST_F(PGFileInfoTest, DigestOfAnEmptyFileIsTheDigestOfNoBytes) {
  write(doc_ + "/empty", "");
  auto md5 = call("getFileInfo", Json{{"filePath", doc_ + "/empty"}});
  ASSERT_EQ(md5.status(), 1) << md5.text;
  // These are the standard digests of zero bytes, so an empty file must still be hashed rather
  // than refused.
  EXPECT_EQ(md5.message()["digest"], "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5.message()["size"], 0);
  auto sha1 = call("getFileInfo", Json{{"filePath", doc_ + "/empty"}, {"digestAlgorithm", "sha1"}});
  EXPECT_EQ(sha1.message()["digest"], "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(PGFileInfoTest, FileInfoOfWhatCannotBeReadAnswersAnError) {
  auto missing = call("getFileInfo", Json{{"filePath", "_doc/missing.bin"}});
  EXPECT_EQ(missing.status(), 2);
  EXPECT_EQ(missing.message()["code"], 260);
  EXPECT_NE(missing.message()["message"], "");
  // With no filePath at all, the call fails rather than falling back to some default path.
  auto none = call("getFileInfo", Json::object());
  EXPECT_EQ(none.status(), 2);
  // A folder has attributes but no content to digest.
  auto folder = call("getFileInfo", Json{{"filePath", "_doc/"}});
  expectError(folder, 4, "Not allowed to read");
}

TEST_F(PGFileInfoTest, PathsAreTakenRelativeToTheCallingPage) {
  // The file lives under www_, yet it is named by a bare relative path, so relative paths resolve
  // against the page's folder. The digest is the well-known MD5 of "abc".
  write(www_ + "/assets/a.txt", "abc");
  auto answer = call("getFileInfo", Json{{"filePath", "assets/a.txt"}});
  ASSERT_EQ(answer.status(), 1) << answer.text;
  EXPECT_EQ(answer.message()["digest"], "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(PGFileInfoTest, VideoInfoTurnsThePortraitTrackUpright) {
  media::VideoClip spec;
  spec.width = 1920;
  spec.height = 1080;
  spec.frames = 3;
  spec.fps = 30;
  // This matrix is a quarter turn. The answer therefore reports "right" and swaps width and
  // height, while "resolution" keeps the stored 1920*1080.
  spec.transform = std::array<double, 6>{0, 1, -1, 0, 1080, 0};
  spec.withAudio = true;
  media::writeVideo(doc_ + "/portrait.mov", spec, "mov");
  auto video = call("getVideoInfo", Json{{"filePath", "_doc/portrait.mov"}});
  ASSERT_EQ(video.status(), 1) << video.text;
  const Json info = video.message();
  EXPECT_EQ(info["orientation"], "right");
  EXPECT_EQ(info["width"], 1080.0);
  EXPECT_EQ(info["height"], 1920.0);
  EXPECT_EQ(info["resolution"], "1920*1080");
  EXPECT_EQ(info["type"], "video/quicktime");
  EXPECT_FLOAT_EQ(info["fps"].get<float>(), 30.0f);
  EXPECT_GT(info["bps"].get<long>(), 0);
  // Three frames at 30 fps last 0.1 s, yet 1 is expected; with the 2.3 s audio below reading 3,
  // durations are rounded up to whole seconds.
  EXPECT_EQ(info["duration"], 1);
  EXPECT_EQ(info["size"], fs::file_size(doc_ + "/portrait.mov"));
  // The same call through the audio operation answers the same.
  auto audio = call("getAudioInfo", Json{{"filePath", "_doc/portrait.mov"}});
  EXPECT_EQ(audio.message(), info);
}

TEST_F(PGFileInfoTest, VideoOrientationFollowsTheTransformTable) {
  struct Case {
    std::optional<std::array<double, 6>> transform;
    const char* orientation;
    double width;
    double height;
  };
  const Case cases[] = {
      {std::nullopt, "up", 64, 48},
      {std::array<double, 6>{0, -1, 1, 0, 0, 64}, "left", 48, 64},
      {std::array<double, 6>{-1, 0, 0, -1, 64, 48}, "down", 64, 48},
      // Any other transform (a mirror) reads as upright.
      {std::array<double, 6>{-1, 0, 0, 1, 64, 0}, "up", 64, 48},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    media::VideoClip spec;
    spec.frames = 5;
    spec.transform = c.transform;
    // Each case gets its own file name, so no case reads a clip left by another.
    const std::string name = "clip" + std::to_string(n++) + ".mp4";
    media::writeVideo(doc_ + "/" + name, spec, "mp4");
    auto answer = call("getVideoInfo", Json{{"filePath", "_doc/" + name}});
    ASSERT_EQ(answer.status(), 1) << answer.text;
    EXPECT_EQ(answer.message()["orientation"], c.orientation);
    EXPECT_EQ(answer.message()["width"], c.width);
    EXPECT_EQ(answer.message()["height"], c.height);
    EXPECT_EQ(answer.message()["resolution"], "64*48");
    EXPECT_EQ(answer.message()["type"], "video/mp4");
  }
}

TEST_F(PGFileInfoTest, AudioInfoHasDurationSizeAndTagsButNoTrackKeys) {
  media::AudioClip spec;
  spec.seconds = 2.3;
  spec.tags = {{"title", "Morning"}, {"artist", "Someone"}, {"album", "Days"}};
  media::writeAudio(downloads_ + "/song.mp3", spec, "mp3");
  auto answer = call("getAudioInfo", Json{{"filePath", "_downloads/song.mp3"}});
  ASSERT_EQ(answer.status(), 1) << answer.text;
  const Json info = answer.message();
  EXPECT_EQ(info["duration"], 3);
  EXPECT_EQ(info["size"], fs::file_size(downloads_ + "/song.mp3"));
  EXPECT_EQ(info["org.id3"]["title"], "Morning");
  EXPECT_EQ(info["org.id3"]["artist"], "Someone");
  // The "album" tag comes back under the key "albumName".
  EXPECT_EQ(info["org.id3"]["albumName"], "Days");
  // An audio-only file's answer carries none of the video track's keys.
  for (const char* key : {"orientation", "width", "height", "type", "bps", "fps", "resolution"}) {
    EXPECT_FALSE(info.contains(key)) << key;
  }
  auto video = call("getVideoInfo", Json{{"filePath", "_downloads/song.mp3"}});
  // getVideoInfo on the same file must answer exactly what getAudioInfo did.
  EXPECT_EQ(video.message(), info);
}

TEST_F(PGFileInfoTest, MediaInfoOfNoMediaAnswersTheLoadingError) {
  write(doc_ + "/notes.txt", "plain words");
  auto text = call("getAudioInfo", Json{{"filePath", "_doc/notes.txt"}});
  EXPECT_EQ(text.status(), 2);
  // For a file that exists but is not media, the media loader's own code and text are passed
  // through.
  EXPECT_EQ(text.message()["code"], -11828);
  EXPECT_EQ(text.message()["message"], "Cannot Open");
  // A missing file is the feature's own "File not found", not the media framework's URL error.
  for (const char* operation : {"getVideoInfo", "getAudioInfo"}) {
    auto missing = call(operation, Json{{"filePath", "_doc/none.mp4"}});
    EXPECT_EQ(missing.status(), 2);
    EXPECT_EQ(missing.message(), (Json{{"code", 1}, {"message", "File not found"}})) << operation;
  }
  auto empty = call("getVideoInfo", Json::object());
  EXPECT_EQ(empty.status(), 2);
}

TEST_F(PGFileInfoTest, ImageInfoReadsSizeOrientationAndFormat) {
  write(doc_ + "/plain.png", pngOf(30, 20));
  // Stored 40 by 10, shown turned a quarter: 10 wide and 40 high.
  auto jpeg = ui::ImageJPEGRepresentation(*solidImage(40, 10, ui::ImageOrientation::Right), 0.8);
  ASSERT_TRUE(jpeg);
  write(doc_ + "/turned.jpg", std::string(jpeg->begin(), jpeg->end()));
  struct Case {
    const char* source;
    std::string file;
    double width;
    double height;
    const char* orientation;
    const char* type;
  };
  const Case cases[] = {
      {"_doc/plain.png", doc_ + "/plain.png", 30, 20, "up", "png"},
      {"_doc/turned.jpg", doc_ + "/turned.jpg", 10, 40, "right", "jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // getImageInfo takes its arguments as an array: the callback id first, then the source, and
    // optionally a save path.
    auto answer = callWith("getImageInfo", Json::array({nextCallback(), c.source}));
    ASSERT_EQ(answer.status(), 1) << answer.text;
    EXPECT_EQ(answer.message()["path"], "file://" + c.file);
    EXPECT_EQ(answer.message()["width"], c.width);
    EXPECT_EQ(answer.message()["height"], c.height);
    EXPECT_EQ(answer.message()["orientation"], c.orientation);
    EXPECT_EQ(answer.message()["type"], c.type);
  }
  // Bytes that are not an image and a missing file both give the same -1 answer.
  write(doc_ + "/fake.png", "not an image at all");
  expectError(callWith("getImageInfo", Json::array({nextCallback(), "_doc/fake.png"})), -1,
              "Failed to read picture information");
  expectError(callWith("getImageInfo", Json::array({nextCallback(), "_doc/none.png"})), -1,
              "Failed to read picture information");
}

// Serves a PNG and an HTML page over loopback on a free port, so download tests need no network.
class PGFileRemoteImageTest : public omvi::testing::FileFixture {
 protected:
  void SetUp() override {
    FileFixture::SetUp();
    const std::string png = pngOf(12, 8);
    server_.Get("/pic.png", [png](const httplib::Request&, httplib::Response& res) {
      res.set_content(png, "image/png");
    });
    server_.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html></html>", "text/html");
    });
    // Binds first so the port is known before the listening thread starts.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket listens from the bind on; early connections wait in its backlog.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() must come before join(), or listen_after_bind never returns and the join blocks.
  void TearDown() override {
    server_.stop();
    thread_.join();
    FileFixture::TearDown();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(PGFileRemoteImageTest, DownloadsToTheSavePathAndDescribesTheImage) {
  auto answer =
      callWith("getImageInfo", Json::array({nextCallback(), url("/pic.png"), "_doc/dl/pic.png"}));
  ASSERT_EQ(answer.status(), 1) << answer.text;
  EXPECT_EQ(answer.message()["path"], "file://" + doc_ + "/dl/pic.png");
  EXPECT_EQ(answer.message()["width"], 12.0);
  EXPECT_EQ(answer.message()["height"], 8.0);
  EXPECT_EQ(answer.message()["type"], "png");
  EXPECT_EQ(read(doc_ + "/dl/pic.png"), pngOf(12, 8));

  auto temporary = callWith("getImageInfo", Json::array({nextCallback(), url("/pic.png"), ""}));
  ASSERT_EQ(temporary.status(), 1) << temporary.text;
  const std::string saved = temporary.message()["path"].get<std::string>().substr(7);
  EXPECT_EQ(read(saved), pngOf(12, 8));
}

TEST_F(PGFileRemoteImageTest, FailedDownloadsAndNonImagesAnswerTheirErrors) {
  // /missing.png has no handler, so the server answers not-found and the download fails.
  expectError(callWith("getImageInfo", Json::array({nextCallback(), url("/missing.png")})), -1,
              "Failed to download image");
  expectError(callWith("getImageInfo", Json::array({nextCallback(), url("/page.html")})), -1,
              "Failed to read picture information");
  // The page steers where the download is written: only where it may write.
  for (const char* savePath : {"_www/pic.png", "_doc/", "/etc/pic.png", "_doc/../../x.png"}) {
    SCOPED_TRACE(savePath);
    const bool outside = savePath[0] == '/';
    expectError(callWith("getImageInfo", Json::array({nextCallback(), url("/pic.png"), savePath})),
                6,
                outside ? "No modification allowed: the path is outside the app's sandbox"
                        : "No modification allowed");
  }
  // The refusals must happen before anything is written, not after.
  EXPECT_FALSE(fs::exists(www_ + "/pic.png"));
  EXPECT_FALSE(fs::exists("/etc/pic.png"));
}

}  // namespace
