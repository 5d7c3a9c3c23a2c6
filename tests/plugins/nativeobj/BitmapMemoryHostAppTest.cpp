// Memory that pictures hold, measured on hostapp as a page drives it: small files that declare
// huge canvases (a GIF whose logical screen is 10000 pixels square, a 9000-pixel-square PNG of one
// colour) loaded into many bitmaps at once and shown in a preview, and the memory the app keeps
// once such pictures are let go.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "plugins/nativeobj/BitmapMemory.h"
#include "testing/StreamedImage.h"
#include "tests/plugins/nativeobj/NativeObjScript.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::HostRun;
using namespace nativeobj_test;

constexpr std::uint64_t kMiB = 1ull << 20;

// A GIF of two small frames in the corner of a 10000 x 10000 logical screen: a few hundred bytes
// that a full decode turns into a 400 MB canvas.
void writeHugeScreenGif(const fs::path& path) {
  ASSERT_TRUE(omvi::testing::image::writeGifOnALargeScreen(path, 10000));
}

// A 9000 x 9000 PNG of one colour: a megabyte or so of file, 324 MB of pixels.
void writeHugeFlatPng(const fs::path& path) {
  ASSERT_TRUE(omvi::testing::image::writePng(
      path, 9000, 9000,
      [](int, std::uint8_t* rgb, int width) {
        for (int x = 0; x < width; ++x) {
          rgb[3 * x] = 30;
          rgb[3 * x + 1] = 140;
          rgb[3 * x + 2] = 200;
        }
      },
      {}, 9));
  ASSERT_LT(fs::file_size(path), 4 * kMiB);
}

// The address sanitizer's quarantine of freed memory would hide the app's own use.
const std::string kSmallQuarantine =
    "export "
    "ASAN_OPTIONS=quarantine_size_mb=8:allocator_release_to_os_interval_ms=0:${ASAN_OPTIONS:-}; ";

// Plays `script` in hostapp and gives its peak resident memory.
std::uint64_t peakOf(const PageScript& script, const std::string& name, HostRun& run) {
  const fs::path work = omvi::testing::sandbox() / name;
  fs::create_directories(work);
  const fs::path file = work / "script.jsonl";
  std::ofstream(file) << script.text() << R"({"wait": "idle"})" << '\n';
  omvi::testing::HostAppOptions options;
  options.extraArguments = "--manual-clock";
  options.shellPrefix = kSmallQuarantine;
  std::uint64_t peak = 0;
  run.status = omvi::testing::streamHostApp(
      OMVI_HOSTAPP_PATH, omvi::testing::sandbox() / "data", file, work / "stderr.txt", options,
      nullptr, [&run](const std::string& line) { run.lines.push_back(Json::parse(line)); }, &peak);
  std::ifstream errors(work / "stderr.txt");
  run.errors.assign(std::istreambuf_iterator<char>(errors), {});
  return peak;
}

