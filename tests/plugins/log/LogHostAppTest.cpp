// The log feature end to end: page scripts in hostapp, files read back from the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/FileTree.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::PageScript;

TEST(LogHostAppTest, PageLinesFillTheConsoleChainAndTheDatedLog) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const std::string message(1000, 'm');
  PageScript script;
  // 12 lines of 1011 bytes: fw.log takes 11 (11121 bytes), the 12th starts fw0.log.
  for (int i = 0; i < 12; ++i) {
    script += omvi::testing::exec("Log", "logLevel", {"info", message});
  }
  // A framework error reaches the dated runtime log but is kept out of the console files.
  script += omvi::testing::exec("Log", "logLevel",
                                {"ERROR", "Error: [JS Framework] Using invalid instance id 3"});
  // Waiting for idle lets every line be written before going inactive points the chain back to
  // fw.log.
  script.waitIdle().event("resignActive");
  // The real clock is used, so the dated log's name is matched by pattern below rather than fixed.
  auto run = script.play({.data = data, .manualClock = false});
  ASSERT_EQ(run.status, 0) << run.errors;

  const fs::path folder = data / "apps" / "omviapp" / "log";
  const std::string line = "[info] : " + message + "\r\n";
  std::string expectedFirst;
  for (int i = 0; i < 11; ++i) expectedFirst += line;
  const std::string marker = "\xFF\xFF\xFF\xFF";
  EXPECT_EQ(omvi::testing::readFile(folder / "fw.log"),
            expectedFirst + marker + "fw0.log" + marker);
  // Going inactive left the rolled file pointing back to fw.log.
  EXPECT_EQ(omvi::testing::readFile(folder / "fw0.log"), marker + "fw.log" + marker);

  // The dated runtime log has every line, the framework error too.
  int dated = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, std::regex(R"(\d{4}-\d{2}-\d{2}\.log)"))) continue;
    ++dated;
    const std::string text = omvi::testing::readFile(entry.path());
    // Each info line is 1011 bytes ("[info] : ", 1000 letters, CR LF), so the size is 12132 plus
    // the error line's length; the 12th line, gone from fw0.log, is still here.
    EXPECT_EQ(
        text.size(),
        12 * line.size() +
            std::string("[ERROR] : Error: [JS Framework] Using invalid instance id 3\r\n").size());
    EXPECT_NE(text.find("Using invalid instance id 3\r\n"), std::string::npos);
  }
  // The run makes exactly one dated file.
  EXPECT_EQ(dated, 1);
}

TEST(LogHostAppTest, PageConsoleMessagesReachOnlyTheDebugConsole) {
  const fs::path data = omvi::testing::sandbox() / "data";
  // A console entry without a level is logged as LOG.
  const PageScript script =
      omvi::testing::line({{"console", "page says hello"}, {"level", "WARN"}}) +
      omvi::testing::line({{"console", "plain"}}) + PageScript().waitIdle();
  auto run = script.play({.data = data, .manualClock = false});
  ASSERT_EQ(run.status, 0) << run.errors;
  const fs::path folder = data / "apps" / "omviapp" / "log";
  EXPECT_EQ(omvi::testing::readFile(folder / "fw.log"),
            "[WARN] : page says hello\r\n[LOG] : plain\r\n");
  // Not the runtime's dated log, nor the system log.
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename(), "fw.log");
  }
  EXPECT_EQ(run.errors.find("page says hello"), std::string::npos);
}

TEST(LogHostAppTest, APageCallingTheRuntimesOnMessageIsToldThereIsNoSuchOperation) {
  const fs::path data = omvi::testing::sandbox() / "data";
  // onMessage exists on the plug-in but is not a page operation, so the feature lookup fails with
  // code -3.
  const PageScript script =
      omvi::testing::exec("Log", "onMessage",
                          Json::array({Json{{"l", "LOG"}, {"m", "from a page"}}})) +
      omvi::testing::line({{"console", "from the console"}}) + PageScript().waitIdle();
  auto run = script.play({.data = data, .manualClock = false});
  // The call's line fails; the console line still reaches the log.
  EXPECT_EQ(run.status, 1) << run.errors;
  // Exactly one error line: the console line after the failed call is not refused.
  const auto failed = run.with("error");
  ASSERT_EQ(failed.size(), 1u) << run.output();
  EXPECT_EQ(failed[0]["error"]["code"], -3) << failed[0].dump();
  EXPECT_EQ(failed[0]["error"]["message"], "operation \"onMessage\" of feature \"Log\" not found");
  const fs::path folder = data / "apps" / "omviapp" / "log";
  // The failed call wrote nothing; only the console line is in fw.log.
  EXPECT_EQ(omvi::testing::readFile(folder / "fw.log"), "[LOG] : from the console\r\n");
}

}  // namespace
