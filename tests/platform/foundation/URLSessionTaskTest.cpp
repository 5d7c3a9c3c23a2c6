/*
 * Runs URLSession download and data tasks against a loopback HTTP server. DownloadRecorder keeps
 * what the session's delegate hears on the main queue, and each test pumps the main loop until a
 * completion arrives. The download cases are a known length, a chunked body and a redirect. The
 * failure cases are a closed port and unsupported schemes, all completing with their URL error.
 * The rest checks that cancelling completes exactly once, and that a data task calls its handler
 * once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/URLSessionDownloadDelegate.h"
#include "platform/foundation/URLSessionTask.h"
#include "platform/foundation/Url.h"
#include "tests/support/LoopbackServer.h"

namespace {

using omvi::testing::LoopbackServer;

// What a session's delegate hears, on the main queue.
class DownloadRecorder : public ns::URLSessionDownloadDelegate {
 public:
  // One didWriteData call holds the bytes in this write, the running total and the expected
  // length, which is -1 for the chunked body.
  struct Write {
    std::int64_t bytes, total, expected;
  };
  std::vector<Write> writes;
  std::string finishedBody;
  bool fileThereInCallback = false;
  std::filesystem::path location;
  std::optional<ns::Error> error;
  // This is the task state read inside the completion callback, where a cancelled task is still
  // Canceling.
  ns::URLSessionTaskState stateAtCompletion = ns::URLSessionTaskState::Running;
  // Counted so that each test can require exactly one completion.
  int completions = 0;

  void URLSession_downloadTask_didWriteData(ns::URLSession&, ns::URLSessionDownloadTask&,
                                            std::int64_t bytes, std::int64_t total,
                                            std::int64_t expected) override {
    writes.push_back({bytes, total, expected});
  }
  void URLSession_downloadTask_didFinishDownloadingToURL(ns::URLSession&,
                                                         ns::URLSessionDownloadTask&,
                                                         const std::filesystem::path& at) override {
    location = at;
    // The file is checked and read inside the callback because the test expects it gone once the
    // callback returns.
    fileThereInCallback = std::filesystem::exists(at);
    auto data = ns::FileManager::readData(at);
    if (data) finishedBody = ns::stringFromData(*data);
  }
  void URLSession_task_didCompleteWithError(ns::URLSession&, ns::URLSessionTask& task,
                                            const std::optional<ns::Error>& e) override {
    ++completions;
    error = e;
    stateAtCompletion = task.state();
  }
};

// The recorder is the delegate, and callbacks arrive on the shared main queue that the tests pump.
std::shared_ptr<ns::URLSession> sessionFor(const std::shared_ptr<DownloadRecorder>& recorder) {
  return ns::URLSession::sessionWithConfiguration(
      ns::URLSessionConfiguration::defaultSessionConfiguration(), recorder,
      dispatch::MainQueue::shared());
}

// The optional is dereferenced, so every text passed in must parse as a URL.
ns::Url taskUrl(const std::string& text) { return *ns::Url::urlWithString(text); }

void serveStickers(LoopbackServer& server) {
  server.server().Get("/known", [](const httplib::Request&, httplib::Response& res) {
    // A body of known size, so each write reports 300000 as expected.
    res.set_content(std::string(300000, 'k'), "image/png");
  });
  server.server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("image/png", [](size_t offset, httplib::DataSink& sink) {
      // Offsets 0 and 3 each write "abc" and offset 6 ends the body. That makes "abcabc", 6 bytes
      // with no announced length.
      if (offset < 6) {
        sink.write("abc", 3);
      } else {
        sink.done();
      }
      return true;
    });
  });
  server.server().Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
    // The redirect leads to /known, so the download ends with its 300000 bytes.
    res.set_redirect("/known");
  });
  server.server().Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
    // The redirect points at an ftp URL, which the session refuses as UnsupportedURL.
    res.set_redirect("ftp://127.0.0.1/file");
  });
}

TEST(URLSessionTaskTest, DownloadTaskWritesToAFileReportsProgressAndRemovesTheFile) {
  LoopbackServer server;
  serveStickers(server);
  server.start();
  auto recorder = std::make_shared<DownloadRecorder>();
  auto session = sessionFor(recorder);

  struct Case {
    std::string path;
    std::size_t size;
    std::int64_t expected;
  };
  for (const Case& c : {Case{"/known", 300000, 300000}, Case{"/chunked", 6, -1},
                        Case{"/elsewhere", 300000, 300000}}) {
    SCOPED_TRACE(c.path);
    *recorder = DownloadRecorder();
    auto task = session->downloadTaskWithURL(taskUrl(server.url(c.path)));
    EXPECT_EQ(task->state(), ns::URLSessionTaskState::Suspended);
    EXPECT_EQ(task->originalRequest().url, server.url(c.path));
    // Draining before resume shows that a suspended task delivers nothing.
    dispatch::MainLoopDriver::drain();
    EXPECT_EQ(recorder->completions, 0);  // nothing before resume
    task->resume();
    EXPECT_EQ(task->state(), ns::URLSessionTaskState::Running);
    dispatch::MainLoopDriver::pumpUntil([&] { return recorder->completions > 0; });
    EXPECT_EQ(recorder->completions, 1);
    EXPECT_FALSE(recorder->error);
    EXPECT_TRUE(recorder->fileThereInCallback);
    EXPECT_EQ(recorder->finishedBody.size(), c.size);
    // The downloaded file is removed once the finish callback returns.
    EXPECT_FALSE(std::filesystem::exists(recorder->location));
    ASSERT_FALSE(recorder->writes.empty());
    std::int64_t sum = 0;
    for (const auto& write : recorder->writes) {
      sum += write.bytes;
      // Each write's total must equal the sum of all bytes written so far.
      EXPECT_EQ(write.total, sum);
      EXPECT_EQ(write.expected, c.expected);
    }
    EXPECT_EQ(sum, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(task->state(), ns::URLSessionTaskState::Completed);
    // Even after the /elsewhere redirect, the original request still names the URL that was asked
    // for.
    EXPECT_EQ(task->originalRequest().url, server.url(c.path));
  }
}

TEST(URLSessionTaskTest, TransportFailuresAndOtherSchemesCompleteWithTheirError) {
  LoopbackServer server;
  serveStickers(server);
  server.start();
  LoopbackServer closed;
  closed.start();
  const std::string closedUrl = closed.url("/x");
  // Once this server stops, nothing serves its URL, so connecting there fails with
  // CannotConnectToHost.
  closed.stop();

  auto recorder = std::make_shared<DownloadRecorder>();
  auto session = sessionFor(recorder);
  struct Case {
    std::string url;
    long code;
  };
  for (const Case& c : {Case{closedUrl, ns::kURLErrorCannotConnectToHost},
                        Case{server.url("/ftp"), ns::kURLErrorUnsupportedURL},
                        Case{"file:///etc/hostname", ns::kURLErrorUnsupportedURL}}) {
    SCOPED_TRACE(c.url);
    *recorder = DownloadRecorder();
    session->downloadTaskWithURL(taskUrl(c.url))->resume();
    dispatch::MainLoopDriver::pumpUntil([&] { return recorder->completions > 0; });
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->domain, ns::kURLErrorDomain);
    EXPECT_EQ(recorder->error->code, c.code);
    // An empty location shows the finish callback was never called for a failed task.
    EXPECT_TRUE(recorder->location.empty());
  }
}

TEST(URLSessionTaskTest, CancelCompletesOnceWithCancelledWhileCanceling) {
  std::atomic<bool> release{false};
  LoopbackServer server;
  server.server().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("image/png", [&](size_t offset, httplib::DataSink& sink) {
      // The first call writes 4 bytes. Later calls block until `release` is set, so the transfer
      // stays open while the test cancels it.
      if (offset == 0) return sink.write("abcd", 4);
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      sink.done();
      return true;
    });
  });
  server.start();
  auto recorder = std::make_shared<DownloadRecorder>();
  auto session = sessionFor(recorder);

  // While bytes come.
  auto running = session->downloadTaskWithURL(taskUrl(server.url("/stall")));
  running->resume();
  // Waiting for the first write makes the cancel land while bytes are still coming.
  dispatch::MainLoopDriver::pumpUntil([&] { return !recorder->writes.empty(); });
  running->cancel();
  // A second cancel must not bring a second completion.
  running->cancel();
  // Releasing the stalled handler lets the server thread finish after the cancel.
  release = true;
  dispatch::MainLoopDriver::pumpUntil([&] { return recorder->completions > 0; });
  // Draining after the first completion would catch any extra completion still queued.
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(recorder->completions, 1);
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, ns::kURLErrorCancelled);
  // The callback sees Canceling, and the task reads Completed only after it.
  EXPECT_EQ(recorder->stateAtCompletion, ns::URLSessionTaskState::Canceling);
  EXPECT_EQ(running->state(), ns::URLSessionTaskState::Completed);
  EXPECT_TRUE(recorder->finishedBody.empty());

  // Before it was resumed: resuming afterwards starts nothing.
  *recorder = DownloadRecorder();
  auto suspended = session->downloadTaskWithURL(taskUrl(server.url("/stall")));
  // Cancelled before resume, the task completes with Cancelled and the later resume sends no
  // bytes.
  suspended->cancel();
  suspended->resume();
  dispatch::MainLoopDriver::pumpUntil([&] { return recorder->completions > 0; });
  EXPECT_EQ(recorder->completions, 1);
  EXPECT_EQ(recorder->error->code, ns::kURLErrorCancelled);
  EXPECT_TRUE(recorder->writes.empty());
}

TEST(URLSessionTaskTest, DataTaskAnswersItsCompletionHandlerOnce) {
  LoopbackServer server;
  serveStickers(server);
  server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("nope", "text/plain");
  });
  server.start();
  // Passing no delegate leaves the completion handler as the only listener.
  auto session = ns::URLSession::sessionWithConfiguration(
      ns::URLSessionConfiguration::defaultSessionConfiguration(), {},
      dispatch::MainQueue::shared());

  struct Answer {
    int calls = 0;
    std::optional<ns::Data> data;
    std::optional<ns::HTTPURLResponse> response;
    std::optional<ns::Error> error;
  };
  auto fetch = [&](const std::string& path, bool cancel) {
    // The handler captures the shared Answer, so its writes outlive the call to fetch.
    auto answer = std::make_shared<Answer>();
    auto task = session->dataTaskWithURL(taskUrl(server.url(path)),
                                         [answer](auto data, auto response, auto error) {
                                           ++answer->calls;
                                           answer->data = std::move(data);
                                           answer->response = std::move(response);
                                           answer->error = std::move(error);
                                         });
    task->resume();
    // Cancelling straight after resume races the request; either way the handler must be called
    // once, with Cancelled.
    if (cancel) task->cancel();
    dispatch::MainLoopDriver::pumpUntil([&] { return answer->calls > 0; });
    dispatch::MainLoopDriver::drain();
    return answer;
  };

  auto chunked = fetch("/chunked", false);
  EXPECT_EQ(chunked->calls, 1);
  // value_or keeps a missing body from stopping the test; the chunked body is "abc" twice.
  EXPECT_EQ(ns::stringFromData(chunked->data.value_or(ns::Data())), "abcabc");
  EXPECT_EQ(chunked->response->statusCode, 200);
  EXPECT_FALSE(chunked->error);

  auto missing = fetch("/missing", false);
  // A 404 arrives as a response with its body, not as an error.
  EXPECT_EQ(missing->response->statusCode, 404);
  EXPECT_EQ(ns::stringFromData(missing->data.value_or(ns::Data())), "nope");

  auto cancelled = fetch("/known", true);
  EXPECT_EQ(cancelled->calls, 1);
  // A cancelled task hands back no data, only the Cancelled error.
  EXPECT_FALSE(cancelled->data);
  ASSERT_TRUE(cancelled->error);
  EXPECT_EQ(cancelled->error->code, ns::kURLErrorCancelled);
}

}  // namespace