TEST(BitmapMemoryHostAppTest, SmallFilesWithHugeCanvasesKeepMemoryBounded) {
  // Bounds, over what the same app takes without the pictures: a bitmap keeps a picture at most
  // 4096 pixels wide (64 MiB for these squares), all bitmaps together at most the account's
  // 512 MiB (and an eighth more for the address sanitizer's shadow of it), and one decode runs at
  // a time beside them (its canvas or rows and the picture it makes, under 256 MiB); a preview
  // keeps what the screen shows of three pictures, a few megabytes each, beside one decode.
  // Unbounded, nine such loads took 3.2-4.4 GB, a preview of one of them 0.3-0.9 GB.
  constexpr std::uint64_t kBitmapsBound = BitmapMemory::kLimitBytes * 9 / 8 + 256 * kMiB;
  constexpr std::uint64_t kPreviewBound = 128 * kMiB;
  fs::create_directories(docFolder());
  writeHugeScreenGif(docFolder() / "screen.gif");
  writeHugeFlatPng(docFolder() / "flat.png");
  ASSERT_FALSE(HasFatalFailure());

  HostRun baseRun;
  const std::uint64_t base =
      peakOf(call("Bitmap", {"b0"}) + syncCall("getItems", Json::array()), "base", baseRun);
  ASSERT_EQ(baseRun.status, 0) << baseRun.errors;
  ASSERT_GT(base, 0u);

  for (const char* name : {"screen.gif", "flat.png"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string("_doc/") + name;
    // Nine loads at once: eight fill the account, the ninth is refused until one is cleared.
    PageScript loads;
    for (int i = 0; i < 9; ++i) loads += call("Bitmap", {"b" + std::to_string(i)});
    for (int i = 0; i < 9; ++i) {
      const std::string n = std::to_string(i);
      loads += call("load", {"b" + n, path, "l" + n});
    }
    for (int i = 0; i < 9; ++i) loads += waitFor("l" + std::to_string(i), 600);
    loads += call("clear", {"b0"}) + call("load", {"b8", path, "again"}) + waitFor("again", 600) +
             call("save", {"b8", "_doc/kept.jpg", {{"overwrite", true}}, "saved"}) +
             waitFor("saved", 600);
    HostRun run;
    const std::uint64_t peak = peakOf(loads, "loads", run);
    ASSERT_EQ(run.status, 0) << run.errors;
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(run.answer("l" + std::to_string(i)).value("status", 0), 1) << run.output();
    }
    EXPECT_EQ(
        run.message("l8"),
        (Json{{"code", 10},
              {"message", "Image too large to keep in memory: recycle or clear other bitmaps"}}))
        << run.output();
    EXPECT_EQ(run.answer("again").value("status", 0), 1) << run.output();
    // Kept 4096 pixels wide.
    const Json saved = run.message("saved");
    EXPECT_TRUE(saved.is_object() && saved.value("w", 0) == 4096 && saved.value("h", 0) == 4096)
        << run.output();
    EXPECT_LT(peak - base, kBitmapsBound)
        << "peak " << peak / kMiB << " MiB, without the pictures " << base / kMiB << " MiB";

    // Thirty pictures previewed: the one shown and its neighbours are kept.
    HostRun previewRun;
    const std::uint64_t previewPeak = peakOf(
        omvi::testing::exec("NativeUI", "previewImage",
                            Json::array({nullptr, Json::array({std::vector<std::string>(30, path),
                                                               Json::object(), "press"})})) +
            line({{"longPress", {187, 400}}}),
        "preview", previewRun);
    ASSERT_EQ(previewRun.status, 0) << previewRun.errors;
    // The long press names the file the picture shown was read from.
    EXPECT_EQ(previewRun.message("press"),
              (Json{{"index", 0}, {"url", path}, {"path", (docFolder() / name).string()}}))
        << previewRun.output();
    EXPECT_LT(previewPeak - base, kPreviewBound)
        << "peak " << previewPeak / kMiB << " MiB, without the preview " << base / kMiB << " MiB";
  }
}

// The resident memory of a running process, from the kernel's account of its mappings; 0 when
// unknown. The address sanitizer's shadow memory is left out: the sanitizer keeps it at
// [0x7fff8000, 0x10007fff8000) on x86-64 and never gives back what it touched, so it is not what
// the app holds (no other mapping lies there).
std::uint64_t residentBytes(int pid) {
  constexpr std::uint64_t kShadowStart = 0x7fff8000ull;
  constexpr std::uint64_t kShadowEnd = 0x10007fff8000ull;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/smaps");
  std::uint64_t total = 0;
  bool shadow = false;
  for (std::string line; std::getline(maps, line);) {
    if (line.starts_with("Rss:")) {
      if (!shadow) total += std::stoull(line.substr(4)) * 1024;
    } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
               line.find('-') != std::string::npos && line.find(':') > line.find('-')) {
      const std::uint64_t start = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
      shadow = start >= kShadowStart && start < kShadowEnd;
    }
  }
  return total;
}

