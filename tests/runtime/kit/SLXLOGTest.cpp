/*
 * Tests SLXLOG, a file logger. Each fixture pins TZ to UTC and points the logger at a dated file
 * in a sandboxed log folder. The tests check that the dated name follows the process clock, that
 * writes land only once the type is file, that clear truncates the file, that pruning keeps a week
 * of dated logs, and that concurrent writes arrive as whole lines.
 */
#include "runtime/kit/SLXLOG.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "tests/support/FileTree.h"
#include "tests/support/TestSandbox.h"

namespace {

class SLXLOGTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    folder_ = omvi::testing::sandbox() / "log";
    logger_.setLogPath(folder_.string());
    logger_.setLogFile((folder_ / SLXLOG::fileNameWithDate()).string());
  }

  std::filesystem::path folder_;
  SLXLOG logger_;
};

TEST_F(SLXLOGTest, DatedFileNameFollowsTheProcessClock) {
  EXPECT_EQ(SLXLOG::fileNameWithDate(), "2024-01-01.log");
  // The test expects the clock to start at 2024-01-01. Forty days on is 31 days to 2024-02-01 plus
  // 9 more, giving 2024-02-10.
  base::Clock::advance(std::chrono::hours(24 * 40));
  EXPECT_EQ(SLXLOG::fileNameWithDate(), "2024-02-10.log");
}

TEST_F(SLXLOGTest, WritesOnlyAsAFileLoggerAndClears) {
  logger_.write("before the type\r\n");
  EXPECT_FALSE(std::filesystem::exists(logger_.logFile()));
  logger_.setLogType(SLXLOG::kLogTypeFile);
  logger_.write("[info] : one\r\n");
  logger_.write("[error] : two\r\n");
  EXPECT_EQ(omvi::testing::readFile(logger_.logFile()), "[info] : one\r\n[error] : two\r\n");
  logger_.clear();
  EXPECT_EQ(omvi::testing::readFile(logger_.logFile()), "");
  logger_.write("three\r\n");
  EXPECT_EQ(omvi::testing::readFile(logger_.logFile()), "three\r\n");
}

TEST_F(SLXLOGTest, ClearingOutOldDatedFilesKeepsTheLastWeekAndOtherFiles) {
  std::filesystem::create_directories(folder_);
  const std::vector<std::string> names = {"2023-12-25.log", "2023-12-26.log", "2023-12-31.log",
                                          "2024-01-01.log", "fw.log",         "fw0.log",
                                          "2020-01-01.txt", "notes.log"};
  for (const auto& name : names) std::ofstream(folder_ / name) << "x";
  // With the clock at 2024-01-01, 2023-12-25 is seven days old and is removed, while 2023-12-26 at
  // six days stays. Names that are not a date followed by .log are left alone.
  logger_.clearOutDatelog();
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"2023-12-26.log", "2023-12-31.log", "2024-01-01.log",
                                         "fw.log", "fw0.log", "2020-01-01.txt", "notes.log"}));
}

TEST_F(SLXLOGTest, LinesFromManyThreadsArriveWhole) {
  logger_.setLogType(SLXLOG::kLogTypeFile);
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      const std::string line = "[t" + std::to_string(t) + "] " + std::string(500, 'a' + t) + "\n";
      for (int i = 0; i < kLines; ++i) logger_.write(line);
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream text(omvi::testing::readFile(logger_.logFile()));
  int count = 0;
  for (std::string line; std::getline(text, line); ++count) {
    // Each written line is 506 bytes, and getline drops the newline, leaving "[tN] " plus 500 fill
    // bytes. A torn or interleaved write would show as a wrong length or a mixed fill.
    ASSERT_EQ(line.size(), 505u);
    const char fill = line.back();
    EXPECT_EQ(line.substr(5), std::string(500, fill));
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
