// The "Zip" feature end to end: hostapp plays page scripts against a data folder the test
// prepares, and the files it writes are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/Json.h"
#include "testing/ExportClip.h"
#include "testing/StreamedImage.h"
#include "tests/plugins/zip/ZipTestSupport.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace zip_test;

// The sandbox's data folder, used as the app's data. Page paths starting "_doc/" name files under
// docFolder, where the tests prepare their inputs and read back results.
fs::path dataFolder() { return omvi::testing::sandbox() / "data"; }
fs::path docFolder() { return dataFolder() / "apps" / "omviapp" / "doc"; }

using omvi::testing::PageScript;

// Sends a "Zip" action, then waits for the answer to callbackId, which must equal the callback id
// inside args, with a limit of 60.
PageScript call(const std::string& action, const Json& args, const std::string& callbackId) {
  return omvi::testing::exec("Zip", action, args) + omvi::testing::waitFor(callbackId, 60);
}

// On the real clock, each call waited for.
const omvi::testing::PlayOptions kPlay{.manualClock = false, .waitForIdle = false};

// The compress answer is status 1 with no message, and the decompress answer carries message 0.
// checkedEntries reads the archive back with its own check and finds 8 entries, and the unzipped
// folder's snapshot equals the original tree's.
TEST(PGZipHostAppTest, ZippedFolderPassesTheCheckAndUnzipsBackIdentical) {
  makeTree(docFolder() / "tree");
  auto run = (call("compress", {"_doc/tree", "_doc/tree.zip", "z"}, "z") +
              call("decompress", {"_doc/tree.zip", "_doc/back/", "u"}, "u"))
                 .play(kPlay);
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
  // One plain entry among names that climb out of the target, an absolute name, and a link whose
  // text climbs out. The whole archive is refused with code 4, and the before-and-after comparison
  // of every file in the sandbox shows that not even ok.txt was written.
  ASSERT_TRUE(
      buildArchive(docFolder() / "hostile.zip", {{"ok.txt", "ok", std::nullopt},
                                                 {"../evil", "x", std::nullopt},
                                                 {"/abs/evil", "x", std::nullopt},
                                                 {"a/../../evil", "x", std::nullopt},
                                                 {"link", "../../../evil", S_IFLNK | 0777}}));
  // Files and links, not the folders the app makes when it starts, nor the app bundle's own
  // resources, nor the run's own files.
  auto files = [] {
    // The snapshot maps relative paths to contents; items whose value is "/" are folders and are
    // dropped, along with files the run itself writes.
    auto all = snapshot(omvi::testing::sandbox());
    std::erase_if(all, [](const auto& item) {
      return item.second == "/" || item.first == "script.jsonl" || item.first == "stderr.txt" ||
             item.first.starts_with("data/App.app/");
    });
    return all;
  };
  const auto before = files();
  auto run = call("decompress", {"_doc/hostile.zip", "_doc/target/", "u"}, "u").play(kPlay);
  EXPECT_EQ(run.answer("u")["status"], 2) << run.errors;
  EXPECT_EQ(run.answer("u")["message"]["code"], 4);
  EXPECT_EQ(files(), before);
  // The absolute entry name did not reach the root file system either.
  EXPECT_FALSE(fs::exists("/abs/evil"));
}

