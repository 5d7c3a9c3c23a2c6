/*
 * Runs the shared URL session end to end against a local HTTP server started per test. It checks
 * report order and content, redirects, cookies, credentials, header checks, timeouts,
 * cancellation, connection reuse, which thread delivers reports, how bodies are split into
 * reports, and TLS checks. Each test registers handlers on a LoopbackServer, starts it, and then
 * starts tasks whose delegate is a Recorder that logs every callback. Handlers run on server
 * threads, so anything they collect is guarded by a mutex or an atomic and is read only after the
 * transfer ends. The last two tests check HTTPURLResponse status texts and header-block parsing
 * directly.
 */
#include "platform/foundation/URLSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLSessionDelegate.h"
#include "platform/foundation/URLSessionTask.h"
#include "platform/foundation/Url.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::LoopbackServer;

// Records what the session reports, on the main queue.
class Recorder : public ns::URLSessionDelegate {
 public:
  // Callback names in order, with consecutive data reports merged into one "data" entry, so a
  // transfer that finishes with a body reads response, data, finish.
  std::vector<std::string> events;
  // Left empty when the task fails before any response is reported, as in the redirect, injection
  // and timeout failures.
  std::optional<ns::HTTPURLResponse> response;
  // Every reported byte, appended in arrival order, so tests compare whole bodies and not single
  // pieces.
  std::string body;
  // Set only by didFail.
  std::optional<ns::Error> error;
  // Counts every didReceiveData call, unlike events, which merges them.
  int dataReports = 0;
  // Data reports that said they carry the last bytes, by their number (from 1).
  std::vector<int> lastBytesReports;
  // Set by both finish and fail, so a pumpUntil waiting on it stops whichever way the task ends.
  bool done = false;
  // Runs in each data report, to play a slow receiver.
  std::function<void()> onData;

  // Copied so the response can be inspected after the callback returns.
  void didReceiveResponse(ns::URLSessionTask&, const ns::HTTPURLResponse& r) override {
    events.push_back("response");
    response = r;
  }
  void didReceiveData(ns::URLSessionTask& task, const ns::Data& data) override {
    // Only the first report of a run adds an entry: three data reports in a row leave a single
    // "data".
    if (events.empty() || events.back() != "data") events.push_back("data");
    ++dataReports;
    // Records this report's 1-based number when the task marks these as the last bytes; tests
    // expect exactly one entry, equal to dataReports.
    if (task.isReportingLastBytes()) lastBytesReports.push_back(dataReports);
    body.append(data.begin(), data.end());
    // Runs after the bytes are appended, so a hook that reads body sees the piece just delivered.
    if (onData) onData();
  }
  void didFinish(ns::URLSessionTask&) override {
    events.push_back("finish");
    done = true;
  }
  // A failure also sets done, so callers that wait on done never hang on an error.
  void didFail(ns::URLSessionTask&, const ns::Error& e) override {
    events.push_back("fail");
    error = e;
    done = true;
  }
};

// Starts a task on the shared session with reports posted to the main queue, then pumps the main
// loop on this thread until the recorder is done. The recorder is shared because both the session
// and the caller hold it.
std::shared_ptr<Recorder> run(ns::URLRequest request) {
  auto recorder = std::make_shared<Recorder>();
  ns::URLSession::shared().startTask(std::move(request), recorder, dispatch::MainQueue::shared());
  dispatch::MainLoopDriver::pumpUntil([&] { return recorder->done; });
  return recorder;
}

// Sets only the URL; every other field keeps URLRequest's defaults, and tests change method, body,
// credentials or headers on the copy they get back.
ns::URLRequest get(const std::string& url) {
  ns::URLRequest request;
  request.url = url;
  return request;
}

