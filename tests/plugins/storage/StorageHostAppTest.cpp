// The storage feature end to end: hostapp plays page scripts against a data folder kept between
// runs, as the app would be started again on the device.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "tests/plugins/storage/LegacyFixtures.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

using omvi::testing::HostRun;

using omvi::testing::PageScript;

// Builds a one-step script that calls a Storage action synchronously; steps join with + into one
// script that a single host run plays in order, and each step's answer appears in syncAnswers.
PageScript execSync(const std::string& action, const Json& args) {
  return omvi::testing::execSync("Storage", action, args);
}

// Asynchronous form. Its first argument is the callback id, which is the key its answer has in
// callbacks(), as "cb1" shows below.
PageScript exec(const std::string& action, const Json& args) {
  return omvi::testing::exec("Storage", action, args);
}

fs::path dataFolder() { return omvi::testing::sandbox() / "data"; }
// The folder where the tests find storage.db and write the legacy files. It sits under dataFolder,
// which each play reuses, so values persist from one run to the next.
fs::path storageFolder() { return dataFolder() / "apps" / "omviapp" / "data"; }

// On the real clock, in the data folder kept between runs.
HostRun play(const PageScript& script) { return script.play({.manualClock = false}); }

// The exact answer compared against a callback: status 1 with the given message and keepCallback
// false, so the callback fires once.
Json ok(Json message) {
  return Json{{"status", 1}, {"message", std::move(message)}, {"keepCallback", false}};
}
// The fixed failure answer: status 2 with code -1 and the text "failed", whatever made the call
// fail.
Json failed() {
  return Json{
      {"status", 2}, {"message", {{"code", -1}, {"message", "failed"}}}, {"keepCallback", false}};
}

// Two separate host runs share one data folder. Sync answers are typed text: "string:" plus the
// value, "null:" for a missing key, and plain JSON for the key list. The key list comes back in
// set order, greeting then async, and "gone" stays absent because the first run removed it.
TEST(StorageHostAppTest, ItemsSetInOneRunAreReadInTheNext) {
  HostRun first =
      play(execSync("setItem", {"greeting", "it's \"here\""}) +
           exec("setItemAsync", {"cb1", "async", "value"}) + execSync("setItem", {"gone", "soon"}) +
           exec("removeItemAsync", {"cb2", "gone"}));
  // Status 0 means the host app exited normally; its error output is printed if not.
  ASSERT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(first.syncAnswers(), (std::vector<std::string>{"true", "true"}));
  EXPECT_EQ(first.callbacks()["cb1"], ok(Json::object()));

  HostRun second = play(execSync("getItem", {"greeting"}) + exec("getItemAsync", {"cb1", "async"}) +
                        execSync("getItem", {"gone"}) + execSync("getAllKeys", Json::array()));
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_EQ(second.syncAnswers(),
            (std::vector<std::string>{"string:it's \"here\"", "null:", R"(["greeting","async"])"}));
  EXPECT_EQ(second.callbacks()["cb1"], ok({{"data", "value"}}));
  // The database file must be readable and writable by its owner only, with no group or other bits
  // (mode 0600).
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
  // The answers depend on the order of the cases. The numeric value for k2 and the non-string key
  // are refused, so only k is stored. That makes getLength 1, key(0) "k", and key(1) and key(-1)
  // null. SyncexecMethod runs a named sync method, and an unknown name gives no answer ("<nil>").
  // The final clear empties the store before the async cases.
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
  // All sync steps go first, so the async cases start on the store that clear left empty.
  PageScript script;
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
  // The set of x to "1" and the set of y to the number 1 are both answered ok, yet the get of y
  // fails, as does a get with a null key. getAllKeysAsync, removeItemAsync and clearAsync fail
  // when given only the callback id. With one more argument (0, or the key) they succeed.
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
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.syncAnswers(), expectedSync);
  auto callbacks = run.callbacks();
  for (const auto& c : asyncCases) {
    // Each async case is looked up by its callback id, which is the first argument.
    const std::string id = c.args[0].get<std::string>();
    SCOPED_TRACE(std::string(c.action) + " " + id);
    EXPECT_EQ(callbacks[id], c.answer);
  }
}