// Each call is built to fail one way, and each answer must carry status 2, the table's code and a
// message text. A missing source answers -4, a missing destination -1, a path under _www 5, an
// existing destination without overwrite 1, a destination below a file 3, and a missing or refused
// archive 4.
TEST(PGZipHostAppTest, EveryErrorCodeReachesThePage) {
  makeTree(docFolder() / "tree");
  writeFile(docFolder() / "taken.zip", "taken");
  // 40 pixels wide, so i1's clip left of 40 sits at the width and is refused with code 9 and its
  // own message.
  writeImage(docFolder() / "src.jpg", graphics_test::quadrantImage(40, 20), "public.jpeg");
  writeFile(docFolder() / "scan.tif", std::string("MM\0*\0\0\0\x08", 8) + std::string(64, '\0'));
  writeFile(docFolder() / "notes.mp4", "no video in here");
  auto image = [](const Json& options, const std::string& callbackId) {
    return call("compressImage", {options, callbackId}, callbackId);
  };
  auto run = (call("compress", {"_doc/none", "_doc/a.zip", "c1"}, "c1") +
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
              image({{"src", "_doc/src.jpg"}, {"dst", "_www/x.jpg"}}, "i7") +
              call("compressVideo", {{{"src", "_doc/none.mp4"}}, "v1"}, "v1") +
              call("compressVideo", {{{"src", "_doc/notes.mp4"}}, "v2"}, "v2"))
                 .play(kPlay);
  // i2's "bmp" format answers -1, i5's 20000x20000 request -99, and v2's text file with a video
  // name 3.
  const std::map<std::string, long> expected = {
      {"c1", -4}, {"c2", -1}, {"c3", 5}, {"c4", 1},   {"c5", 3}, {"d1", 4},  {"d2", 5}, {"i1", 9},
      {"i2", -1}, {"i3", -4}, {"i4", 3}, {"i5", -99}, {"i7", 5}, {"v1", -4}, {"v2", 3}};
  for (const auto& [callbackId, code] : expected) {
    SCOPED_TRACE(callbackId);
    Json answer = run.answer(callbackId);
    EXPECT_EQ(answer["status"], 2) << run.errors;
    EXPECT_EQ(answer["message"]["code"], code);
    EXPECT_TRUE(answer["message"]["message"].is_string());
  }
  EXPECT_EQ(run.answer("i1")["message"]["message"],
            "The left or top parameter of the clip area is wrong");
  // The refused c4 left the bytes of the archive that was already there untouched.
  EXPECT_EQ(readFile(docFolder() / "taken.zip"), "taken");

  // A write the file system refuses half way (a file size limit, as a full disk) answers -5 and
  // leaves the file that was there.
  writeImage(docFolder() / "big.jpg", graphics_test::gradientImage(1200, 900), "public.jpeg");
  writeFile(docFolder() / "kept.jpg", "previous");
  // The shell prefix gives the hostapp a small file size limit and ignores SIGXFSZ, so a write
  // past the limit fails with an error instead of ending the process; the 1200x900 result is
  // larger than the limit. The answer is -5, and kept.jpg still reads "previous" although
  // overwrite was asked.
  auto limited =
      image({{"src", "_doc/big.jpg"}, {"dst", "_doc/kept.jpg"}, {"overwrite", true}}, "i6")
          .play({.manualClock = false,
                 .shellPrefix = "trap '' XFSZ; ulimit -f 8; ",
                 .waitForIdle = false});
  EXPECT_EQ(limited.answer("i6")["message"]["code"], -5) << limited.errors;
  EXPECT_EQ(readFile(docFolder() / "kept.jpg"), "previous");
}

// Both damaged files exist, so their answer has code -4 with the decode message; the missing file
// has the same code and is told apart only by "File not found".
TEST(PGZipHostAppTest, APictureThatIsThereButCannotBeDecodedIsNotTheMissingFile) {
  writeImage(docFolder() / "good.jpg", graphics_test::quadrantImage(40, 20), "public.jpeg");
  // A JPEG's first bytes, then noise; and a text that calls itself a PNG.
  std::string damaged = readFile(docFolder() / "good.jpg").substr(0, 20);
  // 20 real bytes followed by 600 repeated bytes.
  damaged += std::string(600, '\x5A');
  writeFile(docFolder() / "damaged.jpg", damaged);
  writeFile(docFolder() / "text.png", "not a picture at all");
  auto image = [](const std::string& src, const std::string& callbackId) {
    return call("compressImage", {{{"src", src}}, callbackId}, callbackId);
  };
  auto run = (image("_doc/damaged.jpg", "damaged") + image("_doc/text.png", "text") +
              image("_doc/none.jpg", "none"))
                 .play(kPlay);
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json undecodable = {{"code", -4},
                            {"message", "The file is not an image that can be decoded"}};
  EXPECT_EQ(run.answer("damaged")["message"], undecodable) << run.answer("damaged").dump();
  EXPECT_EQ(run.answer("text")["message"], undecodable) << run.answer("text").dump();
  EXPECT_EQ(run.answer("none")["message"], (Json{{"code", -4}, {"message", "File not found"}}));
}

