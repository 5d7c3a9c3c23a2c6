/*
 * Exercises the Log plug-in through a plug-in harness. logLevel writes each line both to the
 * runtime's dated log and, through the shared console writer, to fw.log, while onMessage writes to
 * fw.log alone. TZ is set to UTC before the harness starts, so the dated file name is fixed, and
 * flushConsole waits for the background console writes before fw.log is read.
 */
#include "plugins/log/PGLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "plugins/log/FWLog.h"
#include "plugins/log/Registration.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/SLXCore.h"
#include "runtime/kit/SLXLOG.h"
#include "testing/PluginHarness.h"
#include "tests/support/FileTree.h"

namespace {

namespace fs = std::filesystem;

class PGLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    harness_ = std::make_unique<omvi::testing::PluginHarness>();
    plugins::log::registerClasses();
    folder_ = harness_->app()->appInfo()->logPath();
  }
  void TearDown() override { harness_.reset(); }

  void flushConsole() {
    std::promise<void> done;
    auto written = done.get_future();
    SLXCore::runInBackgroud([&done] { done.set_value(); });
    written.wait();
  }
  void logLevel(const Json& args) { ASSERT_TRUE(harness_->exec("Log", "logLevel", args).ok()); }

  std::unique_ptr<omvi::testing::PluginHarness> harness_;
  fs::path folder_;
};

TEST_F(PGLogTest, ALineGoesToTheDatedLogAndTheConsoleFiles) {
  logLevel({"info", "hello"});
  // A number is printed as its text and a missing message as (null).
  logLevel({"warn", 42});
  logLevel({"debug"});
  flushConsole();
  const std::string expected = "[info] : hello\r\n[warn] : 42\r\n[debug] : (null)\r\n";
  EXPECT_EQ(omvi::testing::readFile(folder_ / "2024-01-01.log"), expected);
  EXPECT_EQ(omvi::testing::readFile(folder_ / "fw.log"), expected);
}

TEST_F(PGLogTest, InvalidInstanceErrorsReachOnlyTheRuntimeLog) {
  logLevel({"ERROR", "Error: [JS Framework] Using invalid instance id 7"});
  logLevel({"LOG", "fine"});
  flushConsole();
  EXPECT_EQ(omvi::testing::readFile(folder_ / "2024-01-01.log"),
            "[ERROR] : Error: [JS Framework] Using invalid instance id 7\r\n[LOG] : fine\r\n");
  EXPECT_EQ(omvi::testing::readFile(folder_ / "fw.log"), "[LOG] : fine\r\n");
}

TEST_F(PGLogTest, ClearEmptiesTheRuntimeLogAndOldDatedLogsGo) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "2023-12-01.log") << "old";
  std::ofstream(folder_ / "2023-12-30.log") << "recent";
  logLevel({"info", "one"});
  // Pruning and the dated write happen within the call itself, since these checks run with no
  // flush; the older dated log goes while the later one stays.
  EXPECT_FALSE(fs::exists(folder_ / "2023-12-01.log"));
  EXPECT_TRUE(fs::exists(folder_ / "2023-12-30.log"));
  // clear leaves today's file in place but empty, and later lines append to it.
  ASSERT_TRUE(harness_->exec("Log", "clear", Json::array()).ok());
  EXPECT_EQ(omvi::testing::readFile(folder_ / "2024-01-01.log"), "");
  logLevel({"info", "two"});
  EXPECT_EQ(omvi::testing::readFile(folder_ / "2024-01-01.log"), "[info] : two\r\n");
}

TEST_F(PGLogTest, RuntimeMessagesGoToTheConsoleOnly) {
  auto plugin = harness_->plugin<PGLog>("Log");
  ASSERT_TRUE(plugin);
  plugin->onMessage(Json{{"l", "LOG"}, {"m", "from the runtime"}});
  // A value that is not a message object writes nothing.
  plugin->onMessage(Json("not a message"));
  flushConsole();
  EXPECT_EQ(omvi::testing::readFile(folder_ / "fw.log"), "[LOG] : from the runtime\r\n");
  EXPECT_FALSE(fs::exists(folder_ / "2024-01-01.log"));
  // Only onMessage ran, so the plug-in still has no logger and no dated file exists.
  EXPECT_EQ(plugin->logger(), nullptr);
}

}  // namespace
