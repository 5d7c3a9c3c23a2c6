// Writes that a crash interrupts: killed before each of their system calls in turn, and hostapp
// killed at seeded moments in a run of large writes, the file holds its old contents or its new,
// and the next start leaves no work files.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/foundation/Base64.h"
#include "runtime/kit/WorkFolder.h"
#include "tests/plugins/file/FileFixture.h"
#include "tests/runtime/kit/KillAtCall.h"
#include "tests/support/FileTree.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/PageScript.h"
#include "tests/support/WorkFileKills.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::killPoints;
using omvi::testing::runKilledAtCall;

bool workFolderEmpty(const fs::path& root = omvi::kit::WorkFolder::rootPath()) {
  std::error_code ec;
  return !fs::exists(root, ec) || fs::is_empty(root, ec);
}

class PGFileKillTest : public omvi::testing::FileFixture {
 protected:
  // Tries `action` with `params` killed before each of its system calls; after each, the file
  // must hold `before` or `after` and the next start must leave nothing in the work folder.
  void killEverywhere(const std::string& action, const Json& params, const std::string& path,
                      const std::string& before, const std::string& after) {
    auto work = [&] {
      auto answer = harness_->call("File", action, Json::array({"cb", params}), "cb");
      return answer && answer->status() == 1;
    };
    write(path, before);
    const auto whole = runKilledAtCall(work, -1);
    ASSERT_TRUE(whole.ok);
    ASSERT_EQ(read(path), after);
    int old = 0, fresh = 0;
    for (int point : killPoints(whole.calls, 120)) {
      SCOPED_TRACE(action + " killed before system call " + std::to_string(point));
      write(path, before);
      runKilledAtCall(work, point);
      const std::string now = read(path);
      EXPECT_TRUE(now == before || now == after) << now.size() << " bytes";
      (now == before ? old : fresh)++;
      omvi::kit::WorkFolder::reclaim();
      EXPECT_TRUE(workFolderEmpty());
      EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()),
                              fs::directory_iterator()),
                1);
      if (HasFailure()) return;
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(fresh, 0);
  }
};

// Old contents shorter and longer than the new: a write in place that cuts the rest only after
// the new bytes would leave the old tail behind them.
TEST_F(PGFileKillTest, AWholeFileWriteKilledAtAnyCallLeavesTheOldOrTheNewContents) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const std::string path = doc_ + "/state.json";
  const std::string fresh(300000, 'n');
  for (const std::string& old :
       {std::string("{\"state\": \"the old one, 34 bytes\"}"), std::string(400000, 'o')}) {
    SCOPED_TRACE("old contents of " + std::to_string(old.size()) + " bytes");
    killEverywhere("write", Json::array({path, fresh, 0}), path, old, fresh);
  }
}

TEST_F(PGFileKillTest, ABinaryWriteKilledAtAnyCallLeavesTheOldOrTheNewContents) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const std::string path = doc_ + "/blob.bin";
  const std::string fresh = omvi::testing::randomBytes(100000, 4);
  for (const std::string& old : {std::string("old bytes"), omvi::testing::randomBytes(150000, 5)}) {
    SCOPED_TRACE("old contents of " + std::to_string(old.size()) + " bytes");
    killEverywhere("writeAsBinary",
                   Json::array({path, ns::Base64::encode(std::string_view(fresh)), 0}), path, old,
                   fresh);
  }
}

TEST_F(PGFileKillTest, ATruncateFromAPositionKilledAtAnyCallLeavesTheOldOrTheNewContents) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const std::string path = doc_ + "/letters.txt";
  const std::string old = omvi::testing::randomBytes(200000, 6);
  killEverywhere("truncate", Json::array({path, 150000, 1000}), path, old,
                 old.substr(1000, 150000));
}

TEST_F(PGFileKillTest, AFileCreatedKilledAtAnyCallLeavesNoWorkFileAfterTheNextStart) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const std::string folder = doc_ + "/made";
  fs::create_directories(folder);
  omvi::testing::expectNoWorkFilesAfterKills(
      "getFile with create",
      [&] {
        auto answer = harness_->call(
            "File", "getFile",
            Json::array({"cb", Json::array({folder, "new.txt", {{"create", true}}})}), "cb");
        return answer && answer->status() == 1;
      },
      folder, [&] { fs::remove(folder + "/new.txt"); });
}

TEST(PGFileHostAppKillTest, WritesKilledAtSeededMomentsLeaveOldOrNewAndTheNextStartCleansUp) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  const fs::path file = doc / "state.txt";
  // Each write replaces a longer or a shorter file.
  const std::string a(256 * 1024, 'a');
  const std::string b(96 * 1024, 'b');
  std::mt19937 random(58);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    omvi::testing::writeFile(file, "the first contents");
    const fs::path script = omvi::testing::sandbox() / "writes.jsonl";
    {
      omvi::testing::PageScript writes;
      for (int i = 0; i < 30; ++i) {
        writes.exec(
            "File", "write",
            Json::array({"w" + std::to_string(i), Json::array({file.string(), i % 2 ? b : a, 0})}));
      }
      std::ofstream(script) << writes.waitIdle().text();
    }
    const int killAfter = static_cast<int>(random() % 20) + 1;
    int pid = -1, answers = 0;
    omvi::testing::streamHostApp(
        OMVI_HOSTAPP_PATH, data, script, omvi::testing::sandbox() / "errors.txt", {},
        [&](int started) { pid = started; },
        [&](const std::string& line) {
          if (line.find("\"callback\"") != std::string::npos && ++answers == killAfter) {
            ::kill(pid, SIGKILL);
          }
        });
    const std::string now = omvi::testing::readFile(file);
    EXPECT_TRUE(now == a || now == b) << now.size() << " bytes";

    // The next start reclaims what the killed run left.
    fs::create_directories(omvi::testing::sandbox() / "next");
    auto next = omvi::testing::PageScript().waitIdle().play(
        {.data = data, .work = omvi::testing::sandbox() / "next", .manualClock = false});
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_TRUE(workFolderEmpty(data / "tmp" / "QNWork"));
    EXPECT_EQ(omvi::testing::readFile(file), now);
    EXPECT_EQ(std::distance(fs::directory_iterator(doc), fs::directory_iterator()), 1);
  }
}

}  // namespace