// Photos loaded into bitmaps and compressed on many workers at once, a large picture previewed,
// then all let go, three times over: what the app holds comes back to about what it held before,
// so a long run of such pages keeps no higher floor. Resident memory is read while hostapp waits
// for the next line of its script.
TEST(BitmapMemoryHostAppTest, MemoryComesBackOnceLargePicturesAreLetGo) {
  // Generous: the app's caches and the allocators' own bookkeeping may grow a little. Buffers
  // kept by the allocator after they were freed raised it by 50-100 MiB.
  constexpr std::uint64_t kFloorRise = 40 * kMiB;
  fs::create_directories(docFolder());
  writeHugeScreenGif(docFolder() / "screen.gif");
  ASSERT_FALSE(HasFatalFailure());
  // Noise photos of camera sizes: every decode and encode is real work of megabytes.
  const std::vector<std::pair<int, int>> sizes = {{4032, 3024}, {3000, 2000}, {2000, 1500}};
  std::vector<std::string> photos;
  std::uint32_t seed = 7;
  for (auto [width, height] : sizes) {
    const std::string name = "noise" + std::to_string(width) + ".jpg";
    ASSERT_TRUE(omvi::testing::image::writeJpeg(docFolder() / name, width, height,
                                                [&seed](int, std::uint8_t* rgb, int w) {
                                                  for (int i = 0; i < 3 * w; ++i) {
                                                    seed = seed * 1664525u + 1013904223u;
                                                    rgb[i] = static_cast<std::uint8_t>(seed >> 24);
                                                  }
                                                }));
    photos.push_back("_doc/" + name);
  }

  auto pictureWork = [&photos](const std::string& tag, int compressions, int bitmaps) {
    PageScript script;
    for (int i = 0; i < compressions; ++i) {
      const std::string id = tag + "c" + std::to_string(i);
      const bool png = i % 3 == 0;
      script += omvi::testing::exec(
          "Zip", "compressImage",
          Json::array({{{"src", photos[static_cast<std::size_t>(i) % photos.size()]},
                        {"dst", "_doc/" + id + (png ? ".png" : ".jpg")},
                        {"format", png ? "png" : "jpg"},
                        {"width", std::to_string(50 + 3 * i) + "%"},
                        {"overwrite", true}},
                       id}));
    }
    for (int i = 0; i < bitmaps; ++i) {
      const std::string id = tag + "b" + std::to_string(i);
      script += call("Bitmap", {id}) +
                call("load", {id, photos[static_cast<std::size_t>(i) % photos.size()], id});
    }
    for (int i = 0; i < compressions; ++i) script += waitFor(tag + "c" + std::to_string(i), 600);
    for (int i = 0; i < bitmaps; ++i) script += waitFor(tag + "b" + std::to_string(i), 600);
    script += omvi::testing::exec(
                  "NativeUI", "previewImage",
                  Json::array({nullptr, Json::array({"_doc/screen.gif", Json::object()})})) +
              omvi::testing::exec("NativeUI", "closePreviewImage", Json::array());
    for (int i = 0; i < bitmaps; ++i) script += call("clear", {tag + "b" + std::to_string(i)});
    return script + line({{"wait", "idle"}}) + syncCall("getItems", Json::array());
  };
  // The same work, lightly, first: what the first use of each part of the app keeps is in the
  // floor measured.
  std::vector<PageScript> left = {pictureWork("large1", 16, 8), pictureWork("large2", 16, 8),
                                  pictureWork("large3", 16, 8)};
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  const HostRun run = omvi::testing::playInPhases(
      pictureWork("small", 2, 2), {.shellPrefix = kSmallQuarantine, .waitForIdle = false},
      [&](const Json& heard, omvi::testing::ScriptPhases& phases) {
        if (!heard.contains("sync")) return;
        if (before == 0) before = residentBytes(phases.pid());
        if (left.empty()) {
          after = residentBytes(phases.pid());
          phases.finish();
          return;
        }
        phases.write(left.front());
        left.erase(left.begin());
      });
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.syncAnswers(), std::vector<std::string>(4, "[]"));
  for (const auto& [id, result] : run.callbacks()) {
    EXPECT_EQ(result.value("status", 0), 1) << id << ": " << result.dump();
  }
  ASSERT_GT(before, 0u);
  ASSERT_GT(after, 0u);
  EXPECT_LT(after, before + kFloorRise)
      << "before " << before / kMiB << " MiB, after " << after / kMiB << " MiB";
}

// A progressive JPEG larger than any picture decoded whole (11000 pixels square, 121 megapixels)
// from a few megabytes of file: a bitmap keeps it as compressImage works on it, decoded at a
// reduced scale 4096 pixels wide, rather than refusing it.
TEST(BitmapMemoryHostAppTest, APictureTooLargeToDecodeWholeIsKeptAsCompressImageWorksOnIt) {
  fs::create_directories(docFolder());
  ASSERT_TRUE(omvi::testing::image::writeFlatProgressiveJpeg(docFolder() / "large.jpg", 11000,
                                                             11000, {30, -10, 10}, true));
  ASSERT_LT(fs::file_size(docFolder() / "large.jpg"), 8 * kMiB);
  const HostRun run =
      (call("Bitmap", {"b"}) + call("load", {"b", "_doc/large.jpg", "loaded"}) +
       waitFor("loaded", 600) + call("save", {"b", "_doc/kept.jpg", Json::object(), "saved"}) +
       waitFor("saved", 600) +
       omvi::testing::exec(
           "Zip", "compressImage",
           Json::array({{{"src", "_doc/large.jpg"}, {"dst", "_doc/small.jpg"}}, "compressed"})) +
       waitFor("compressed", 600))
          .play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("loaded").value("status", 0), 1) << run.output();
  const Json saved = run.message("saved");
  const Json compressed = run.message("compressed");
  ASSERT_TRUE(saved.is_object() && compressed.is_object()) << run.output();
  EXPECT_EQ(saved.value("w", 0), 4096);
  EXPECT_EQ(saved.value("h", 0), 4096);
  EXPECT_EQ(compressed.value("w", 0), 4096);
  EXPECT_EQ(compressed.value("h", 0), 4096);
}

}  // namespace