// Covers a declared-length body, a chunked body, a body-less 204 and an error status. All four
// must be reported as responses, not failures.
TEST(URLSessionTest, ReportsResponseBodyAndFinishInOrder) {
  LoopbackServer server;
  server.server().Get("/known", [](const httplib::Request&, httplib::Response& res) {
    // set_header followed by emplace gives two header lines with the same name; the response must
    // join them as "one, two" and find them under a lower-case name.
    res.set_header("X-Repeated", "one");
    res.headers.emplace("X-Repeated", "two");
    // The charset parameter becomes textEncodingName, while MIMEType drops the parameters; the
    // 5-byte content is the expected length.
    res.set_content("hello", "text/plain; charset=GBK");
  });
  server.server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    // Called at offsets 0 and 3, each writing "abc", then done at 6: the body is "abcabc" and has
    // no Content-Length.
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset < 6) {
        sink.write("abc", 3);
      } else {
        sink.done();
      }
      return true;
    });
  });
  // A 204 carries no body, so no data event is expected between response and finish.
  server.server().Get("/empty",
                      [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("nope", "text/plain");
  });
  server.start();

  auto known = run(get(server.url("/known")));
  EXPECT_EQ(known->events, (std::vector<std::string>{"response", "data", "finish"}));
  ASSERT_TRUE(known->response);
  EXPECT_EQ(known->response->statusCode, 200);
  EXPECT_EQ(known->response->expectedContentLength(), 5);
  EXPECT_EQ(known->response->textEncodingName(), "GBK");
  EXPECT_EQ(known->response->MIMEType(), "text/plain");
  EXPECT_EQ(known->response->valueForHTTPHeaderField("x-repeated"), "one, two");
  EXPECT_EQ(known->body, "hello");

  auto chunked = run(get(server.url("/chunked")));
  EXPECT_EQ(chunked->body, "abcabc");
  // Chunked transfer declares no length, which is reported as -1.
  EXPECT_EQ(chunked->response->expectedContentLength(), -1);

  auto empty = run(get(server.url("/empty")));
  EXPECT_EQ(empty->events, (std::vector<std::string>{"response", "finish"}));
  EXPECT_EQ(empty->response->statusCode, 204);

  auto missing = run(get(server.url("/missing")));
  // A 404 with a body is an ordinary response plus data, not a failure.
  EXPECT_EQ(missing->events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(missing->response->statusCode, 404);
}

// Checks method and body rewriting per redirect status, the redirect limit, and refusal of
// non-HTTP schemes, whether requested directly or reached by a redirect.
TEST(URLSessionTest, FollowsRedirectsWithTheRightMethodAndBody) {
  std::mutex mutex;
  std::vector<std::string> seen;
  LoopbackServer server;
  // The status comes from the path, so one handler serves every redirect code, and each redirect
  // points at /echo.
  server.server().Post(R"(/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_header("Location", "/echo");
  });
  // Shared by GET and POST, so its reply shows whether the redirect kept the method and body:
  // "GET:" means the body was dropped.
  auto echo = [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    seen.push_back(req.method + " " + req.body);
    res.set_content(req.method + ":" + req.body, "text/plain");
  };
  server.server().Get("/echo", echo);
  server.server().Post("/echo", echo);
  // /hop/n redirects to /hop/(n-1), and /hop/0 redirects to /echo. /hop/19 therefore needs 19 hops
  // to reach /hop/0 plus one more to /echo, which is 20 redirects; /hop/20 needs 21.
  server.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    int n = std::stoi(req.matches[1]);
    res.set_redirect(n == 0 ? "/echo" : "/hop/" + std::to_string(n - 1));
  });
  server.server().Get("/tofile", [](const httplib::Request&, httplib::Response& res) {
    // A redirect target with the file scheme must be refused, not followed.
    res.set_redirect("file:///etc/passwd");
  });
  // The server's own limit (5 by default) would close it first.
  server.server().set_keep_alive_max_count(100);
  server.start();

  struct Case {
    int status;
    std::string body;
  };
  // 301, 302 and 303 turn the POST into a GET without a body; 307 and 308 repeat the POST with its
  // payload.
  for (const Case& c : {Case{301, "GET:"}, Case{302, "GET:"}, Case{303, "GET:"},
                        Case{307, "POST:payload"}, Case{308, "POST:payload"}}) {
    SCOPED_TRACE(c.status);
    auto request = get(server.url("/" + std::to_string(c.status)));
    request.httpMethod = "POST";
    request.httpBody = std::make_shared<std::string>("payload");
    auto result = run(request);
    EXPECT_EQ(result->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(result->body, c.body);
    // The reported response carries the final URL after redirects, not the one requested.
    EXPECT_EQ(result->response->url, server.url("/echo"));
  }

  auto twenty = run(get(server.url("/hop/19")));
  EXPECT_EQ(twenty->body, "GET:");
  auto tooMany = run(get(server.url("/hop/20")));
  // Only the failure is reported: none of the redirect responses, nor the one that hit the limit,
  // reaches the delegate.
  EXPECT_EQ(tooMany->events, (std::vector<std::string>{"fail"}));
  EXPECT_EQ(tooMany->error->code, ns::kURLErrorHTTPTooManyRedirects);

  auto toFile = run(get(server.url("/tofile")));
  EXPECT_EQ(toFile->events, (std::vector<std::string>{"fail"}));
  EXPECT_EQ(toFile->error->code, ns::kURLErrorUnsupportedURL);

  // These schemes fail as unsupported before any connection; no server listens for them.
  for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(url);
    auto refused = run(get(url));
    EXPECT_EQ(refused->events, (std::vector<std::string>{"fail"}));
    EXPECT_EQ(refused->error->code, ns::kURLErrorUnsupportedURL);
  }
}

