/*
 * Runs `SLXImageLoader` against a local HTTP server and records the delegate's answer.
 * `waitForAnswer` pumps the main loop until an answer arrives, so callbacks delivered through the
 * main queue are seen before the checks. The tests cover four cases: saving to a given path,
 * directly and through a redirect, the runtime temporary folder when no path is given, failures
 * that leave no file, and the overload that carries only a context.
 */
#include "runtime/kit/SLXImageLoader.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/kit/H5CoreImageLoaderDelegate.h"
#include "runtime/kit/ImageFormat.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

std::string pngBytes() {
  // A 4x3 picture with four 0xFF bytes per pixel and a 16-byte row. It is encoded afresh at each
  // comparison, so the tests rely on the same bytes each time.
  std::vector<std::uint8_t> pixels(4 * 3 * 4, 0xFF);
  auto image = ui::Image::imageWithCGImage(cg::Image::createWithPixels(4, 3, pixels.data(), 16));
  auto png = ui::ImagePNGRepresentation(*image);
  return std::string(png->begin(), png->end());
}

// The test's image server on the loopback interface.
class LoopbackServer : public omvi::testing::LoopbackServer {
 public:
  // `start()` comes last, so every route is in place before any request can arrive.
  LoopbackServer() {
    const std::string png = pngBytes();
    server().Get("/a.png", [png](const httplib::Request&, httplib::Response& res) {
      res.set_content(png, "image/png");
    });
    server().Get("/moved.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/a.png");
    });
    server().Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("not a picture", "text/plain");
    });
    start();
  }
};

// Keeps the delegate's latest answer. A type of -2 and an empty path mark answers from overloads
// that carry neither.
class RecordingDelegate : public H5CoreImageLoaderDelegate {
 public:
  struct Answer {
    bool loaded = false;
    std::size_t bytes = 0;
    std::string path;
    int type = -2;
    std::optional<ns::Error> error;
    Json userInfo;
  };

  void imageLoaded(const omvi::kit::LoadedImage& image, const std::string& imagePath, int type,
                   const Json& userInfo) override {
    record({true, sizeOf(image), imagePath, type, std::nullopt, userInfo});
  }
  void imageLoaded(const omvi::kit::LoadedImage& image, const Json& userInfo) override {
    record({true, sizeOf(image), "", -2, std::nullopt, userInfo});
  }
  void imageloadError(const ns::Error& error, const Json& userInfo) override {
    record({false, 0, "", -2, error, userInfo});
  }

  // Callbacks may land on another thread, so both the predicate and the copy returned read the
  // answer under the mutex.
  std::optional<Answer> waitForAnswer() {
    dispatch::MainLoopDriver::pumpUntil([this] {
      std::lock_guard lock(mutex_);
      return answer_.has_value();
    });
    std::lock_guard lock(mutex_);
    return answer_;
  }

 private:
  // Bytes are counted only when the loaded image holds raw `ns::Data`. Any other alternative
  // counts as 0.
  static std::size_t sizeOf(const omvi::kit::LoadedImage& image) {
    const auto* data = std::get_if<ns::Data>(&image);
    return data ? data->size() : 0;
  }
  void record(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

  std::mutex mutex_;
  std::optional<Answer> answer_;
};

TEST(SLXImageLoaderTest, DownloadsToTheSavePathAndAnswersBytesPathAndFormat) {
  LoopbackServer server;
  const fs::path target = omvi::testing::sandbox() / "new" / "folder" / "pic.png";
  // Both paths must end with the same saved file. The missing "new/folder" folders are created,
  // and on the second round the file already exists from the first.
  for (const char* path : {"/a.png", "/moved.png"}) {
    SCOPED_TRACE(path);
    auto delegate = std::make_shared<RecordingDelegate>();
    SLXImageLoader().loadImage(server.url(path), target.string(), delegate, Json{{"cbId", "cb7"}});
    auto answer = delegate->waitForAnswer();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->loaded) << (answer->error ? answer->error->localizedDescription() : "");
    EXPECT_EQ(answer->path, target.string());
    EXPECT_EQ(answer->type, omvi::kit::ImageFormatPNG);
    EXPECT_EQ(answer->userInfo, (Json{{"cbId", "cb7"}}));
    EXPECT_EQ(answer->bytes, pngBytes().size());
    auto saved = ns::FileManager::readData(target);
    ASSERT_TRUE(saved);
    EXPECT_EQ(ns::stringFromData(*saved), pngBytes());
    // Exactly one entry in the folder shows the download leaves nothing behind the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()),
              1);
  }
}

TEST(SLXImageLoaderTest, WithoutASavePathTheFileGoesToTheRuntimeTemporaryFolder) {
  auto delegate = std::make_shared<RecordingDelegate>();
  LoopbackServer server;
  // With no save path the file lands in the runtime temporary folder. A body that is no picture is
  // still saved and answered, with type Undefined and its 13 bytes.
  SLXImageLoader().loadImage(server.url("/text"), std::nullopt, delegate, Json::object());
  auto answer = delegate->waitForAnswer();
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->loaded);
  EXPECT_EQ(fs::path(answer->path).parent_path(), fs::path(PTPathUtil::runtimeTmpPath()));
  EXPECT_EQ(answer->type, omvi::kit::ImageFormatUndefined);
  EXPECT_EQ(answer->bytes, 13u);
}

TEST(SLXImageLoaderTest, FailuresAnswerAnErrorAndLeaveNoFile) {
  LoopbackServer server;
  struct Case {
    std::string url;
    long code;
  };
  // A path the server does not route, an unsupported scheme and a closed port, each paired with
  // the error code it must answer.
  const Case cases[] = {
      {server.url("/missing.png"), -1011},
      {"ftp://127.0.0.1/a.png", -1002},
      {"http://127.0.0.1:1/a.png", -1004},
  };
  const fs::path target = omvi::testing::sandbox() / "out" / "pic.png";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto delegate = std::make_shared<RecordingDelegate>();
    SLXImageLoader().loadImage(c.url, target.string(), delegate, Json{{"cbId", "x"}});
    auto answer = delegate->waitForAnswer();
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->loaded);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->domain, "NSURLErrorDomain");
    EXPECT_EQ(answer->error->code, c.code);
    EXPECT_EQ(answer->userInfo, (Json{{"cbId", "x"}}));
    // The target is absent after a failure and its folder holds nothing. `fs::is_empty` also
    // requires that the folder exists.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(target.parent_path()));
  }
}

TEST(SLXImageLoaderTest, TheContextFormAnswersWithTheContext) {
  auto delegate = std::make_shared<RecordingDelegate>();
  LoopbackServer server;
  // The overload without a save path answers through the context-only callback and hands the
  // context back unchanged.
  SLXImageLoader().loadImage(server.url("/a.png"), delegate, Json{{"cbid", "g1"}});
  auto answer = delegate->waitForAnswer();
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->loaded);
  EXPECT_EQ(answer->userInfo, (Json{{"cbid", "g1"}}));
  EXPECT_EQ(answer->bytes, pngBytes().size());
}

}  // namespace