// Both legacy files are present before the first run. The first run imports only the binary plist:
// getAllKeys shows just "from", storage.plist is gone and egarotsn still exists. The second run
// brings in the archive without overwriting keys already there. "from" keeps the plist's value,
// "mine" keeps the page's "new", and only "token" comes from the archive.
TEST(StorageHostAppTest, BothLegacyFilesAreImportedOverTwoStarts) {
  omvi::testing::writeLegacyPlist(storageFolder(), {{"from", "plist"}, {"number", 1}},
                                  ns::PropertyList::Format::kBinary);
  omvi::testing::writeLegacyArchive(storageFolder(),
                                    {{"from", "archive"}, {"token", "t0k3n"}, {"mine", "old"}});
  HostRun first =
      play(execSync("getAllKeys", Json::array()) + execSync("setItem", {"mine", "new"}));
  ASSERT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(first.syncAnswers(), (std::vector<std::string>{R"(["from"])", "true"}));
  EXPECT_FALSE(fs::exists(storageFolder() / "storage.plist"));
  EXPECT_TRUE(fs::exists(storageFolder() / "egarotsn"));

  HostRun second = play(execSync("getItem", {"from"}) + execSync("getItem", {"token"}) +
                        execSync("getItem", {"mine"}));
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_EQ(second.syncAnswers(),
            (std::vector<std::string>{"string:plist", "string:t0k3n", "string:new"}));
  EXPECT_FALSE(fs::exists(storageFolder() / "egarotsn"));

  // A stale copy of an imported file never comes back over the pages' values.
  omvi::testing::writeLegacyArchive(storageFolder(), {{"token", "stale"}, {"extra", "stale"}});
  // A new egarotsn written after the import is removed without being read. The token keeps the
  // imported value and "extra" stays missing.
  HostRun third = play(execSync("getItem", {"token"}) + execSync("getItem", {"extra"}));
  EXPECT_EQ(third.syncAnswers(), (std::vector<std::string>{"string:t0k3n", "null:"}));
  EXPECT_FALSE(fs::exists(storageFolder() / "egarotsn"));
}

// The script holds the host open, first by waiting for cb and then by waiting on the accelerometer
// watch "held" with a long timeout. The process is still alive when the two answers arrive, so
// ending it needs the kill.
TEST(StorageHostAppTest, AnAnsweredSetItemSurvivesKillingTheProcess) {
  {
    // Killed as soon as both answers are out, while a watch no one stops holds the app open.
    const fs::path script = omvi::testing::sandbox() / "live.jsonl";
    std::ofstream(script)
        << (execSync("setItem", {"durable", "sync answer"}) +
            exec("setItemAsync", {"cb", "durable2", "async answer"}) +
            omvi::testing::waitFor("cb") + omvi::testing::exec("Accelerometer", "start", {"held"}) +
            omvi::testing::line(
                {{"wait", "callback"}, {"callback", "held"}, {"final", true}, {"timeout", 600}}))
               .text();
    int pid = -1;
    std::vector<Json> answers;
    const int status = omvi::testing::streamHostApp(
        OMVI_HOSTAPP_PATH, dataFolder(), script, omvi::testing::sandbox() / "live-stderr.txt", {},
        [&](int started) { pid = started; },
        [&](const std::string& line) {
          // The parse returns a discarded value instead of throwing, so stdout lines that are not
          // JSON are skipped. Once two answers are kept, later lines are ignored, so SIGKILL is
          // sent only once.
          Json json = Json::parse(line, nullptr, false);
          if (json.is_discarded() || answers.size() == 2) return;
          answers.push_back(std::move(json));
          if (answers.size() == 2) ::kill(pid, SIGKILL);
        });
    // Both values must have been answered before the kill for the next run's check to mean
    // anything.
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(answers[0]["sync"], "true");
    ASSERT_EQ(answers[1]["result"]["status"], 1);
    EXPECT_EQ(status, -1) << "killed, not exited";
  }
  // A fresh run on the same data folder must read both values, the sync one and the async one.
  HostRun next = play(execSync("getItem", {"durable"}) + execSync("getItem", {"durable2"}));
  ASSERT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(next.syncAnswers(),
            (std::vector<std::string>{"string:sync answer", "string:async answer"}));
}

}  // namespace