TEST(PGZipHostAppTest, CompressedImageAndVideoAreWhatWasAskedFor) {
  // Stored 800x400 with an EXIF turn, so upright it is 400x800: width 50% gives 200x400, which
  // both the answer and the decoded PNG must show.
  writeImage(docFolder() / "photo.jpg", graphics_test::quadrantImage(800, 400), "public.jpeg", 6);
  omvi::testing::clip::writeClip(docFolder() / "clip.mp4", {320, 240, 60, 120, true, std::nullopt});
  auto run =
      (call(
           "compressImage",
           {{{"src", "_doc/photo.jpg"}, {"width", "50%"}, {"format", "png"}, {"dst", "_doc/o.png"}},
            "i"},
           "i") +
       call("compressVideo", {{{"src", "_doc/clip.mp4"}, {"quality", "medium"}}, "v"}, "v"))
          .play(kPlay);
  ASSERT_EQ(run.status, 0) << run.errors;

  Json image = run.answer("i");
  ASSERT_EQ(image["status"], 1) << image.dump();
  // The path is answered as a file URL of the absolute destination.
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
  // The video goes to data/tmp, and the answered size equals the file's size on disk.
  const std::string path = video["message"]["tempFilePath"].get<std::string>();
  EXPECT_EQ(fs::path(path).parent_path(), dataFolder() / "tmp");
  EXPECT_EQ(video["message"]["size"], fs::file_size(path));
  auto probe = omvi::testing::clip::probe(path);
  EXPECT_EQ(probe.videoCodec, "h264");
  // "medium" halves the 320x240 clip to 160x120, encoded as H.264 with AAC sound, at about 30
  // frames per second and 2 seconds long.
  EXPECT_EQ(probe.width, 160);
  EXPECT_EQ(probe.height, 120);
  EXPECT_NEAR(probe.frameRate, 30, 0.01);
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
  EXPECT_EQ(probe.audioCodec, "aac");
}

// Like call, but for the "File" feature and with a limit of 120.
PageScript fileCall(const std::string& action, const Json& args, const std::string& callbackId) {
  return omvi::testing::exec("File", action, args) + omvi::testing::waitFor(callbackId, 120);
}

// Sizes follow the source ratio: 12000x9000 at 1000px wide gives 1000x750; 36000x2000 gives
// 2000*1000/36000 = 55.6, answered as 56; without a width, 12000x9000 comes out 4096x3072. Samples
// at a quarter and three quarters of the width check that both halves keep their colours within
// 16.
TEST(PGZipHostAppTest, PhotosBeyondTheDecodeLimitsCompressAndAnswerTheirSize) {
  namespace img = omvi::testing::image;
  // A 108-megapixel photo (left half red, right half blue) and a 36000-pixel-wide panorama.
  auto halves = [](int, std::uint8_t* rgb, int width) {
    // Called once per row; the row index is unused, so every row has the same red left half and
    // blue right half.
    for (int x = 0; x < width; ++x) {
      bool left = x < width / 2;
      rgb[3 * x] = left ? 220 : 20;
      rgb[3 * x + 1] = 30;
      rgb[3 * x + 2] = left ? 20 : 220;
    }
  };
  fs::create_directories(docFolder());
  ASSERT_TRUE(img::writeJpeg(docFolder() / "big.jpg", 12000, 9000, halves, 80));
  ASSERT_TRUE(img::writeJpeg(docFolder() / "pano.jpg", 36000, 2000, halves, 80));
  auto image = [](const Json& options, const std::string& callbackId) {
    return call("compressImage", {options, callbackId}, callbackId);
  };
  auto run =
      (image({{"src", "_doc/big.jpg"}, {"dst", "_doc/big_small.jpg"}, {"width", "1000px"}}, "b") +
       image({{"src", "_doc/pano.jpg"}, {"dst", "_doc/pano_small.jpg"}, {"width", "1000px"}}, "p") +
       image({{"src", "_doc/big.jpg"}, {"dst", "_doc/big_default.jpg"}}, "d") +
       fileCall("getImageInfo", {"ib", "_doc/big.jpg"}, "ib") +
       fileCall("getImageInfo", {"ip", "_doc/pano.jpg"}, "ip"))
          .play(kPlay);
  ASSERT_EQ(run.status, 0) << run.errors;
  struct Expect {
    const char* callbackId;
    const char* file;
    int w, h;
  };
  // Without a width the picture is sized as if decoded 4096 wide, as smaller ones are.
  for (const Expect& e :
       {Expect{"b", "big_small.jpg", 1000, 750}, Expect{"p", "pano_small.jpg", 1000, 56},
        Expect{"d", "big_default.jpg", 4096, 3072}}) {
    SCOPED_TRACE(e.callbackId);
    Json answer = run.answer(e.callbackId);
    ASSERT_EQ(answer["status"], 1) << answer.dump();
    EXPECT_EQ(answer["message"]["w"], e.w);
    EXPECT_EQ(answer["message"]["h"], e.h);
    Decoded decoded = decodeFile(docFolder() / e.file);
    ASSERT_NE(decoded.image, nullptr);
    EXPECT_EQ(decoded.image->width(), e.w);
    EXPECT_EQ(decoded.image->height(), e.h);
    EXPECT_TRUE(graphics_test::near(decoded.image->pixelAt(e.w / 4, e.h / 2),
                                    cg::Pixel{220, 30, 20, 255}, 16));
    EXPECT_TRUE(graphics_test::near(decoded.image->pixelAt(3 * e.w / 4, e.h / 2),
                                    cg::Pixel{20, 30, 220, 255}, 16));
  }
  // getImageInfo reports each source's full size and the type "jpeg".
  for (auto [callbackId, w, h] : {std::tuple{"ib", 12000, 9000}, std::tuple{"ip", 36000, 2000}}) {
    SCOPED_TRACE(callbackId);
    Json info = run.answer(callbackId);
    ASSERT_EQ(info["status"], 1) << info.dump();
    EXPECT_EQ(info["message"]["width"], w);
    EXPECT_EQ(info["message"]["height"], h);
    EXPECT_EQ(info["message"]["type"], "jpeg");
  }
}

