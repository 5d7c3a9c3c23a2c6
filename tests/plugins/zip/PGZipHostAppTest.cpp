// The "Zip" feature end to end: hostapp plays page scripts against a data folder the test
// prepares, and the files it writes are read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "testing/ExportClip.h"
#include "tests/plugins/zip/ZipTestSupport.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace zip_test;

fs::path dataFolder() { return omvi::testing::sandbox() / "data"; }
fs::path docFolder() { return dataFolder() / "apps" / "omviapp" / "doc"; }

std::string call(const std::string& action, const Json& args, const std::string& callbackId) {
  return Json{{"exec", "Zip"}, {"action", action}, {"args", args}}.dump() + "\n" +
         Json{{"wait", "callback"}, {"callback", callbackId}, {"timeout", 60}}.dump() + "\n";
}

omvi::testing::HostRun play(const std::string& script) {
  return omvi::testing::runHostApp(OMVI_HOSTAPP_PATH, script, dataFolder(),
                                   omvi::testing::sandbox(), {.waitForIdle = false, .extraArguments = {}});
}

TEST(PGZipHostAppTest, ZippedFolderPassesTheCheckAndUnzipsBackIdentical) {
  makeTree(docFolder() / "tree");
  auto run = play(call("compress", {"_doc/tree", "_doc/tree.zip", "z"}, "z") +
                  call("decompress", {"_doc/tree.zip", "_doc/back/", "u"}, "u"));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("z"), (Json{{"status", 1}, {"keepCallback", false}}));
  EXPECT_EQ(run.answer("u"), (Json{{"status", 1}, {"message", 0}, {"keepCallback", false}}));
  auto names = checkedEntries(docFolder() / "tree.zip");
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->size(), 8u);
  EXPECT_EQ(snapshot(docFolder() / "back"), snapshot(docFolder() / "tree"));
}

TEST(PGZipHostAppTest, HostileArchiveWritesNothingOutsideTheTarget) {
  fs::create_directories(docFolder() / "target");
  ASSERT_TRUE(
      buildArchive(docFolder() / "hostile.zip", {{"ok.txt", "ok", std::nullopt},
                                                 {"../evil", "x", std::nullopt},
                                                 {"/abs/evil", "x", std::nullopt},
                                                 {"a/../../evil", "x", std::nullopt},
                                                 {"link", "../../../evil", S_IFLNK | 0777}}));
  // Files and links, not the folders the app makes when it starts, nor the app bundle's own
  // resources, nor the run's own files.
  auto files = [] {
    auto all = snapshot(omvi::testing::sandbox());
    std::erase_if(all, [](const auto& item) {
      return item.second == "/" || item.first == "script.jsonl" || item.first == "stderr.txt" ||
             item.first.starts_with("data/App.app/");
    });
    return all;
  };
  const auto before = files();
  auto run = play(call("decompress", {"_doc/hostile.zip", "_doc/target/", "u"}, "u"));
  EXPECT_EQ(run.answer("u")["status"], 2) << run.errors;
  EXPECT_EQ(run.answer("u")["message"]["code"], 4);
  EXPECT_EQ(files(), before);
  EXPECT_FALSE(fs::exists("/abs/evil"));
}

