// Pictures that views draw from files, and pictures pages hand over as Base64 text, go the road
// bitmaps load by: decoded off the main thread, kept no wider than bitmaps keep pictures, and
// counted in the bitmaps' account of picture memory while drawn. hostapp plays the page; the
// screenshots show what was drawn, and the process's peak memory what a decode took.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "plugins/nativeobj/BitmapMemory.h"
#include "runtime/kit/Base64.h"
#include "testing/StreamedImage.h"
#include "tests/plugins/nativeobj/NativeObjScript.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

// Named, as the test files of this program are compiled together.
namespace drawn_pictures_test {

namespace fs = std::filesystem;
using omvi::testing::HostRun;
using namespace nativeobj_test;

constexpr std::uint64_t kMiB = 1ull << 20;

// One colour over 10000 x 10000 pixels: a few hundred kilobytes of file, 400 MB decoded whole.
void writeHugeGreenPng(const fs::path& path) {
  ASSERT_TRUE(omvi::testing::image::writePng(
      path, 10000, 10000,
      [](int, std::uint8_t* rgb, int width) {
        for (int x = 0; x < width; ++x) {
          rgb[3 * x] = 0;
          rgb[3 * x + 1] = 255;
          rgb[3 * x + 2] = 0;
        }
      },
      {}, 9));
  ASSERT_LT(fs::file_size(path), 4 * kMiB);
}

// A picture exactly as wide as bitmaps keep them: 64 MiB of the account each.
void writeKeptSizePng(const fs::path& path) {
  ASSERT_TRUE(omvi::testing::image::writePng(
      path, 4096, 4096,
      [](int, std::uint8_t* rgb, int width) {
        for (int x = 0; x < 3 * width; ++x) rgb[x] = 90;
      },
      {}, 9));
}

std::string base64Of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  return omvi::kit::Base64::qn_base64EncodedString(bytes);
}

Json rectAt(const char* top, const char* left, const char* width, const char* height) {
  return {{"top", top}, {"left", left}, {"width", width}, {"height", height}};
}

// Plays `script` in hostapp on the manual clock; with `peak`, its peak resident memory.
HostRun play(const PageScript& script, const std::string& name, std::uint64_t* peak = nullptr) {
  const fs::path work = omvi::testing::sandbox() / name;
  fs::create_directories(work);
  const fs::path file = work / "script.jsonl";
  std::ofstream(file) << script.text() << R"({"wait": "idle"})" << '\n';
  omvi::testing::HostAppOptions options;
  options.extraArguments = "--manual-clock";
  // The address sanitizer's quarantine of freed memory would hide the app's own use.
  options.shellPrefix =
      "export "
      "ASAN_OPTIONS=quarantine_size_mb=8:allocator_release_to_os_interval_ms=0:${ASAN_OPTIONS:-}; ";
  HostRun run;
  run.status = omvi::testing::streamHostApp(
      OMVI_HOSTAPP_PATH, omvi::testing::sandbox() / "data", file, work / "stderr.txt", options,
      nullptr, [&run](const std::string& line) { run.lines.push_back(Json::parse(line)); }, peak);
  std::ifstream errors(work / "stderr.txt");
  run.errors.assign(std::istreambuf_iterator<char>(errors), {});
  return run;
}

const Json kWholeScreen = {{"top", "0px"},
                           {"left", "0px"},
                           {"width", "100%"},
                           {"height", "100%"},
                           {"backgroundColor", "#FFFFFF"}};

