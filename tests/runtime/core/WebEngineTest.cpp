/*
 * Exercises omvi::core::WebEngine, whose loads, script answers and delegate calls are queued on
 * the main loop. They only happen when drain() runs that loop or the test clock is advanced. The
 * tests cover back/forward history, stop and reload, file, remote and inline loads, and script
 * evaluation through an evaluator or canned answers. They also cover progress and preload scripts,
 * URL-override interception, pull-to-refresh, and keeping file loads inside the sandbox even while
 * a symlink is being swapped concurrently.
 */
#include "runtime/core/WebEngine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Url.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

// Runs queued main-loop work. Until it runs, a requested load stays in progress.
void drain() { dispatch::MainLoopDriver::drain(); }

std::string pageUrl(const std::string& name, const std::string& title) {
  auto path = omvi::testing::sandbox() / name;
  // Writes a tiny HTML page into the sandbox, so the page's title is what a finished load reports.
  std::ofstream(path) << "<html><title>" << title << "</title></html>";
  return ns::Url::fileUrlWithPath(path, false).absoluteString();
}

TEST(WebEngineTest, KeepsAHistoryToGoBackAndForthIn) {
  auto engine = std::make_shared<omvi::core::WebEngine>();
  const std::string a = pageUrl("a.html", "A");
  const std::string b = pageUrl("b.html", "B");
  const std::string c = pageUrl("c.html", "C");
  EXPECT_FALSE(engine->canGoBack());
  engine->loadRequest(a);
  EXPECT_TRUE(engine->isLoading());
  EXPECT_FALSE(engine->isLoaded());
  drain();
  EXPECT_TRUE(engine->isLoaded());
  EXPECT_EQ(engine->title(), "A");
  engine->loadRequest(b);
  drain();
  engine->goBack();
  drain();
  EXPECT_EQ(engine->URL(), a);
  EXPECT_EQ(engine->title(), "A");
  EXPECT_TRUE(engine->canGoForward());
  // A new load drops what was ahead.
  engine->loadRequest(c);
  drain();
  EXPECT_FALSE(engine->canGoForward());
  // Going back to a and then loading c discarded b, so only a and c remain.
  EXPECT_EQ(engine->history(), (std::vector<std::string>{a, c}));
  engine->goBack();
  drain();
  engine->goForward();
  drain();
  EXPECT_EQ(engine->URL(), c);
  EXPECT_EQ(engine->title(), "C");
}

TEST(WebEngineTest, AStoppedLoadNeverFinishes) {
  auto engine = std::make_shared<omvi::core::WebEngine>();
  engine->loadRequest(pageUrl("a.html", "A"));
  // Stopping before the queued load runs cancels it, and the later reload still loads the same
  // URL.
  engine->stopLoading();
  drain();
  EXPECT_FALSE(engine->isLoading());
  EXPECT_FALSE(engine->isLoaded());
  EXPECT_EQ(engine->title(), "");
  engine->reload();
  drain();
  EXPECT_TRUE(engine->isLoaded());
}

TEST(WebEngineTest, MissingFilesFailAndOtherUrlsLoad) {
  auto engine = std::make_shared<omvi::core::WebEngine>();
  engine->loadRequest(
      ns::Url::fileUrlWithPath(omvi::testing::sandbox() / "missing.html", false).absoluteString());
  drain();
  EXPECT_FALSE(engine->isLoaded());
  // A non-file URL loads and reports the URL itself as its title.
  engine->loadRequest("https://example.com/page");
  drain();
  EXPECT_TRUE(engine->isLoaded());
  EXPECT_EQ(engine->title(), "https://example.com/page");
  engine->loadData("<title>Data</title>", "text/html", "utf-8", "");
  drain();
  // Inline data has no URL of its own, so the engine reports about:blank.
  EXPECT_EQ(engine->URL(), "about:blank");
  EXPECT_EQ(engine->title(), "Data");
  EXPECT_EQ(engine->mimeType(), "text/html");
}