TEST(PGZipHostAppTest, AdobeRGBPhotoKeepsItsColours) {
  namespace img = omvi::testing::image;
  const std::vector<img::RGB8> bands = {{230, 30, 30}, {30, 200, 40}, {40, 50, 220}};
  auto fill = [&](int, std::uint8_t* rgb, int width) {
    for (int x = 0; x < width; ++x) {
      // Three vertical bands of equal width: x*3/width picks band 0 for x below 200 in a 600-wide
      // row, band 1 up to 399, and band 2 after that.
      const img::RGB8& c = bands[static_cast<std::size_t>(x * 3 / width)];
      rgb[3 * x] = c.r;
      rgb[3 * x + 1] = c.g;
      rgb[3 * x + 2] = c.b;
    }
  };
  const auto adobe = img::adobeRGBProfile();
  fs::create_directories(docFolder());
  // Quality 100 with the Adobe RGB profile embedded.
  ASSERT_TRUE(img::writeJpeg(docFolder() / "adobe.jpg", 600, 200, fill, 100, adobe));
  auto run =
      (call("compressImage",
            {{{"src", "_doc/adobe.jpg"}, {"dst", "_doc/out.png"}, {"width", "300px"}}, "i"}, "i"))
          .play(kPlay);
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(run.answer("i")["status"], 1) << run.answer("i").dump();
  Decoded decoded = decodeFile(docFolder() / "out.png");
  ASSERT_NE(decoded.image, nullptr);
  // The 300-pixel-wide result has bands 100 pixels wide. Each band is sampled at its centre column
  // (50, 150, 250) on row 50 and must lie within a colour difference of 3 of the band converted to
  // sRGB, so the profile was applied rather than the raw numbers copied.
  for (std::size_t i = 0; i < bands.size(); ++i) {
    SCOPED_TRACE(i);
    cg::Pixel p = decoded.image->pixelAt(static_cast<int>(i * 100 + 50), 50);
    img::RGB8 want = img::toSRGB(adobe, bands[i]);
    EXPECT_LT(img::deltaE({p.r, p.g, p.b}, want), 3.0);
  }
}

