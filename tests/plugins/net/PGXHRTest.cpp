/*
 * Unit tests of the XMLHttpRequest plug-in, run inside a PluginHarness without hostapp. Each test
 * opens and sends with harness.exec. It reaches the plug-in's per-id request objects through
 * getXHR and reads the callbacks' answers from the harness. Timeouts run on base::Clock's manual
 * clock, which the test moves with advance and then follows with drain or waitForAnswer, while
 * loopback servers answer on threads of their own.
 */
#include "plugins/net/PGXHR.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "platform/base/Clock.h"
#include "plugins/net/PGXHRConnection.h"
#include "plugins/net/Registration.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "testing/PluginHarness.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::PluginHarness;

// Every test makes its harness, which registers the runtime's classes, then the plug-in's.
class PGXHRTest : public ::testing::Test {
 protected:
  // Built on first use, so every call within one test returns the same harness, and registering
  // after the harness exists keeps the order the class comment gives.
  PluginHarness& harness() {
    if (!harness_) {
      harness_ = std::make_unique<PluginHarness>();
      plugins::net::registerClasses();
    }
    return *harness_;
  }
  // Dropping the harness after each test keeps a later test from seeing its plug-ins or answers.
  void TearDown() override { harness_.reset(); }

 private:
  std::unique_ptr<PluginHarness> harness_;
};

// Open's arguments are positional: id, method, URL, two places left null, then the timeout in
// milliseconds. 5000 gives 5 s, and a missing one gives 120 s. The space becomes %20, while the
// %20 already in the query stays as it was.
TEST_F(PGXHRTest, OpenSetsTheTimeOutInMillisecondsAndEncodesTheURL) {
  PluginHarness& harness = this->harness();
  harness.exec("XMLHttpRequest", "open", {"a", "GET", "http://h/a b?q=%20x"});
  harness.exec("XMLHttpRequest", "open", {"b", "POST", "http://h/", nullptr, nullptr, 5000});
  auto xhr = harness.plugin<PGXHR>("XMLHttpRequest");
  ASSERT_TRUE(xhr);
  auto a = xhr->getXHR("a");
  EXPECT_EQ(a->timeout(), std::chrono::duration<double>(120));
  EXPECT_EQ(a->reqUrl(), "http://h/a%20b?q=%20x");
  EXPECT_EQ(a->reqMethod(), "GET");
  EXPECT_EQ(xhr->getXHR("b")->timeout(), std::chrono::duration<double>(5));
  EXPECT_EQ(xhr->getXHR("b")->reqMethod(), "POST");
}

// arrived makes the clock move only once the request is at the server. 1900 ms is short of the
// 2000 ms timeout, so nothing is answered. 200 ms more makes 2100 ms, past it, so the failed event
// comes and no connection is left. release frees the stalled handler only after that.
TEST_F(PGXHRTest, AnIdleServerTimesOutOnTheManualClock) {
  std::promise<void> arrived;
  std::atomic<bool> release{false};
  omvi::testing::LoopbackServer server;
  server.server().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    arrived.set_value();
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    res.set_content("late", "text/plain");
  });
  server.start();
  PluginHarness& harness = this->harness();
  harness.exec("XMLHttpRequest", "open",
               {"t", "GET", server.url("/stall"), nullptr, nullptr, 2000});
  harness.exec("XMLHttpRequest", "send", {"t", "cb", nullptr, Json::object()});
  arrived.get_future().wait();
  base::Clock::advance(std::chrono::milliseconds(1900));
  harness.drain();
  EXPECT_TRUE(harness.answers("cb").empty());
  base::Clock::advance(std::chrono::milliseconds(200));
  auto answer = harness.waitForAnswer("cb", {});
  release = true;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->message(), (Json{{"readyState", 4}, {"status", 0}, {"error", true}}));
  EXPECT_FALSE(answer->keepCallback());
  EXPECT_EQ(harness.plugin<PGXHR>("XMLHttpRequest")->connectionCount(), 0u);
}

TEST_F(PGXHRTest, FileURLsAreReadOnlyInsideTheSandbox) {
  PluginHarness& harness = this->harness();
  const std::string doc = harness.app()->appInfo()->documentPath();
  std::filesystem::create_directories(doc);
  std::ofstream(doc + "/a.txt") << "local text";
  harness.exec("XMLHttpRequest", "open", {"f", "GET", "file://" + doc + "/a.txt"});
  harness.exec("XMLHttpRequest", "send", {"f", "in", nullptr, Json::object()});
  // The file answers like a response: status 200 first, then its text, then an end whose revSize
  // is 10, the byte count of "local text".
  auto done = harness.waitForAnswer("in", PluginHarness::kDefaultAdvance, 3);
  ASSERT_TRUE(done);
  auto answers = harness.answers("in");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].message()["status"], 200);
  EXPECT_EQ(answers[1].message()["responseText"], "local text");
  EXPECT_EQ(answers[2].message(), (Json{{"readyState", 4}, {"revSize", 10}}));

  // A file one level above the sandbox gets the same failed event a network error does.
  const auto outside = omvi::testing::sandbox().parent_path() / "outside.txt";
  std::ofstream(outside) << "secret";
  harness.exec("XMLHttpRequest", "open", {"g", "GET", "file://" + outside.string()});
  harness.exec("XMLHttpRequest", "send", {"g", "out", nullptr, Json::object()});
  auto refused = harness.waitForAnswer("out");
  std::filesystem::remove(outside);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message(), (Json{{"readyState", 4}, {"status", 0}, {"error", true}}));
}

TEST_F(PGXHRTest, StopXhrSilencesEveryConnection) {
  omvi::testing::LoopbackServer server;
  server.server().Get("/x", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("x", "text/plain");
  });
  server.start();
  PluginHarness& harness = this->harness();
  harness.exec("XMLHttpRequest", "open", {"a", "GET", server.url("/x")});
  harness.exec("XMLHttpRequest", "send", {"a", "cb", nullptr, Json::object()});
  // A second send while it runs starts nothing: it hears the request's error at once.
  harness.exec("XMLHttpRequest", "send", {"a", "cb2", nullptr, Json::object()});
  auto xhr = harness.plugin<PGXHR>("XMLHttpRequest");
  // stopXhr drops the running connection at once. Pumping a whole second afterwards, with a
  // predicate that never holds, gives any late answer to cb time to show.
  xhr->stopXhr();
  EXPECT_EQ(xhr->connectionCount(), 0u);
  harness.pumpUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_TRUE(harness.answers("cb").empty());
  auto second = harness.answers("cb2");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].message(), (Json{{"readyState", 4}, {"status", 0}, {"error", true}}));
}

}  // namespace