TEST(PGZipHostAppTest, EveryErrorCodeReachesThePage) {
  makeTree(docFolder() / "tree");
  writeFile(docFolder() / "taken.zip", "taken");
  writeImage(docFolder() / "src.jpg", graphics_test::quadrantImage(40, 20), "public.jpeg");
  writeFile(docFolder() / "scan.tif", std::string("MM\0*\0\0\0\x08", 8) + std::string(64, '\0'));
  writeFile(docFolder() / "notes.mp4", "no video in here");
  // Its temporary file's name is too long for the file system, so writing over it fails.
  const std::string longName = std::string(246, 'n') + ".jpg";
  writeFile(docFolder() / longName, "previous");
  auto image = [](const Json& options, const std::string& callbackId) {
    return call("compressImage", {options, callbackId}, callbackId);
  };
  auto run = play(
      call("compress", {"_doc/none", "_doc/a.zip", "c1"}, "c1") +
      call("compress", {"_doc/tree", nullptr, "c2"}, "c2") +
      call("compress", {"_doc/tree", "_www/a.zip", "c3"}, "c3") +
      call("compress", {"_doc/tree", "_doc/taken.zip", "c4"}, "c4") +
      call("compress", {"_doc/tree", "_doc/tree/readme.txt/a.zip", "c5"}, "c5") +
      call("decompress", {"_doc/none.zip", "_doc/out/", "d1"}, "d1") +
      call("decompress", {"_doc/taken.zip", "_www/out/", "d2"}, "d2") +
      image({{"src", "_doc/src.jpg"}, {"clip", {{"left", 40}}}}, "i1") +
      image({{"src", "_doc/src.jpg"}, {"format", "bmp"}}, "i2") +
      image({{"src", "_doc/none.jpg"}}, "i3") + image({{"src", "_doc/scan.tif"}}, "i4") +
      image({{"src", "_doc/src.jpg"}, {"width", "20000px"}, {"height", "20000px"}}, "i5") +
      image({{"src", "_doc/src.jpg"}, {"dst", "_doc/" + longName}, {"overwrite", true}}, "i6") +
      image({{"src", "_doc/src.jpg"}, {"dst", "_www/x.jpg"}}, "i7") +
      call("compressVideo", {{{"src", "_doc/none.mp4"}}, "v1"}, "v1") +
      call("compressVideo", {{{"src", "_doc/notes.mp4"}}, "v2"}, "v2"));
  const std::map<std::string, long> expected = {
      {"c1", -4}, {"c2", -1}, {"c3", 5}, {"c4", 1},   {"c5", 3},  {"d1", 4}, {"d2", 5},  {"i1", 9},
      {"i2", -1}, {"i3", -4}, {"i4", 3}, {"i5", -99}, {"i6", -5}, {"i7", 5}, {"v1", -4}, {"v2", 3}};
  for (const auto& [callbackId, code] : expected) {
    SCOPED_TRACE(callbackId);
    Json answer = run.answer(callbackId);
    EXPECT_EQ(answer["status"], 2) << run.errors;
    EXPECT_EQ(answer["message"]["code"], code);
    EXPECT_TRUE(answer["message"]["message"].is_string());
  }
  EXPECT_EQ(run.answer("i1")["message"]["message"],
            "The left or top parameter of the clip area is wrong");
  EXPECT_EQ(readFile(docFolder() / "taken.zip"), "taken");
  EXPECT_EQ(readFile(docFolder() / longName), "previous");
}

TEST(PGZipHostAppTest, CompressedImageAndVideoAreWhatWasAskedFor) {
  writeImage(docFolder() / "photo.jpg", graphics_test::quadrantImage(800, 400), "public.jpeg", 6);
  omvi::testing::clip::writeClip(docFolder() / "clip.mp4", {320, 240, 60, 120, true, std::nullopt});
  auto run = play(
      call("compressImage",
           {{{"src", "_doc/photo.jpg"}, {"width", "50%"}, {"format", "png"}, {"dst", "_doc/o.png"}},
            "i"},
           "i") +
      call("compressVideo", {{{"src", "_doc/clip.mp4"}, {"quality", "medium"}}, "v"}, "v"));
  ASSERT_EQ(run.status, 0) << run.errors;

  Json image = run.answer("i");
  ASSERT_EQ(image["status"], 1) << image.dump();
  EXPECT_EQ(image["message"]["path"], "file://" + (docFolder() / "o.png").string());
  EXPECT_EQ(image["message"]["w"], 200);
  EXPECT_EQ(image["message"]["h"], 400);
  Decoded decoded = decodeFile(docFolder() / "o.png");
  EXPECT_EQ(decoded.format, cg::ImageFormat::PNG);
  ASSERT_NE(decoded.image, nullptr);
  EXPECT_EQ(decoded.image->width(), 200);
  EXPECT_EQ(decoded.image->height(), 400);
  // Upright: the stored top-left quadrant is top-right once the EXIF turn is applied.
  EXPECT_TRUE(graphics_test::near(decoded.image->pixelAt(150, 100), graphics_test::kRed, 40));

  Json video = run.answer("v");
  ASSERT_EQ(video["status"], 1) << video.dump();
  const std::string path = video["message"]["tempFilePath"].get<std::string>();
  EXPECT_EQ(fs::path(path).parent_path(), dataFolder() / "tmp");
  EXPECT_EQ(video["message"]["size"], fs::file_size(path));
  auto probe = omvi::testing::clip::probe(path);
  EXPECT_EQ(probe.videoCodec, "h264");
  EXPECT_EQ(probe.width, 160);
  EXPECT_EQ(probe.height, 120);
  EXPECT_NEAR(probe.frameRate, 30, 0.01);
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
  EXPECT_EQ(probe.audioCodec, "aac");
}

}  // namespace