// Four archives built from the same stored entries are each refused by a different check, plus a
// missing file and a text file. The target already holds page.txt, which the first entry would
// replace, and a notes folder. A documents snapshot that is equal before and after shows nothing
// was written, not even the entries ahead of the refused one.
TEST(PGZipHostAppTest, RefusedArchivesLeaveTheTargetByteForByte) {
  using omvi::testing::buildStoredArchive;
  using omvi::testing::patchEntry;
  const std::vector<omvi::testing::StoredEntry> entries = {
      {"page.txt", "from the archive"}, {"middle.txt", "middle entry data"}, {"z.txt", "last"}};
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> make;
  };
  const Case cases[] = {
      {"deflate64.zip",
       [&](const fs::path& zip) {
         // Alters the middle.txt entry so the unzip refuses its compression method, which the log
         // reports as "unsupported compression method".
         return buildStoredArchive(zip, entries) && patchEntry(zip, "middle.txt", 9, 0);
       }},
      {"zipcrypto.zip",
       [&](const fs::path& zip) {
         // Marks the middle.txt entry so it is refused as an "encrypted entry".
         return buildStoredArchive(zip, entries) && patchEntry(zip, "middle.txt", std::nullopt, 1);
       }},
      {"clash.zip",
       [&](const fs::path& zip) {
         // "x" is both a file and a folder holding y.txt, refused as "both a file and a folder".
         return buildStoredArchive(
             zip, {{"page.txt", "from the archive"}, {"x", "file"}, {"x/y.txt", "inside"}});
       }},
      {"corrupt.zip",
       [&](const fs::path& zip) {
         if (!buildStoredArchive(zip, entries)) return false;
         std::string bytes = readFile(zip);
         // Flips one bit two bytes into middle.txt's stored data, so the data no longer matches
         // the archive's record of it ("damaged data").
         bytes[bytes.find("middle entry data") + 2] ^= 0x01;
         writeFile(zip, bytes);
         return true;
       }},
  };
  writeFile(docFolder() / "target" / "page.txt", "the page's own");
  writeFile(docFolder() / "target" / "notes" / "n.txt", "notes");
  PageScript script;
  for (const auto& c : cases) {
    ASSERT_TRUE(c.make(docFolder() / "archives" / c.name)) << c.name;
    script += call("decompress", {"_doc/archives/" + std::string(c.name), "_doc/target/", c.name},
                   c.name);
  }
  // No archive at all, and a file that is no archive.
  writeFile(docFolder() / "archives" / "text.zip", "plain text, no archive");
  for (const char* name : {"missing.zip", "text.zip"}) {
    script +=
        call("decompress", {"_doc/archives/" + std::string(name), "_doc/target/", name}, name);
  }
  // Taken after every archive is written, so it covers the archives and the prepared target.
  const auto before = snapshot(docFolder());
  auto run = script.play(kPlay);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run.answer(c.name)["status"], 2) << run.errors;
    EXPECT_EQ(run.answer(c.name)["message"]["code"], 4);
  }
  EXPECT_EQ(snapshot(docFolder()), before);
  // The log says why each one was refused.
  EXPECT_NE(run.errors.find("unsupported compression method"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("encrypted entry"), std::string::npos);
  EXPECT_NE(run.errors.find("both a file and a folder"), std::string::npos);
  EXPECT_NE(run.errors.find("damaged data"), std::string::npos);
  // With the script's line and the real cause.
  for (const char* name : {"missing.zip", "text.zip"}) {
    EXPECT_EQ(run.answer(name)["message"]["code"], 4) << run.answer(name);
  }
  // Each warning names the script line, the call, argument 0 with its role, and the cause.
  for (const char* cause : {"no such file", "not a zip archive"}) {
    EXPECT_TRUE(std::regex_search(
        run.errors, std::regex(std::string("line [0-9]+: warning: Zip.decompress: argument 0 "
                                           "\\(zip file\\) cannot be unzipped: ") +
                               cause)))
        << cause << "\n"
        << run.errors;
  }
}