// A picture drawn by `drawBitmap` and one by an "img" item, each a 10000-pixel square, and a
// third handed over as Base64 text: each is decoded 4096 wide off the main thread, the calls
// right after them are answered, and the screenshot shows them in the order they were drawn
// (a rectangle drawn after the picture lies over it). Whole, the two drawn ones took 800 MB.
TEST(DrawnPicturesHostAppTest, PicturesDrawnFromFilesAreDecodedReducedAndShown) {
  // Three pictures of 64 MiB kept at once (and the sanitizer's shadow of them), beside one
  // decode at a time (its rows and the picture it makes, under 256 MiB).
  constexpr std::uint64_t kBound = 3 * 64 * kMiB * 9 / 8 + 256 * kMiB;
  fs::create_directories(docFolder());
  writeHugeGreenPng(docFolder() / "huge.png");
  ASSERT_FALSE(HasFatalFailure());

  std::uint64_t base = 0;
  HostRun baseRun = play(call("View", {"pics", "n1", kWholeScreen, Json::array()}) +
                             call("show", {nullptr, "n1"}) + syncCall("getItems", Json::array()),
                         "base", &base);
  ASSERT_EQ(baseRun.status, 0) << baseRun.errors;

  const fs::path shot = omvi::testing::sandbox() / "drawn.png";
  const Json item = {{"tag", "img"},
                     {"id", "item"},
                     {"src", "_doc/huge.png"},
                     {"position", rectAt("0px", "50%", "50%", "50%")}};
  PageScript script =
      call("View", {"pics", "n1", kWholeScreen, Json::array({item})}) +
      call("show", {nullptr, "n1"}) +
      call("drawBitmap",
           {nullptr, "n1", "_doc/huge.png", nullptr, rectAt("0px", "0px", "50%", "50%"), "d1"}) +
      call("view_drawRect",
           {nullptr, "n1", "#FF0000", rectAt("10%", "10%", "10%", "10%"), "over"}) +
      call("Bitmap", {"b1"}) +
      call("loadBase64Data",
           {"b1", "data:image/png;base64," + base64Of(docFolder() / "huge.png"), "text"}) +
      syncCall("getItems", Json::array()) + waitFor("text", 600) +
      call("save", {"b1", "_doc/kept.png", {{"overwrite", true}}, "saved"}) +
      waitFor("saved", 600) + line({{"wait", "idle"}}) + line({{"screenshot", shot.string()}});
  std::uint64_t peak = 0;
  HostRun run = play(script, "draws", &peak);
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(run.syncAnswers().size(), 1u) << run.output();
  EXPECT_EQ(run.answer("text").value("status", 0), 1) << run.output();
  const Json saved = run.message("saved");
  EXPECT_TRUE(saved.is_object() && saved.value("w", 0) == 4096 && saved.value("h", 0) == 4096)
      << run.output();
  EXPECT_EQ(pixelAt(shot, 0.05, 0.05), kGreen);
  EXPECT_EQ(pixelAt(shot, 0.15, 0.15), kRed);
  EXPECT_EQ(pixelAt(shot, 0.75, 0.25), kGreen);
  EXPECT_EQ(pixelAt(shot, 0.5, 0.75), kWhite);
  EXPECT_LT(peak - base, kBound) << "peak " << peak / kMiB << " MiB, without the pictures "
                                 << base / kMiB << " MiB";
}

// A drawn picture holds its share of the bitmaps' account: with the account full it is not
// drawn, and once a bitmap is cleared the same draw shows it.
TEST(DrawnPicturesHostAppTest, DrawnPicturesCountInTheBitmapsAccount) {
  static_assert(BitmapMemory::kLimitBytes == 8 * 64 * kMiB);
  fs::create_directories(docFolder());
  writeHugeGreenPng(docFolder() / "huge.png");
  writeKeptSizePng(docFolder() / "grey.png");
  ASSERT_FALSE(HasFatalFailure());
  const fs::path full = omvi::testing::sandbox() / "full.png";
  const fs::path freed = omvi::testing::sandbox() / "freed.png";
  PageScript script =
      call("View", {"pics", "n1", kWholeScreen, Json::array()}) + call("show", {nullptr, "n1"});
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    script += call("Bitmap", {"b" + n}) + call("load", {"b" + n, "_doc/grey.png", "l" + n}) +
              waitFor("l" + n, 600);
  }
  const Json drawn = {nullptr, "n1", "_doc/huge.png", nullptr, rectAt("0px", "0px", "50%", "50%"),
                      "d1"};
  script += call("drawBitmap", drawn) + line({{"wait", "idle"}}) +
            line({{"screenshot", full.string()}}) + call("clear", {"b0"}) +
            call("drawBitmap", drawn) + line({{"wait", "idle"}}) +
            line({{"screenshot", freed.string()}});
  HostRun run = play(script, "account");
  ASSERT_EQ(run.status, 0) << run.errors;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(run.answer("l" + std::to_string(i)).value("status", 0), 1) << run.output();
  }
  EXPECT_EQ(pixelAt(full, 0.25, 0.25), kWhite);
  EXPECT_EQ(pixelAt(freed, 0.25, 0.25), kGreen);
}