// Cookies set on a redirect response must be stored in the shared jar and sent on the next hop.
TEST(URLSessionTest, CookiesGoThroughTheSharedJarOnEveryHop) {
  std::mutex mutex;
  std::vector<std::string> cookies;
  LoopbackServer server;
  // Two Set-Cookie lines on the same redirect response; both must be kept, not only the last.
  server.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.headers.emplace("Set-Cookie", "a=1; Path=/");
    res.headers.emplace("Set-Cookie", "b=2; Path=/");
    res.set_redirect("/show");
  });
  server.server().Get("/show", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    // Yields an empty string when the request carried no Cookie header.
    cookies.push_back(req.get_header_value("Cookie"));
    res.set_content("ok", "text/plain");
  });
  server.start();

  run(get(server.url("/set")));
  // The handler has already run, since its body was reported before run returned; the lock orders
  // the read after its write.
  std::lock_guard lock(mutex);
  ASSERT_EQ(cookies.size(), 1u);
  // Joined with "; " in the order the server set them.
  EXPECT_EQ(cookies[0], "a=1; b=2");
  // The jar still holds both cookies for the root of the server after the task ends.
  auto stored = ns::HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(
      *ns::Url::urlWithString(server.url("/")));
  EXPECT_EQ(stored.size(), 2u);
}

// Credentials on a request answer a Basic challenge from the requested host but go nowhere else
// after a redirect, and neither does an explicit Authorization header.
TEST(URLSessionTest, CredentialsAnswerChallengesOfTheFirstHostOnly) {
  std::mutex mutex;
  std::vector<std::string> authorizations;
  LoopbackServer server;
  // Compares the Authorization header with one fixed value; anything else gets a 401 with a Basic
  // challenge and a body.
  server.server().Get("/basic", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") != "Basic dXNlcjpwYXNz") {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"test\"");
      res.set_content("denied", "text/plain");
      return;
    }
    res.set_content("welcome", "text/plain");
  });
  server.server().Get("/elsewhere", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    authorizations.push_back(req.get_header_value("Authorization"));
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"test\"");
  });
  // Redirects to the same server under a different host name given to server.url.
  server.server().Get("/away", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.url("/elsewhere", "localhost"));
  });
  server.start();

  auto request = get(server.url("/basic"));
  request.user = "user";
  request.password = "pass";
  auto good = run(request);
  EXPECT_EQ(good->response->statusCode, 200);
  EXPECT_EQ(good->body, "welcome");

  // With the wrong password the challenge is not met, and the 401 is reported as an ordinary
  // response with its body, not as a failure.
  request.password = "wrong";
  auto bad = run(request);
  EXPECT_EQ(bad->response->statusCode, 401);
  EXPECT_EQ(bad->body, "denied");

  auto away = get(server.url("/away"));
  away.user = "user";
  away.password = "pass";
  // Both credentials and an explicit Authorization header are set; after the cross-host redirect
  // the second host must receive neither.
  away.headerFields = {{"Authorization", "Bearer secret"}};
  auto redirected = run(away);
  EXPECT_EQ(redirected->response->statusCode, 401);
  std::lock_guard lock(mutex);
  // Exactly one request reached /elsewhere, so its challenge was not answered with a retry either.
  ASSERT_EQ(authorizations.size(), 1u);
  EXPECT_EQ(authorizations[0], "");
}

// Header names and values that could split or corrupt the request must fail the task before
// anything is sent.
TEST(URLSessionTest, RefusesHeaderFieldsThatWouldInjectBeforeSending) {
  std::atomic<int> hits{0};
  LoopbackServer server;
  server.server().Get("/x", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("x", "text/plain");
  });
  server.start();
  // CR LF inside a value, CR LF inside a name, a space in a name, a NUL byte in a value, and an
  // empty name.
  const ns::URLRequest::HeaderFields bad[] = {
      {{"X-A", "1\r\nX-Injected: 2"}},   {{"X-A\r\nX-B", "1"}}, {{"X A", "1"}},
      {{"X-A", std::string("a\0b", 3)}}, {{"", "1"}},
  };
  for (const auto& fields : bad) {
    SCOPED_TRACE(fields[0].first);
    auto request = get(server.url("/x"));
    request.headerFields = fields;
    auto result = run(request);
    EXPECT_EQ(result->events, (std::vector<std::string>{"fail"}));
  }
  // No request reached the handler, so each refusal happened before sending.
  EXPECT_EQ(hits.load(), 0);
}