// A link deep in the documents leads to a folder inside them; moved by the page to the top of the
// documents, the same text leads out of the data folder, to a canary folder beside it. Calls made
// before the move found their places then: a compressImage whose result's folder the page then
// removes and puts the link in its place (the result is written after the decode), and a
// decompress into a folder that is not there yet, waiting behind a long compress, whose name the
// page then gives the link. Each is refused when its work reaches the place, and nothing outside
// the data folder is read, written or left.
TEST(PGZipHostAppTest, ALinkTheScriptMovesAfterTheCallsNeverLeadsThemOutOfTheDataFolder) {
  const fs::path outside = omvi::testing::sandbox() / "outside";
  writeFile(outside / "canary.txt", "canary");
  const fs::path deep = docFolder() / "a" / "b" / "c" / "d";
  fs::create_directories(deep);
  fs::create_directories(docFolder() / "outside");
  // From the deep folder, four levels up is the documents folder; from the documents folder, the
  // folder that holds the data folder.
  fs::create_directory_symlink("../../../../outside", deep / "T");
  fs::create_directory_symlink("../../../../outside", deep / "U");
  // The links' text is relative, so where they lead depends on where they sit: from deep, four
  // steps up is the documents folder, so T resolves to doc/outside; moved into the documents
  // folder, the same text reaches the sandbox's "outside".
  ASSERT_EQ(fs::canonical(deep / "T"), fs::canonical(docFolder() / "outside"));
  // A long compress: megabytes that do not shrink.
  for (int i = 0; i < 4; ++i) {
    // 16 << 20 is 16 MiB per part; random bytes do not shrink, which keeps the first compress busy
    // while the calls sent after it wait.
    writeFile(docFolder() / "big" / ("part" + std::to_string(i)), randomBytes(16 << 20, i));
  }
  ASSERT_TRUE(buildArchive(docFolder() / "small.zip", {{"pwned.txt", "x", std::nullopt}}));
  // A picture whose decode and encode take a while.
  namespace img = omvi::testing::image;
  // 4000x3000 with a pattern that changes from pixel to pixel, saved at quality 95, so decoding
  // and encoding it take time.
  ASSERT_TRUE(img::writeJpeg(
      docFolder() / "photo.jpg", 4000, 3000,
      [](int y, std::uint8_t* rgb, int width) {
        for (int x = 0; x < width; ++x) {
          rgb[3 * x] = static_cast<std::uint8_t>(x * 7 + y);
          rgb[3 * x + 1] = static_cast<std::uint8_t>(y * 3);
          rgb[3 * x + 2] = static_cast<std::uint8_t>(x ^ y);
        }
      },
      95));
  const std::string doc = docFolder().string();
  // What lies outside, by name, with the canary's bytes.
  auto outsideNow = [&] {
    // Lists everything under "outside" by relative name, sorted, so any new file or folder there
    // shows up.
    std::vector<std::string> items;
    for (const auto& item : fs::recursive_directory_iterator(outside)) {
      items.push_back(fs::relative(item.path(), outside).string());
    }
    std::sort(items.begin(), items.end());
    return items;
  };
  // File calls take [callbackId, params] and each is waited for, so the remove and the two moves
  // finish in order while the three Zip calls, sent without waiting, are still at work.
  auto file = [](const std::string& action, const Json& params, const std::string& callbackId) {
    return omvi::testing::exec("File", action, Json::array({callbackId, params})) +
           omvi::testing::waitFor(callbackId, 60);
  };
  auto run = (omvi::testing::exec("Zip", "compress", {"_doc/big", "_doc/big.zip", "long"}) +
              omvi::testing::exec("Zip", "decompress", {"_doc/small.zip", "_doc/u/", "unzip"}) +
              omvi::testing::exec("Zip", "compressImage",
                                  {{{"src", "_doc/photo.jpg"},
                                    {"dst", "_doc/t/out.jpg"},
                                    {"width", "100%"},
                                    {"quality", 95},
                                    {"overwrite", true}},
                                   "image"}) +
              file("remove", Json::array({doc + "/t"}), "removed") +
              file("moveTo", Json::array({doc + "/a/b/c/d/T", doc, "t"}), "movedT") +
              file("moveTo", Json::array({doc + "/a/b/c/d/U", doc, "u"}), "movedU") +
              omvi::testing::waitFor("image", 120) + omvi::testing::waitFor("unzip", 120) +
              omvi::testing::waitFor("long", 120))
                 .play(kPlay);
  // Every remove and move must succeed, or the links never reach the places the Zip calls use.
  for (const char* moved : {"removed", "movedT", "movedU"}) {
    EXPECT_EQ(run.answer(moved)["status"], 1) << moved << " " << run.answer(moved).dump();
  }
  // The long compress uses no link and succeeds.
  EXPECT_EQ(run.answer("long")["status"], 1) << run.errors;
  // The unzip meets the link at its destination's name: refused, as the walk refuses it.
  EXPECT_EQ(run.answer("unzip"),
            (Json{{"status", 2},
                  {"message",
                   {{"code", 5},
                    {"message",
                     "No permission to write to the path: the path is outside the app's sandbox"}}},
                  {"keepCallback", false}}))
      << run.errors;
  // The result's folder is gone: nothing can be made in it.
  EXPECT_EQ(run.answer("image")["status"], 2) << run.answer("image").dump();
  EXPECT_EQ(run.answer("image")["message"]["code"], -5);
  // Only the canary remains outside, with its bytes unchanged.
  EXPECT_EQ(outsideNow(), std::vector<std::string>{"canary.txt"});
  EXPECT_EQ(readFile(outside / "canary.txt"), "canary");
  // The links are still where the page moved them.
  EXPECT_TRUE(fs::is_symlink(docFolder() / "t"));
  EXPECT_TRUE(fs::is_symlink(docFolder() / "u"));
}

}  // namespace