// Paths that lead out of the sandbox, as written or by a link inside the documents, are refused
// at the open with the path's error and the one refusal text; a picture out there is never
// drawn and a file out there never written. Other failures give the system's cause.
TEST(DrawnPicturesHostAppTest, PathsOutsideTheSandboxAreRefusedWithOneText) {
  fs::create_directories(docFolder());
  const fs::path outside = omvi::testing::sandbox() / "outside";
  fs::create_directories(outside);
  const auto red = ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage([] {
    std::vector<std::uint8_t> bgra(8 * 8 * 4, 0);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
      bgra[i + 2] = 255;
      bgra[i + 3] = 255;
    }
    return cg::Image::createWithPixels(8, 8, bgra.data(), 32);
  }()));
  ASSERT_TRUE(red);
  std::ofstream(outside / "canary.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(red->data()), static_cast<std::streamsize>(red->size()));
  fs::remove(docFolder() / "out");
  fs::create_directory_symlink(outside, docFolder() / "out");
  fs::create_directories(docFolder() / "folder.png");
  fs::remove(docFolder() / "pipe.png");
  ASSERT_EQ(::mkfifo((docFolder() / "pipe.png").c_str(), 0600), 0);
  const fs::path shot = omvi::testing::sandbox() / "refused.png";
  const std::string refusal = "Operation failed: the path is outside the app's sandbox";
  PageScript script =
      call("View", {"pics", "n1", kWholeScreen, Json::array()}) + call("show", {nullptr, "n1"}) +
      call("Bitmap", {"b1"}) + call("load", {"b1", (outside / "canary.png").string(), "plain"}) +
      waitFor("plain") + call("load", {"b1", "_doc/out/canary.png", "linked"}) + waitFor("linked") +
      call("load", {"b1", "_doc/none.png", "missing"}) + waitFor("missing") +
      call("load", {"b1", "_doc/folder.png", "folder"}) + waitFor("folder") +
      call("load", {"b1", "_doc/pipe.png", "pipe"}) + waitFor("pipe") +
      call("loadBase64Data",
           {"b1", "data:image/png;base64," + base64Of(outside / "canary.png"), "filled"}) +
      waitFor("filled") +
      call("save", {"b1", "_doc/out/written.png", {{"overwrite", true}}, "save"}) +
      waitFor("save") +
      call("drawBitmap",
           {nullptr, "n1", "_doc/out/canary.png", nullptr, rectAt("0px", "0px", "50%", "50%")}) +
      call("view_draw", {nullptr, "n1",
                         Json::array({{{"tag", "img"},
                                       {"src", (outside / "canary.png").string()},
                                       {"position", rectAt("50%", "0px", "50%", "50%")}}})}) +
      line({{"wait", "idle"}}) + line({{"screenshot", shot.string()}});
  HostRun run = play(script, "refusals");
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* id : {"plain", "linked", "save"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(run.message(id), (Json{{"code", -1}, {"message", refusal}})) << run.output();
  }
  EXPECT_EQ(errorCode(run.answer("missing")), -4) << run.output();
  // Only files are pictures: a pipe, which no one writes, would hold the decode for ever.
  EXPECT_EQ(run.message("folder"), (Json{{"code", -4}, {"message", "Is a directory"}}))
      << run.output();
  EXPECT_EQ(run.message("pipe"), (Json{{"code", -4}, {"message", "Invalid argument"}}))
      << run.output();
  EXPECT_EQ(run.answer("filled").value("status", 0), 1) << run.output();
  EXPECT_FALSE(fs::exists(outside / "written.png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_EQ(pixelAt(shot, 0.25, 0.25), kWhite);
  EXPECT_EQ(pixelAt(shot, 0.25, 0.75), kWhite);
}

}  // namespace drawn_pictures_test