// The idle timeout is measured on base::Clock, which the test advances by hand, so no real time
// has to pass.
TEST(URLSessionTest, IdleTimeOutOnTheSharedClock) {
  std::promise<void> arrived;
  std::atomic<bool> release{false};
  LoopbackServer server;
  // Signals that the request arrived, then holds the response until released, leaving the transfer
  // idle.
  server.server().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    arrived.set_value();
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    res.set_content("late", "text/plain");
  });
  server.start();

  auto request = get(server.url("/stall"));
  request.timeoutInterval = std::chrono::seconds(5);
  auto recorder = std::make_shared<Recorder>();
  ns::URLSession::shared().startTask(request, recorder, dispatch::MainQueue::shared());
  // Advancing the clock before the request is in flight could start the timer later and hide the
  // timeout.
  arrived.get_future().wait();
  // 4 s is under the 5 s timeout, so after draining the main queue no failure may have been
  // reported.
  base::Clock::advance(std::chrono::seconds(4));
  dispatch::MainLoopDriver::drain();
  EXPECT_FALSE(recorder->done);
  // 2 s more makes 6 s, past the 5 s limit, so a timeout failure must now arrive.
  base::Clock::advance(std::chrono::seconds(2));
  dispatch::MainLoopDriver::pumpUntil([&] { return recorder->done; });
  // Lets the stalled handler return once the outcome is known.
  release = true;
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"fail"}));
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, ns::kURLErrorTimedOut);
}

// After cancel, no further report may reach the delegate, not even finish or fail, and the server
// must see the connection go away.
TEST(URLSessionTest, CancelStopsReportsAndClosesTheConnection) {
  std::atomic<bool> closed{false};
  LoopbackServer server;
  server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "text/plain",
        [&](size_t, httplib::DataSink& sink) {
          std::string piece(1024, 'x');
          if (!sink.write(piece.data(), piece.size())) {
            closed = true;
            return false;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return true;
        },
        [&](bool success) {
          // The provider's completion with success false is another way the server notices the
          // client left.
          if (!success) closed = true;
        });
  });
  server.start();

  auto recorder = std::make_shared<Recorder>();
  auto task = ns::URLSession::shared().startTask(get(server.url("/slow")), recorder,
                                                 dispatch::MainQueue::shared());
  // Waits until at least four 1 KiB pieces have been reported, so the transfer is mid-stream when
  // cancelled.
  dispatch::MainLoopDriver::pumpUntil([&] { return recorder->body.size() >= 4096; });
  task->cancel();
  // Snapshot of what was reported up to cancel; anything added afterwards shows a report that
  // leaked through.
  const auto eventsAtCancel = recorder->events;
  const auto bytesAtCancel = recorder->body.size();
  // Gives the server up to 200 × 5 ms, one second, to notice the close.
  for (int i = 0; i < 200 && !closed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Runs whatever is already queued on the main queue, so reports posted before the cancel took
  // effect would show up here.
  dispatch::MainLoopDriver::drain();
  EXPECT_TRUE(closed.load());
  EXPECT_EQ(recorder->events, eventsAtCancel);
  EXPECT_EQ(recorder->body.size(), bytesAtCancel);
  EXPECT_FALSE(recorder->done);
}

