// The storage feature end to end: hostapp plays page scripts against a data folder kept between
// runs, as the app would be started again on the device.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "tests/plugins/storage/LegacyFixtures.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

using omvi::testing::HostRun;

std::string execSync(const std::string& action, const Json& args) {
  return omvi::testing::execSyncLine("Storage", action, args);
}

std::string exec(const std::string& action, const Json& args) {
  return omvi::testing::execLine("Storage", action, args);
}

fs::path dataFolder() { return omvi::testing::sandbox() / "data"; }
fs::path storageFolder() { return dataFolder() / "apps" / "omviapp" / "data"; }

HostRun runHostApp(const std::string& script) {
  return omvi::testing::runHostApp(OMVI_HOSTAPP_PATH, script, dataFolder(),
                                   omvi::testing::sandbox());
}

Json ok(Json message) {
  return Json{{"status", 1}, {"message", std::move(message)}, {"keepCallback", false}};
}
Json failed() {
  return Json{
      {"status", 2}, {"message", {{"code", -1}, {"message", "failed"}}}, {"keepCallback", false}};
}

TEST(StorageHostAppTest, ItemsSetInOneRunAreReadInTheNext) {
  HostRun first =
      runHostApp(execSync("setItem", {"greeting", "it's \"here\""}) +
                 exec("setItemAsync", {"cb1", "async", "value"}) +
                 execSync("setItem", {"gone", "soon"}) + exec("removeItemAsync", {"cb2", "gone"}));
  ASSERT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(first.syncAnswers(), (std::vector<std::string>{"true", "true"}));
  EXPECT_EQ(first.callbacks()["cb1"], ok(Json::object()));

  HostRun second =
      runHostApp(execSync("getItem", {"greeting"}) + exec("getItemAsync", {"cb1", "async"}) +
                 execSync("getItem", {"gone"}) + execSync("getAllKeys", Json::array()));
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_EQ(second.syncAnswers(),
            (std::vector<std::string>{"string:it's \"here\"", "null:", R"(["greeting","async"])"}));
  EXPECT_EQ(second.callbacks()["cb1"], ok({{"data", "value"}}));
  struct stat info {};
  ASSERT_EQ(::stat((storageFolder() / "storage.db").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(StorageHostAppTest, EveryOperationWithRightAndWrongArgumentTypes) {
  struct Sync {
    const char* action;
    Json args;
    const char* answer;
  };
  const Sync syncCases[] = {
      {"setItem", {"k", "v"}, "true"},
      {"setItem", {"k2", 2}, "false"},
      {"setItem", {true, "v"}, "false"},
      {"getItem", {"k"}, "string:v"},
      {"getItem", {"k2"}, "null:"},
      {"getItem", {{1, 2}}, "null:"},
      {"getLength", Json::array(), "1"},
      {"key", {0}, R"("k")"},
      {"key", {1}, "null"},
      {"key", {-1}, "null"},
      {"getAllKeys", Json::array(), R"(["k"])"},
      {"SyncexecMethod", {"getItem", {"k"}}, "string:v"},
      {"SyncexecMethod", {"nothing", Json::array()}, "<nil>"},
      // Without an argument array the inner method still runs.
      {"SyncexecMethod", {"getLength"}, "1"},
      {"removeItem", {7}, "false"},
      {"removeItem", {"k"}, "true"},
      {"clear", Json::array(), "true"},
  };
  std::string script;
  std::vector<std::string> expectedSync;
  for (const auto& c : syncCases) {
    script += execSync(c.action, c.args);
    expectedSync.push_back(c.answer);
  }
  struct Async {
    const char* action;
    Json args;
    Json answer;
  };
  const std::vector<Async> asyncCases = {
      {"setItemAsync", {"a1", "x", "1"}, ok(Json::object())},
      {"setItemAsync", {"a2", "y", 1}, ok(Json::object())},
      {"setItemAsync", {"a3", "y"}, failed()},
      {"getItemAsync", {"a4", "x"}, ok({{"data", "1"}})},
      {"getItemAsync", {"a5", "y"}, failed()},
      {"getItemAsync", {"a6", nullptr}, failed()},
      {"getAllKeysAsync", {"a7", 0}, ok({{"keys", {"x"}}})},
      {"getAllKeysAsync", {"a8"}, failed()},
      {"removeItemAsync", {"a9"}, failed()},
      {"clearAsync", {"a10"}, failed()},
      {"getItemAsync", {"a11", "x"}, ok({{"data", "1"}})},
      {"removeItemAsync", {"a12", "x"}, ok(Json::object())},
      {"clearAsync", {"a13", 0}, ok(Json::object())},
  };
  for (const auto& c : asyncCases) script += exec(c.action, c.args);
  HostRun run = runHostApp(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.syncAnswers(), expectedSync);
  auto callbacks = run.callbacks();
  for (const auto& c : asyncCases) {
    const std::string id = c.args[0].get<std::string>();
    SCOPED_TRACE(std::string(c.action) + " " + id);
    EXPECT_EQ(callbacks[id], c.answer);
  }
}

TEST(StorageHostAppTest, BothLegacyFilesAreImportedOverTwoStarts) {
  omvi::testing::writeLegacyPlist(storageFolder(), {{"from", "plist"}, {"number", 1}},
                                  ns::PropertyList::Format::kBinary);
  omvi::testing::writeLegacyArchive(storageFolder(),
                                    {{"from", "archive"}, {"token", "t0k3n"}, {"mine", "old"}});
  HostRun first =
      runHostApp(execSync("getAllKeys", Json::array()) + execSync("setItem", {"mine", "new"}));
  ASSERT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(first.syncAnswers(), (std::vector<std::string>{R"(["from"])", "true"}));
  EXPECT_FALSE(fs::exists(storageFolder() / "storage.plist"));
  EXPECT_TRUE(fs::exists(storageFolder() / "egarotsn"));

  HostRun second = runHostApp(execSync("getItem", {"from"}) + execSync("getItem", {"token"}) +
                              execSync("getItem", {"mine"}));
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_EQ(second.syncAnswers(),
            (std::vector<std::string>{"string:plist", "string:t0k3n", "string:new"}));
  EXPECT_FALSE(fs::exists(storageFolder() / "egarotsn"));

  // A stale copy of an imported file never comes back over the pages' values.
  omvi::testing::writeLegacyArchive(storageFolder(), {{"token", "stale"}, {"extra", "stale"}});
  HostRun third = runHostApp(execSync("getItem", {"token"}) + execSync("getItem", {"extra"}));
  EXPECT_EQ(third.syncAnswers(), (std::vector<std::string>{"string:t0k3n", "null:"}));
  EXPECT_FALSE(fs::exists(storageFolder() / "egarotsn"));
}

// Starts hostapp reading its script from a pipe, so the test decides when each line goes.
class LiveHostApp {
 public:
  LiveHostApp() {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const std::string errors = (omvi::testing::sandbox() / "live-stderr.txt").string();
      std::freopen(errors.c_str(), "w", stderr);
      ::close(in[1]);
      ::close(out[0]);
      const std::string data = dataFolder().string();
      ::execl(OMVI_HOSTAPP_PATH, OMVI_HOSTAPP_PATH, "--data", data.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toHost_ = in[1];
    fromHost_ = out[0];
  }
  ~LiveHostApp() {
    if (pid_ > 0) kill();
    if (toHost_ >= 0) ::close(toHost_);
    if (fromHost_ >= 0) ::close(fromHost_);
  }

  bool send(const std::string& line) {
    return ::write(toHost_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // The next output line; nothing when the host ends or stays silent for a minute.
  std::optional<Json> nextLine() {
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        Json line = Json::parse(buffer_.substr(0, end), nullptr, false);
        buffer_.erase(0, end + 1);
        if (!line.is_discarded()) return line;
        continue;
      }
      pollfd wait{fromHost_, POLLIN, 0};
      if (::poll(&wait, 1, 60000) != 1) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(fromHost_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // SIGKILL: no app close, no clean-up of any kind.
  int kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int toHost_ = -1;
  int fromHost_ = -1;
  std::string buffer_;
};

TEST(StorageHostAppTest, AnAnsweredSetItemSurvivesKillingTheProcess) {
  {
    LiveHostApp host;
    ASSERT_TRUE(host.send(execSync("setItem", {"durable", "sync answer"})));
    auto answer = host.nextLine();
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ((*answer)["sync"], "true");
    ASSERT_TRUE(host.send(exec("setItemAsync", {"cb", "durable2", "async answer"})));
    answer = host.nextLine();
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ((*answer)["result"]["status"], 1);
    EXPECT_TRUE(WIFSIGNALED(host.kill()));
  }
  HostRun next = runHostApp(execSync("getItem", {"durable"}) + execSync("getItem", {"durable2"}));
  ASSERT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(next.syncAnswers(),
            (std::vector<std::string>{"string:sync answer", "string:async answer"}));
}

}  // namespace