TEST(WebEngineTest, RecordsScriptsAndAnswersThroughTheEvaluator) {
  auto engine = std::make_shared<omvi::core::WebEngine>();
  engine->setScriptEvaluator([](const std::string& script) -> ns::Result<Json> {
    // Returning an Error gives the callback a null value plus that error. Otherwise the value is
    // the script's length, so "1+1" answers 3.
    if (script == "throw 1") return ns::Error("WKErrorDomain", 4);
    return Json(static_cast<long>(script.size()));
  });
  Json value;
  std::optional<ns::Error> error;
  int calls = 0;
  engine->evaluateJavaScript("1+1", [&](const Json& v, const std::optional<ns::Error>& e) {
    value = v;
    error = e;
    ++calls;
  });
  // Answered on a later turn of the main loop.
  EXPECT_EQ(calls, 0);
  drain();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(error.has_value());
  engine->evaluateJavaScript("throw 1", [&](const Json& v, const std::optional<ns::Error>& e) {
    value = v;
    error = e;
  });
  drain();
  EXPECT_TRUE(value.is_null());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, 4);
  // A call without a callback is still recorded, in call order with the others.
  engine->evaluateJavaScript("no answer wanted");
  EXPECT_EQ(engine->evaluatedScripts(),
            (std::vector<std::string>{"1+1", "throw 1", "no answer wanted"}));
}

// Hears what the engine reports.
struct Listener : omvi::core::WebEngineDelegate {
  std::vector<double> progress;
  std::vector<std::string> intercepted;
  int refreshes = 0;
  void webEngineDidChangeProgress(omvi::core::WebEngine&, double value) override {
    progress.push_back(value);
  }
  void webEngineDidInterceptURL(omvi::core::WebEngine&, const std::string& url) override {
    intercepted.push_back(url);
  }
  void webEngineDidPullToRefresh(omvi::core::WebEngine&) override { ++refreshes; }
};

TEST(WebEngineTest, ReportsProgressAndRunsPreloadScriptsAtEachLoad) {
  auto engine = std::make_shared<omvi::core::WebEngine>();
  auto listener = std::make_shared<Listener>();
  engine->setDelegate(listener);
  engine->setPreloadScripts({"one()"});
  engine->appendPreloadScript("two()");
  engine->loadRequest(pageUrl("p.html", "P"));
  drain();
  engine->reload();
  drain();
  // Each load reports progress 0 and then 1, and runs the preload scripts, set ones before the
  // appended one. Two loads therefore give this doubled sequence.
  EXPECT_EQ(listener->progress, (std::vector<double>{0, 1, 0, 1}));
  EXPECT_EQ(engine->evaluatedScripts(),
            (std::vector<std::string>{"one()", "two()", "one()", "two()"}));
}

TEST(WebEngineTest, TheUrlOverrideKeepsMatchingLinksFromLoading) {
  struct Case {
    Json options;
    const char* url;
    bool intercepted;
  };
  // No options intercepts nothing, and a match with no mode intercepts as reject does. Allow
  // intercepts only what does not match. A single '?' does not match a two-letter host, and a
  // non-string match is ignored.
  const Case cases[] = {
      {Json(), "https://a/x", false},
      {{{"match", "*"}}, "https://a/x", true},
      {{{"mode", "reject"}, {"match", "https://a/*"}}, "https://a/x", true},
      {{{"mode", "reject"}, {"match", "https://a/*"}}, "https://b/x", false},
      {{{"mode", "allow"}, {"match", "https://a/*"}}, "https://a/x", false},
      {{{"mode", "allow"}, {"match", "https://a/*"}}, "https://b/x", true},
      {{{"mode", "reject"}, {"match", "https://?/x"}}, "https://ab/x", false},
      {{{"mode", "reject"}, {"match", 7}}, "https://a/x", false},
  };
  for (const auto& c : cases) {
    auto engine = std::make_shared<omvi::core::WebEngine>();
    auto listener = std::make_shared<Listener>();
    engine->setDelegate(listener);
    engine->setUrlOverride(c.options);
    engine->navigate(c.url);
    // navigate reports interception before any drain, and an intercepted URL leaves the engine's
    // URL empty.
    EXPECT_EQ(listener->intercepted.size(), c.intercepted ? 1u : 0u) << c.options << c.url;
    EXPECT_EQ(engine->URL().empty(), c.intercepted) << c.options << c.url;
    // Runs any load navigate queued before the next case builds a new engine.
    drain();
  }
}

TEST(WebEngineTest, APullToRefreshRunsUntilItEnds) {
  auto engine = std::make_shared<omvi::core::WebEngine>();
  auto listener = std::make_shared<Listener>();
  engine->setDelegate(listener);
  engine->setPullToRefreshEnabled(true);
  engine->beginPullToRefresh();
  // A second begin while already refreshing neither notifies the delegate again nor changes state.
  engine->beginPullToRefresh();
  EXPECT_TRUE(engine->isRefreshing());
  EXPECT_EQ(listener->refreshes, 1);
  engine->endPullToRefresh();
  EXPECT_FALSE(engine->isRefreshing());
  // After endPullToRefresh, a new pull notifies again.
  engine->beginPullToRefresh();
  EXPECT_EQ(listener->refreshes, 2);
}