// Twelve sequential requests of differing body framings must all reuse one kept-alive connection.
TEST(URLSessionTest, SequentialRequestsShareOneKeptAliveConnection) {
  std::mutex mutex;
  std::set<int> clientPorts;  // one per connection the server saw
  LoopbackServer server;
  auto note = [&](const httplib::Request& req) {
    std::lock_guard lock(mutex);
    // Each client connection has its own local port, so the number of distinct ports is the number
    // of connections.
    clientPorts.insert(req.remote_port);
  };
  server.server().Get("/sized", [&](const httplib::Request& req, httplib::Response& res) {
    note(req);
    res.set_content("sized body", "text/plain");
  });
  server.server().Get("/chunked", [&](const httplib::Request& req, httplib::Response& res) {
    note(req);
    // Writes "abc" at offsets 0, 3 and 6, then ends at 9, giving "abcabcabc".
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset < 9) {
        sink.write("abc", 3);
      } else {
        sink.done();
      }
      return true;
    });
  });
  server.server().Get("/empty", [&](const httplib::Request& req, httplib::Response& res) {
    note(req);
    res.status = 204;
  });
  server.server().Get("/missing", [&](const httplib::Request& req, httplib::Response& res) {
    note(req);
    res.status = 404;
    res.set_content("nope", "text/plain");
  });
  // The server's own limit (5 by default) would close it first.
  server.server().set_keep_alive_max_count(100);
  server.start();

  struct Case {
    const char* path;
    int status;
    const char* body;
  };
  const Case cases[] = {{"/sized", 200, "sized body"},
                        {"/chunked", 200, "abcabcabc"},
                        {"/empty", 204, ""},
                        {"/missing", 404, "nope"}};
  // Three rounds of the four cases make 12 requests, well under the raised limit of 100 per
  // connection.
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.path) + " round " + std::to_string(round));
      auto got = run(get(server.url(c.path)));
      // An empty expected body means no data event, as for the 204.
      const std::vector<std::string> expected =
          *c.body ? std::vector<std::string>{"response", "data", "finish"}
                  : std::vector<std::string>{"response", "finish"};
      EXPECT_EQ(got->events, expected);
      ASSERT_TRUE(got->response);
      EXPECT_EQ(got->response->statusCode, c.status);
      EXPECT_EQ(got->body, c.body);
    }
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(clientPorts.size(), 1u);
}

// A transfer started on the main thread is run by the main thread's loop when it comes to wait,
// by the worker when the main thread waits elsewhere, and one started on another thread by the
// worker: each answered whole, in order and once, all over one kept-alive connection.
TEST(URLSessionTest, TransfersEndWhereverTheMainThreadWaits) {
  // Signals a promise on either ending, so a thread can wait without pumping the main loop; a
  // second ending would throw from set_value.
  struct Finishing : Recorder {
    std::promise<void> finished;
    void didFinish(ns::URLSessionTask& task) override {
      Recorder::didFinish(task);
      finished.set_value();
    }
    void didFail(ns::URLSessionTask& task, const ns::Error& e) override {
      Recorder::didFail(task, e);
      finished.set_value();
    }
  };
  std::mutex mutex;
  std::set<int> clientPorts;
  LoopbackServer server;
  server.server().Get(R"(/item/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      clientPorts.insert(req.remote_port);
    }
    res.set_content("item " + std::string(req.matches[1]), "text/plain");
  });
  server.server().set_keep_alive_max_count(100);
  server.start();
  // A queue other than the main one, for the case where the main thread blocks outside its loop.
  const auto elsewhere = dispatch::SerialQueue::create("test.receiver");
  enum class Start { MainThenLoop, MainThenBlocked, OtherThread };
  const std::pair<Start, const char*> starts[] = {{Start::MainThenLoop, "main, then its loop"},
                                                  {Start::MainThenBlocked, "main, then blocked"},
                                                  {Start::OtherThread, "another thread"}};
  // Numbers every request across rounds (six in all), so each path and expected body differ.
  int n = 0;
  for (int round = 0; round < 2; ++round) {
    for (const auto& [start, name] : starts) {
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      const std::string path = "/item/" + std::to_string(++n);
      auto recorder = std::make_shared<Finishing>();
      auto finished = recorder->finished.get_future();
      if (start == Start::MainThenBlocked) {
        // The main thread waits for the answer outside its loop, on a queue of its own.
        ns::URLSession::shared().startTask(get(server.url(path)), recorder, elsewhere);
        // Blocks the main thread on the future; a transfer that needed the main loop here would
        // hang, and the two-minute bound turns that into a failure.
        ASSERT_EQ(finished.wait_for(std::chrono::minutes(2)), std::future_status::ready);
      } else {
        if (start == Start::MainThenLoop) {
          ns::URLSession::shared().startTask(get(server.url(path)), recorder,
                                             dispatch::MainQueue::shared());
        } else {
          // Starts the task from a short-lived thread that is joined at once; delivery still
          // targets the main queue, pumped below.
          std::thread([&] {
            ns::URLSession::shared().startTask(get(server.url(path)), recorder,
                                               dispatch::MainQueue::shared());
          }).join();
        }
        EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return recorder->done; }));
      }
      EXPECT_EQ(recorder->events, (std::vector<std::string>{"response", "data", "finish"}));
      EXPECT_EQ(recorder->body, "item " + std::to_string(n));
    }
  }
  std::lock_guard lock(mutex);
  // All six requests, whichever thread started them, used one connection.
  EXPECT_EQ(clientPorts.size(), 1u);
}

