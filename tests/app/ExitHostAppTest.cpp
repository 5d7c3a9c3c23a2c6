// A script that ends while work is still running: video compressions, image compressions, a
// bitmap export, a recording, a download, an image load and media probes are under way when
// hostapp exits.
// Nothing that outlives main may still be used by a worker then: every run exits normally, with
// no sanitizer report and no crash, twenty times over.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/foundation/Json.h"
#include "testing/ExportClip.h"
#include "testing/StreamedImage.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;
using omvi::testing::PageScript;

TEST(ExitHostAppTest, AScriptEndingWithWorkUnderWayExitsCleanlyEveryTime) {
  const fs::path data = omvi::testing::sandbox() / "data";
  // The roots, from a first run.
  const HostRun roots = PageScript()
                            .execSync("File", "convertLocalFileSystemURL", Json::array({"_doc/"}))
                            .play({.data = data});
  ASSERT_EQ(roots.status, 0) << roots.errors;
  const fs::path doc = Json::parse(roots.sync(0).get<std::string>()).get<std::string>();
  fs::create_directories(doc);
  omvi::testing::clip::writeClip(doc / "clip.mp4",
                                 {.width = 640, .height = 360, .fps = 30, .frames = 90});
  ASSERT_TRUE(omvi::testing::image::writeJpeg(doc / "photo.jpg", 1600, 1200,
                                              [](int y, std::uint8_t* rgb, int width) {
                                                for (int x = 0; x < width; ++x) {
                                                  rgb[3 * x] = static_cast<std::uint8_t>(x * 7 + y);
                                                  rgb[3 * x + 1] = static_cast<std::uint8_t>(y * 3);
                                                  rgb[3 * x + 2] = static_cast<std::uint8_t>(x ^ y);
                                                }
                                              }));

  // A server that answers slowly: its downloads are still running when the script ends.
  omvi::testing::LoopbackServer server;
  server.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("image/png", [](std::size_t, httplib::DataSink& sink) {
      for (int i = 0; i < 200; ++i) {
        if (!sink.write("0123456789abcdef", 16)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      sink.done();
      return true;
    });
  });
  server.start();

  PageScript script;
  script.exec("Zip", "compressVideo",
              Json::array({{{"src", "_doc/clip.mp4"}, {"filename", "_doc/small.mp4"}}, "v1"}));
  script.exec("Zip", "compressVideo",
              Json::array({{{"src", "_doc/clip.mp4"}, {"quality", "low"}}, "v2"}));
  script.exec("Zip", "compressImage",
              Json::array({{{"src", "_doc/photo.jpg"},
                            {"dst", "_doc/small.jpg"},
                            {"overwrite", true},
                            {"width", "50%"}},
                           "i1"}));
  script.exec("Zip", "compressImage",
              Json::array({{{"src", "_doc/photo.jpg"},
                            {"dst", "_doc/small.png"},
                            {"overwrite", true},
                            {"format", "png"}},
                           "i2"}));
  script.execSync("NativeObj", "Bitmap", Json::array({"bmp", "page", "_doc/photo.jpg"}));
  script.exec("NativeObj", "save",
              Json::array({"bmp", "_doc/bitmap.png", {{"overwrite", true}}, "b1"}));
  script.exec("Audio", "RecorderExecMethod",
              Json::array({"record", Json::array({"rec", "r1", {{"format", "mp3"}}})}));
  script.exec("XMLHttpRequest", "open", Json::array({"x1", "GET", server.url("/slow")}));
  script.exec("XMLHttpRequest", "send", Json::array({"x1", "x1cb"}));
  script.exec("File", "getImageInfo", Json::array({"g1", server.url("/slow"), "_doc/loaded.png"}));
  script.exec("Zip", "compress", Json::array({"_doc/", "_downloads/all.zip", "z1"}));
  // Media descriptions probe the clip on workers, the last calls of the script.
  for (int i = 0; i < 80; ++i) {
    script.exec("File", "getVideoInfo",
                Json::array({"m" + std::to_string(i), {{"filePath", "_doc/clip.mp4"}}}));
  }

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const HostRun run = script.play({.data = data, .manualClock = false, .waitForIdle = false});
    EXPECT_EQ(run.status, 0) << run.errors.substr(0, 4000);
    EXPECT_EQ(run.errors.find("AddressSanitizer"), std::string::npos) << run.errors.substr(0, 6000);
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors.substr(0, 6000);
    EXPECT_EQ(run.errors.find("LeakSanitizer"), std::string::npos) << run.errors.substr(0, 6000);
    if (HasFailure()) return;
  }
}

}  // namespace