TEST(WebEngineTest, ScriptedAnswersFailOrComeLate) {
  auto engine = std::make_shared<omvi::core::WebEngine>();
  // Each answer gives a value, an optional error text and a delay in seconds on the test clock.
  engine->setScriptAnswer("late", {Json(3), std::nullopt, 5});
  engine->setScriptAnswer("bad", {Json(), std::string("TypeError"), 0});
  std::vector<std::string> heard;
  engine->evaluateJavaScript("late", [&](const Json& value, const std::optional<ns::Error>&) {
    heard.push_back("late " + value.dump());
  });
  engine->evaluateJavaScript("bad", [&](const Json&, const std::optional<ns::Error>& error) {
    heard.push_back(error ? "bad failed" : "bad answered");
  });
  drain();
  // drain runs only work that is already due. The zero-delay failure therefore arrives now, while
  // the five-second answer waits for the clock.
  EXPECT_EQ(heard, (std::vector<std::string>{"bad failed"}));
  dispatch::MainLoopDriver::advanceClock(std::chrono::seconds(5));
  EXPECT_EQ(heard, (std::vector<std::string>{"bad failed", "late 3"}));
}

// A window opens the file its walk reached from a root of the sandbox: a link staying inside
// loads, one leading out (to a canary beside the sandbox) fails as a missing file does, and
// with another thread swapping a folder for a link outside the whole time, no load ever shows
// the canary.
class WebEngineSandboxTest : public ::testing::Test {
 protected:
  // The canary folder sits beside the sandbox, named after it plus '-outside'. It is wiped first
  // so that nothing from an earlier run remains.
  void SetUp() override {
    home_ = omvi::testing::sandbox();
    outside_ = home_.string() + "-outside";
    fs::remove_all(outside_);
    fs::create_directories(outside_);
    fs::create_directories(home_ / "pages" / "sub");
    std::ofstream(outside_ / "page.html") << "<html><title>CANARY</title></html>";
    std::ofstream(home_ / "pages" / "sub" / "page.html") << "<html><title>INSIDE</title></html>";
  }
  void TearDown() override { fs::remove_all(outside_); }

  static std::string url(const fs::path& path) {
    return ns::Url::fileUrlWithPath(path, false).absoluteString();
  }

  fs::path home_;
  fs::path outside_;
};

TEST_F(WebEngineSandboxTest, ALinkInsideLoadsAndOneLeadingOutFails) {
  // The in link points to a folder inside the sandbox, and out points to the canary folder outside
  // it.
  fs::create_directory_symlink(home_ / "pages" / "sub", home_ / "pages" / "in");
  fs::create_directory_symlink(outside_, home_ / "pages" / "out");
  auto engine = std::make_shared<omvi::core::WebEngine>();
  engine->loadRequest(url(home_ / "pages" / "in" / "page.html"));
  drain();
  EXPECT_TRUE(engine->isLoaded());
  EXPECT_EQ(engine->title(), "INSIDE");
  // Three ways out: through the out link, upward with '..' after passing through the in link, and
  // the canary's absolute path.
  for (const fs::path& path :
       {home_ / "pages" / "out" / "page.html",
        home_ / "pages" / "in" / ".." / ".." / ".." / outside_.filename() / "page.html",
        outside_ / "page.html"}) {
    SCOPED_TRACE(path.string());
    engine->loadRequest(url(path));
    drain();
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_NE(engine->title(), "CANARY");
  }
}

TEST_F(WebEngineSandboxTest, AFolderSwappedForALinkOutsideNeverLoadsTheCanary) {
  const fs::path pages = home_ / "pages";
  fs::create_directory_symlink(outside_, pages / "swap");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // An O_PATH handle to pages lets renameat2 name both entries relative to the same folder.
    const int folder = ::open(pages.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (!stop.load(std::memory_order_relaxed)) {
      ::renameat2(folder, "sub", folder, "swap", RENAME_EXCHANGE);
    }
    ::close(folder);
  });
  auto engine = std::make_shared<omvi::core::WebEngine>();
  const std::string page = url(pages / "sub" / "page.html");
  int escapes = 0, loads = 0;
  for (int i = 0; i < 10000; ++i) {
    engine->loadRequest(page);
    drain();
    // Loads that fail because they met the link are expected. Only a canary page that actually
    // loaded counts as an escape.
    if (!engine->isLoaded()) continue;
    ++loads;
    if (engine->title() == "CANARY") ++escapes;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(escapes, 0) << "of " << loads << " loads";
  // Records how many of the tries loaded, so a run in which none did shows up in the test output.
  RecordProperty("loads", loads);
}

}  // namespace