// Bodies of a declared length arrive whole and once, whether they are smaller than a piece, just
// about a piece, or several, and their last report says so even when the last bytes come while
// earlier ones are being reported.
TEST(URLSessionTest, DeclaredBodiesOfEverySizeArriveWhole) {
  // The body's bytes from `from` to `to`.
  auto letters = [](std::size_t from, std::size_t to) {
    // Byte i of every body is 'a' + i % 26, so any slice can be checked on its own: letters(27,
    // 29) is "bc".
    std::string piece(to - from, 'a');
    for (std::size_t i = from; i < to; ++i) piece[i - from] = static_cast<char>('a' + i % 26);
    return piece;
  };
  LoopbackServer server;
  server.server().Get(R"(/bytes/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(letters(0, std::stoul(req.matches[1])), "text/plain");
  });
  // Two thirds at once, the rest after a pause.
  server.server().Get(R"(/paused/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::size_t size = std::stoul(req.matches[1]);
    res.set_content_provider(
        size, "text/plain", [&, size](size_t offset, size_t length, httplib::DataSink& sink) {
          // For size 6 the first call writes letters(0, 4), four bytes; httplib then asks for
          // offset 4, length 2, and after 20 ms gets "ef".
          if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
          const std::string piece = letters(offset, offset == 0 ? size * 2 / 3 : offset + length);
          return sink.write(piece.data(), piece.size());
        });
  });
  server.server().set_keep_alive_max_count(100);
  server.start();
  // Sizes sit just below, at and just above 65536 bytes, plus larger multiples; 3u << 20 is 3 MiB.
  const std::pair<const char*, std::size_t> bodies[] = {
      {"bytes", 1},      {"bytes", 6},        {"bytes", 65535}, {"bytes", 65536},  {"bytes", 65537},
      {"bytes", 300000}, {"bytes", 3u << 20}, {"paused", 6},    {"paused", 300000}};
  for (const auto& [route, size] : bodies) {
    SCOPED_TRACE(std::string(route) + " " + std::to_string(size));
    auto got = run(get(server.url("/" + std::string(route) + "/" + std::to_string(size))));
    EXPECT_EQ(got->events, (std::vector<std::string>{"response", "data", "finish"}));
    ASSERT_EQ(got->body.size(), size);
    // Spot checks every 4099th byte, then the last, instead of comparing megabytes byte by byte.
    for (std::size_t i = 0; i < size; i += 4099) {
      ASSERT_EQ(got->body[i], static_cast<char>('a' + i % 26)) << i;
    }
    EXPECT_EQ(got->body.back(), static_cast<char>('a' + (size - 1) % 26));
    // Only the final report says that nothing follows it.
    ASSERT_FALSE(got->lastBytesReports.empty());
    // Exactly one report is marked last, and it is the final one.
    EXPECT_EQ(got->lastBytesReports, std::vector<int>{got->dataReports});
  }
}

// Runs each task the moment it is posted, on the posting thread: a receiver as quick as any can be.
class AtOnceQueue : public dispatch::Queue {
 public:
  // async runs the task at once through runAsCurrent on the posting thread, and isCurrent compares
  // current() with this queue.
  AtOnceQueue() : Queue("at once") {}
  void async(Task task) override { runAsCurrent(task); }
  bool isCurrent() const override { return current() == this; }
};

// The last bytes of a body are marked as last however soon they are taken: here they come alone
// after the receiver has had the first byte, and the receiver takes them as they are handed over,
// before the transfer is seen to end.
TEST(URLSessionTest, TheLastBytesAreMarkedHoweverSoonTheyAreTaken) {
  // A full piece: handed over as it arrives.
  constexpr std::size_t kRest = 64 * 1024;
  // Set by the first data report; the server waits on it before writing the rest, so the last 64
  // KiB arrive alone after report 1.
  std::promise<void> firstTaken;
  std::shared_future<void> taken = firstTaken.get_future().share();
  LoopbackServer server;
  server.server().Get("/late", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1 + kRest, "text/plain",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               // Only one byte before the pause, of the declared 1 + kRest.
                               if (offset == 0) return sink.write("a", 1);
                               taken.wait();
                               const std::string rest(kRest, 'b');
                               return sink.write(rest.data(), rest.size());
                             });
  });
  server.start();
  struct Ending : Recorder {
    std::promise<void> ended;
    void didFinish(ns::URLSessionTask& task) override {
      Recorder::didFinish(task);
      ended.set_value();
    }
    void didFail(ns::URLSessionTask& task, const ns::Error& e) override {
      Recorder::didFail(task, e);
      ended.set_value();
    }
  };
  // Ends with a promise, since reports on an AtOnceQueue never pass through the main loop.
  auto got = std::make_shared<Ending>();
  got->onData = [&] {
    // Sets the promise only on report 1; setting it twice would throw.
    if (got->dataReports == 1) firstTaken.set_value();
  };
  auto ended = got->ended.get_future();
  ns::URLSession::shared().startTask(get(server.url("/late")), got,
                                     std::make_shared<AtOnceQueue>());
  // Waits on the promise instead of pumping the main loop, because delivery happens on the posting
  // thread.
  ended.wait();
  EXPECT_EQ(got->events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(got->body, "a" + std::string(kRest, 'b'));
  // One report of "a", then one of 64 KiB; only the second is marked last.
  EXPECT_EQ(got->dataReports, 2);
  EXPECT_EQ(got->lastBytesReports, std::vector<int>{2});
}

