/*
 * These tests exercise the shared download manager and its view helpers against a local HTTP
 * server. The server counts requests per name, tracks how many handlers are running at once, and
 * can hold every answer until it is released. Each test starts requests through the view helper or
 * the manager, then pumps the main loop until the completion blocks have run, because results are
 * only seen there. Heard records collect what each requester was told. Cache files are found by
 * joining the manager's cache folder with the name the manager derives from the URL.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/toolkit/MZDownloadInfo.h"
#include "editor/toolkit/MZDownloadManager.h"
#include "editor/toolkit/MZDownloadManagerView.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/View.h"
#include "tests/support/LoopbackServer.h"

namespace {

using omvi::testing::LoopbackServer;
namespace fs = std::filesystem;

// A sticker server that counts the requests of each path and, when asked, holds answers back.
class StickerServer {
 public:
  StickerServer() {
    // The route captures the word after /s/ as the name. Names beginning with "missing" are
    // counted and then get a 404. All other names get "sticker <name>" followed by 20000 dots.
    server_.server().Get(
        R"(/s/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
          const std::string name = req.matches[1];
          int now;
          {
            std::lock_guard lock(mutex_);
            ++hits_[name];
            // The new running count is taken under the lock, so peak_ compares a value that
            // includes this request. For example, if three handlers are inside the handler at
            // once, running_ reaches 3 and peak_ becomes at least 3.
            now = ++running_;
            peak_ = std::max(peak_, now);
          }
          while (hold_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          {
            // running_ drops only after the hold loop ends. So running() counts handlers parked
            // while held, and tests use it to see how many downloads the manager has actually
            // sent.
            std::lock_guard lock(mutex_);
            --running_;
          }
          // rfind with a start of 0 is a prefix test, so both "missing" and "missingX" get the
          // 404.
          if (name.rfind("missing", 0) == 0) {
            res.status = 404;
            res.set_content("not here", "text/html");
            return;
          }
          res.set_content("sticker " + name + std::string(20000, '.'), "image/png");
        });
    server_.start();
  }

  // Handlers still answering cancelled downloads use the counters: stop them first.
  ~StickerServer() {
    // Clearing hold_ before stopping lets any handler still parked in the sleep loop leave it,
    // instead of waiting on a flag nobody will clear.
    hold_ = false;
    server_.stop();
  }

  std::string url(const std::string& name) const { return server_.url("/s/" + name); }
  // operator[] inserts a zero for a name never seen, so asking about a name that was never
  // requested returns 0 rather than failing.
  int hits(const std::string& name) {
    std::lock_guard lock(mutex_);
    return hits_[name];
  }
  int peak() {
    std::lock_guard lock(mutex_);
    return peak_;
  }
  int running() {
    std::lock_guard lock(mutex_);
    return running_;
  }
  void hold(bool hold) { hold_ = hold; }

 private:
  LoopbackServer server_;
  std::mutex mutex_;
  std::map<std::string, int> hits_;
  int running_ = 0;
  int peak_ = 0;
  // hold_ is atomic because the test thread writes it while handler threads poll it without taking
  // the mutex.
  std::atomic<bool> hold_{false};
};

// The result of urlWithString is dereferenced directly. Callers pass URLs built by the loopback
// servers.
ns::Url downloadUrl(const std::string& text) { return *ns::Url::urlWithString(text); }

// What one requester heard.
struct Heard {
  // Every progress fraction is kept in arrival order. Tests check that the last one is 1.0.
  std::vector<float> progress;
  int completions = 0;
  std::shared_ptr<const ns::Data> data;
  std::optional<ns::Error> error;
};

// These lambdas capture the shared_ptr by value, so the record stays alive for callbacks that run
// after the test's own handle is gone.
MZDownloadManagerView::Progress progressInto(const std::shared_ptr<Heard>& heard) {
  return [heard](float p, const ns::Url&) { heard->progress.push_back(p); };
}
MZDownloadManagerView::Completed completionInto(const std::shared_ptr<Heard>& heard) {
  return [heard](std::shared_ptr<const ns::Data> data, const std::optional<ns::Error>& error,
                 const ns::Url&) {
    ++heard->completions;
    heard->data = std::move(data);
    heard->error = error;
  };
}

// This mirrors where the manager keeps a URL's bytes. The first test shows the name is the Base64
// text of the URL.
fs::path cacheFile(const std::string& text) {
  return MZDownloadManager::cacheFolder() /
         MZDownloadManager::sandboxNameWithURL(downloadUrl(text));
}

// Both views ask for the same URL before any answer arrives. The single server hit shows the
// second request joined the first. After completion, the view holds no download info and the
// manager's dictionary is empty, so no finished entry lingers.
TEST(MZDownloadManagerTest, ViewsAskingForOneURLShareOneDownloadAndTheCacheAnswersAtOnce) {
  StickerServer server;
  auto first = std::make_shared<ui::View>();
  auto second = std::make_shared<ui::View>();
  auto heardFirst = std::make_shared<Heard>();
  auto heardSecond = std::make_shared<Heard>();
  const std::string a = server.url("a");
  MZDownloadManagerView::mz_downloadImageWithURL(*first, downloadUrl(a), progressInto(heardFirst),
                                                 completionInto(heardFirst));
  MZDownloadManagerView::mz_downloadImageWithURL(*second, downloadUrl(a), progressInto(heardSecond),
                                                 completionInto(heardSecond));
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
      [&] { return heardFirst->completions && heardSecond->completions; }));
  EXPECT_EQ(server.hits("a"), 1);
  for (const auto& heard : {heardFirst, heardSecond}) {
    ASSERT_TRUE(heard->data);
    EXPECT_EQ(ns::stringFromData(*heard->data).substr(0, 9), "sticker a");
    EXPECT_FALSE(heard->error);
    ASSERT_FALSE(heard->progress.empty());
    EXPECT_FLOAT_EQ(heard->progress.back(), 1.0f);
  }
  EXPECT_FALSE(MZDownloadManagerView::mz_downloadInfo(*first));
  EXPECT_TRUE(MZDownloadManager::shareMZDownloadManager()->downloadDictionary().empty());

  // Kept under the Base64 text of the URL; the next request is answered before it returns.
  EXPECT_EQ(MZDownloadManager::sandboxNameWithURL(downloadUrl(a)), ns::Base64::encode(a));
  EXPECT_TRUE(fs::exists(cacheFile(a)));
  auto cached = std::make_shared<Heard>();
  MZDownloadManagerView::mz_downloadImageWithURL(*first, downloadUrl(a), progressInto(cached),
                                                 completionInto(cached));
  // No pump happens before this check. A cached URL is answered synchronously, with exactly one
  // progress value of 1.0 and no new server hit.
  EXPECT_EQ(cached->completions, 1);
  EXPECT_EQ(cached->progress, std::vector<float>{1.0f});
  EXPECT_EQ(server.hits("a"), 1);
  EXPECT_EQ(MZDownloadManagerView::dataFromCacheWithURL(downloadUrl(a))->size(),
            cached->data->size());

  // An emptied cache file is dropped when read, and the URL is fetched again.
  ASSERT_TRUE(ns::FileManager::writeData(ns::Data(), cacheFile(a), true));
  EXPECT_FALSE(MZDownloadManagerView::dataFromCacheWithURL(downloadUrl(a)));
  EXPECT_FALSE(fs::exists(cacheFile(a)));
  auto again = std::make_shared<Heard>();
  MZDownloadManagerView::mz_downloadImageWithURL(*second, downloadUrl(a), progressInto(again),
                                                 completionInto(again));
  // Zero completions right after the call show that the refetch, unlike a cache hit, is
  // asynchronous.
  EXPECT_EQ(again->completions, 0);
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return again->completions > 0; }));
  EXPECT_EQ(server.hits("a"), 2);

  // The manager and its folder are shared across tests, so clearing here leaves the cache folder
  // empty for the next test.
  MZDownloadManager::mz_clearCached();
  EXPECT_TRUE(fs::is_empty(MZDownloadManager::cacheFolder()));
}

// Twelve distinct names are used so no two requests are merged into one download. The server holds
// every answer; the loop waits up to about two seconds for five handlers, then 50 ms more to give
// a sixth a chance to appear. Exactly 5 running, and a peak of 5 after release, pin the limit to
// five.
TEST(MZDownloadManagerTest, RunsAtMostFiveDownloadsAtOnce) {
  StickerServer server;
  server.hold(true);
  auto manager = MZDownloadManager::shareMZDownloadManager();
  EXPECT_EQ(manager->maxConcurrentOperationCount(), 5);
  auto heard = std::make_shared<Heard>();
  for (int i = 0; i < 12; ++i) {
    // The progress block is null; only the completion is counted, and only when data arrived.
    manager->mz_downloadURL(downloadUrl(server.url("n" + std::to_string(i))), nullptr,
                            [heard](auto data, const auto&, const auto&) {
                              if (data) ++heard->completions;
                            });
  }
  for (int i = 0; i < 2000 && server.running() < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server.running(), 5);
  server.hold(false);
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return heard->completions == 12; }));
  EXPECT_EQ(server.peak(), 5);
}

TEST(MZDownloadManagerTest, FailuresAreTriedOnceMoreThenReportedAndNothingIsKept) {
  StickerServer server;
  LoopbackServer closed;
  // Starting and then stopping a second server yields a URL on a port nothing listens on, which
  // produces the cannot-connect error.
  closed.start();
  const std::string nowhere = closed.url("/s/x");
  closed.stop();
  auto manager = MZDownloadManager::shareMZDownloadManager();

  struct Case {
    std::string url;
    long code;
  };
  for (const Case& c : {Case{nowhere, ns::kURLErrorCannotConnectToHost},
                        Case{server.url("missing"), ns::kURLErrorBadServerResponse}}) {
    SCOPED_TRACE(c.url);
    auto heard = std::make_shared<Heard>();
    auto info = MZDownloadInfo::mz_downloadInfoWithURL(downloadUrl(c.url));
    manager->mz_downloadInfo(info, nullptr, [heard](auto data, const auto& error, const auto&) {
      ++heard->completions;
      heard->data = data;
      heard->error = error;
    });
    ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return heard->completions > 0; }));
    // Draining after the first completion gives a repeated report the chance to arrive, so the
    // count of exactly 1 is meaningful.
    dispatch::MainLoopDriver::drain();
    EXPECT_EQ(heard->completions, 1);
    EXPECT_FALSE(heard->data);
    ASSERT_TRUE(heard->error);
    EXPECT_EQ(heard->error->code, c.code);
    // Two download attempts with the retry flag set show the failure was tried once more before
    // being reported. The final hits("missing") of 2 confirms the retry reached the server.
    EXPECT_EQ(info->downloadTimes(), 2);
    EXPECT_TRUE(info->reDownload());
    EXPECT_FALSE(fs::exists(cacheFile(c.url)));
  }
  EXPECT_EQ(server.hits("missing"), 2);
}

TEST(MZDownloadManagerTest, CancelledRequestsHearNothingWhileTheDownloadMayGoOn) {
  StickerServer server;
  // Holding answers keeps a in flight when the view switches to b, so the switch happens
  // mid-download.
  server.hold(true);
  auto manager = MZDownloadManager::shareMZDownloadManager();
  auto view = std::make_shared<ui::View>();
  const std::string a = server.url("a"), b = server.url("b");

  // A view switching from a to b hears only b; a is still kept.
  auto heardA = std::make_shared<Heard>(), heardB = std::make_shared<Heard>();
  MZDownloadManagerView::mz_downloadImageWithURL(*view, downloadUrl(a), progressInto(heardA),
                                                 completionInto(heardA));
  MZDownloadManagerView::mz_downloadImageWithURL(*view, downloadUrl(b), progressInto(heardB),
                                                 completionInto(heardB));
  server.hold(false);
  // The wait covers both b's completion and a's cache file, showing a's download carried on after
  // the view stopped listening to it.
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
      [&] { return heardB->completions > 0 && fs::exists(cacheFile(a)); }));
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(heardA->completions, 0);
  EXPECT_TRUE(heardA->progress.empty());
  EXPECT_EQ(heardB->completions, 1);

  // Cancelling a URL silences every request for it; a new request afterwards is served.
  server.hold(true);
  const std::string c = server.url("c");
  auto silenced = std::make_shared<Heard>();
  manager->mz_downloadURL(downloadUrl(c), nullptr,
                          [silenced](auto, const auto&, const auto&) { ++silenced->completions; });
  manager->mz_downloadURL(downloadUrl(c), nullptr,
                          [silenced](auto, const auto&, const auto&) { ++silenced->completions; });
  // This waits until a request for c is inside the server, so the cancel hits a running download
  // rather than a queued one.
  for (int i = 0; i < 2000 && server.running() < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Both completion blocks registered for c are dropped. The request made after the cancel is
  // served and receives data.
  manager->mz_cancelWithURL(downloadUrl(c));
  auto fresh = std::make_shared<Heard>();
  manager->mz_downloadURL(downloadUrl(c), nullptr, [fresh](auto data, const auto&, const auto&) {
    ++fresh->completions;
    fresh->data = data;
  });
  server.hold(false);
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return fresh->completions > 0; }));
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(silenced->completions, 0);
  EXPECT_EQ(fresh->completions, 1);
  EXPECT_TRUE(fresh->data);

  // Cancelling the queue silences everything under way.
  server.hold(true);
  auto all = std::make_shared<Heard>();
  for (const char* name : {"d", "e"}) {
    manager->mz_downloadURL(downloadUrl(server.url(name)), nullptr,
                            [all](auto, const auto&, const auto&) { ++all->completions; });
  }
  // Both d and e are queued while held; cancelling the queue silences them.
  manager->mz_cancel();
  server.hold(false);
  // The result of pumpUntil is not asserted, because the drain and the zero count that follow are
  // the real checks.
  dispatch::MainLoopDriver::pumpUntil([&] { return manager->queue()->operationCount() == 0; });
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(all->completions, 0);
}

// The query makes the Base64 name contain '/', which the assertion confirms. The test then checks
// that the download still reaches its completion while dataFromSandboxWithURL returns nothing for
// that URL.
TEST(MZDownloadManagerTest, ANameWithASlashIsDeliveredButNotKept) {
  StickerServer server;
  // Three "?" in a row: one of them is the last byte of a Base64 group, whose six low bits, all
  // set, encode as "/".
  const std::string sticker = server.url("slash") + "?v=???";
  ASSERT_NE(MZDownloadManager::sandboxNameWithURL(downloadUrl(sticker)).find('/'),
            std::string::npos);
  auto heard = std::make_shared<Heard>();
  MZDownloadManager::shareMZDownloadManager()->mz_downloadURL(
      downloadUrl(sticker), nullptr, [heard](auto data, const auto&, const auto&) {
        ++heard->completions;
        heard->data = data;
      });
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return heard->completions > 0; }));
  EXPECT_TRUE(heard->data);
  EXPECT_FALSE(MZDownloadManager::dataFromSandboxWithURL(downloadUrl(sticker)));
}

}  // namespace