// The delegate is let go on its own queue however its transfer ends: never on the worker.
TEST(URLSessionTest, DelegatesAreLetGoOnTheirQueue) {
  // The destructor counts where and how often a delegate is released; the counters are shared so
  // they outlive it.
  struct Watched : Recorder {
    std::shared_ptr<std::atomic<int>> offMain;
    std::shared_ptr<std::atomic<int>> gone;
    ~Watched() override {
      // A release off the main thread is counted as a fault.
      if (!dispatch::isMainThread()) ++*offMain;
      ++*gone;
    }
  };
  LoopbackServer server;
  server.server().Get("/small", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("small", "text/plain");
  });
  server.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (offset < 64) {
        sink.write("slow", 4);
      } else {
        sink.done();
      }
      return true;
    });
  });
  server.start();
  auto offMain = std::make_shared<std::atomic<int>>(0);
  auto gone = std::make_shared<std::atomic<int>>(0);
  struct Case {
    std::string url;
    bool cancel;
  };
  // A finished transfer, a 404, an unsupported scheme, a URL with no host, and a transfer
  // cancelled mid-stream.
  const Case cases[] = {{server.url("/small"), false},
                        {server.url("/missing"), false},
                        {"ftp://127.0.0.1/file", false},
                        {"http://", false},
                        {server.url("/slow"), true}};
  int started = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    {
      auto watched = std::make_shared<Watched>();
      watched->offMain = offMain;
      watched->gone = gone;
      auto task =
          ns::URLSession::shared().startTask(get(c.url), watched, dispatch::MainQueue::shared());
      ++started;
      if (c.cancel) {
        dispatch::MainLoopDriver::pumpUntil([&] { return watched->dataReports > 0; });
        task->cancel();
      } else {
        dispatch::MainLoopDriver::pumpUntil([&] { return watched->done; });
        EXPECT_TRUE(watched->done);
      }
    }
    // Pumps the main loop until this delegate's destructor has run, so a release posted to the
    // main queue can happen.
    EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return gone->load() == started; }));
  }
  EXPECT_EQ(offMain->load(), 0);
}

TEST(URLSessionTest, MergesPiecesForASlowReceiver) {
  // 8 MiB of one letter.
  const std::string body(8 * 1024 * 1024, 'z');
  LoopbackServer server;
  server.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/plain");
  });
  server.start();
  auto recorder = std::make_shared<Recorder>();
  // A 20 ms pause in every report makes the receiver slower than the transfer, so pieces pile up
  // waiting.
  recorder->onData = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  ns::URLSession::shared().startTask(get(server.url("/big")), recorder,
                                     dispatch::MainQueue::shared());
  // Allows 60 s, for the slow receiver.
  dispatch::MainLoopDriver::pumpUntil([&] { return recorder->done; }, {}, std::chrono::seconds(60));
  EXPECT_EQ(recorder->body.size(), body.size());
  // 64 KiB pieces would be 128 reports; merging makes them a few.
  EXPECT_LT(recorder->dataReports, 40);
  // Only the final report may say that nothing follows it.
  for (int report : recorder->lastBytesReports) EXPECT_EQ(report, recorder->dataReports);
}

TEST(URLSessionTest, BytesShortOfAPieceGoOutWhileTheServerWaitsForThemToBeSeen) {
  // Set only once the client has reported exactly the first 8 bytes.
  std::atomic<bool> seen{false};
  LoopbackServer server;
  server.server().Get("/ask", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write("question", 8);
        return true;
      }
      // The rest only once the client has shown the first bytes; bounded so a fault fails.
      for (int i = 0; i < 2000 && !seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      sink.write(seen ? "answer" : "gave up", seen ? 6 : 7);
      sink.done();
      return true;
    });
  });
  server.start();
  auto recorder = std::make_shared<Recorder>();
  recorder->onData = [&] {
    // Holds only when the first report carried "question" alone, so the 8 bytes went out without
    // waiting to fill a piece.
    if (recorder->body == "question") seen = true;
  };
  ns::URLSession::shared().startTask(get(server.url("/ask")), recorder,
                                     dispatch::MainQueue::shared());
  dispatch::MainLoopDriver::pumpUntil([&] { return recorder->done; }, {}, std::chrono::seconds(30));
  EXPECT_EQ(recorder->body, "questionanswer");
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"response", "data", "finish"}));
  // "question" and "answer" arrive at least 10 s apart in the failing case, so they need at least
  // two reports.
  EXPECT_GE(recorder->dataReports, 2);
}

TEST(URLSessionTest, TlsChecksThePeerAgainstTrustedAuthorities) {
  // Certificates and their authority are generated under the test sandbox.
  omvi::testing::TestCertificates certificates(omvi::testing::sandbox() / "tls");
  auto good = certificates.server("good", "127.0.0.1");
  auto expired = certificates.server("expired", "127.0.0.1", -30, -1);
  auto wrongHost = certificates.server("wronghost", "example.org");
  auto selfSigned = certificates.server("self", "127.0.0.1", -1, 365, true);

  struct Case {
    const char* name;
    omvi::testing::TestCertificates::Pair pair;
    bool trust;
    long error;  // 0: loads
  };
  const Case cases[] = {
      {"trusted", good, true, 0},
      {"untrusted authority", good, false, ns::kURLErrorServerCertificateUntrusted},
      {"expired", expired, true, ns::kURLErrorServerCertificateHasBadDate},
      {"wrong host", wrongHost, true, ns::kURLErrorServerCertificateUntrusted},
      {"self-signed", selfSigned, true, ns::kURLErrorServerCertificateUntrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets the shared session's trusted authorities; the empty list makes even the good
    // certificate untrusted.
    ns::URLSession::shared().setTrustedCertificates(
        c.trust ? std::vector<std::string>{certificates.authorityPath()}
                : std::vector<std::string>{});
    // A TLS server presenting this case's certificate and key.
    LoopbackServer server(c.pair.certificatePath, c.pair.keyPath);
    server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secure", "text/plain");
    });
    server.start();
    auto result = run(get(server.url("/")));
    // An error of 0 means the page must load.
    if (c.error == 0) {
      EXPECT_EQ(result->body, "secure");
      EXPECT_EQ(result->events.back(), "finish");
    } else {
      EXPECT_EQ(result->events, (std::vector<std::string>{"fail"}));
      ASSERT_TRUE(result->error);
      EXPECT_EQ(result->error->code, c.error) << result->error->localizedDescription();
    }
  }
}

// Unlisted codes fall back to their class: 299 reads as success and 599 as server error.
TEST(HTTPURLResponseTest, StatusTextsAreTheDevicesLowerCaseOnes) {
  EXPECT_EQ(ns::HTTPURLResponse::localizedStringForStatusCode(200), "no error");
  EXPECT_EQ(ns::HTTPURLResponse::localizedStringForStatusCode(404), "not found");
  EXPECT_EQ(ns::HTTPURLResponse::localizedStringForStatusCode(299), "success");
  EXPECT_EQ(ns::HTTPURLResponse::localizedStringForStatusCode(599), "server error");
}

// The interim 100 block is dropped and the last block kept; names take their usual capitalization,
// repeats are joined, and a continuation line folds into the previous value.
TEST(HTTPURLResponseTest, HeaderBlocksKeepTheLastResponseWithUsualNames) {
  ns::HTTPHeaderBlock block;
  for (std::string_view line : {"HTTP/1.1 100 Continue", "", "HTTP/2 200", "content-type: text/a",
                                "etag: \"x\"", "x-many: 1", "X-Many: 2", "x-fold: a", "  b", ""}) {
    block.addLine(line);
  }
  // Complete once the blank line ending the final block is read.
  EXPECT_TRUE(block.isComplete());
  EXPECT_EQ(block.statusCode(), 200);
  EXPECT_EQ(block.httpVersion(), "HTTP/2");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Content-Type", "text/a"}, {"ETag", "\"x\""}, {"X-Many", "1, 2"}, {"X-Fold", "a b"}};
  EXPECT_EQ(block.headerFields(), expected);
}

}  // namespace
