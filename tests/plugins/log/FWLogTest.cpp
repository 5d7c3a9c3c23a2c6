/*
 * Drives the shared FWLog console-log writer directly and reads its files back from a sandbox
 * folder. Lines are posted to a background queue, so each test calls flush before reading. The
 * writer fills fw.log, then rolls on to fw0.log, fw1.log and so on, ending each full file with a
 * trailer that names the next one and recording the current file's name in user defaults. The
 * tests pin the 10240-byte roll-over point, restarts of the chain, dropped framework errors, going
 * inactive and whole lines under many writer threads.
 */
#include "plugins/log/FWLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "runtime/core/SLXCore.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

// Brackets the next file's name in each trailer; the tests only compare it byte for byte.
const std::string kMarker = "\xFF\xFF\xFF\xFF";

std::string trailer(const std::string& next) { return kMarker + next + kMarker; }

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A line of `size` bytes, CR LF included.
std::string line(char fill, std::size_t size) { return std::string(size - 2, fill) + "\r\n"; }

class FWLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = omvi::testing::sandbox() / "log";
    log_ = FWLog::sharedInstanceWithPath(folder_.string());
  }

  // Waits until every line posted so far is written.
  static void flush() {
    std::promise<void> done;
    auto written = done.get_future();
    // done is captured by reference, which holds because wait() keeps this frame alive until the
    // task has run.
    SLXCore::runInBackgroud([&done] { done.set_value(); });
    written.wait();
  }
  void write(const std::string& text) { log_->logToFWDebugConsole(text); }
  static void resignActive() {
    ns::NotificationCenter::defaultCenter().post(ui::kApplicationWillResignActiveNotification);
  }
  static std::string recordedName() {
    return ns::UserDefaults::standard().stringForKey(FWLog::kCurrentFileNameKey).value_or("");
  }
  std::string file(const std::string& name) const { return readAll(folder_ / name); }

  fs::path folder_;
  std::shared_ptr<FWLog> log_;
};

// A later call with another path returns the same instance and leaves its root folder unchanged.
TEST_F(FWLogTest, TheSharedInstanceKeepsItsFirstFolder) {
  EXPECT_EQ(FWLog::sharedInstanceWithPath("/elsewhere"), log_);
  EXPECT_EQ(log_->logRootPath(), folder_.string());
}

TEST_F(FWLogTest, RollsOverFromTenThousandTwoHundredFortyBytesWithTheTrailer) {
  std::string first;
  for (int i = 0; i < 11; ++i) first += line('a' + i, 1000);
  for (int i = 0; i < 11; ++i) write(line('a' + i, 1000));
  write(line('z', 10));
  flush();
  // 11000 bytes: the check before the 11th line saw 10000, before the 12th 11000.
  EXPECT_EQ(file("fw.log"), first + trailer("fw0.log"));
  EXPECT_EQ(file("fw0.log"), line('z', 10));
  EXPECT_EQ(recordedName(), "fw0.log");
  // The trailer is not counted: the new file's byte count is just the 10-byte line, and the index
  // says one file has been rolled.
  EXPECT_EQ(log_->logFileIndex(), 1u);
  EXPECT_EQ(log_->writeByteLength(), 10u);
}

TEST_F(FWLogTest, ALineOfExactlyTheLimitIsWrittenWholeAndTheNextRolls) {
  // 10240 bytes leave the count equal to the limit, so the roll comes before b; c then joins b in
  // fw0.log at a count of 20.
  write(line('a', 10240));
  write(line('b', 20));
  write(line('c', 20));
  flush();
  EXPECT_EQ(file("fw.log"), line('a', 10240) + trailer("fw0.log"));
  EXPECT_EQ(file("fw0.log"), line('b', 20) + line('c', 20));
}

TEST_F(FWLogTest, TheFirstLineOfAProcessStartsFwLogAfresh) {
  fs::create_directories(folder_);
  // A fw.log left by an earlier process is truncated by the first line, not appended to.
  std::ofstream(folder_ / "fw.log") << "from an earlier run\n";
  write("now\n");
  flush();
  EXPECT_EQ(file("fw.log"), "now\n");
  EXPECT_EQ(recordedName(), "fw.log");
}

TEST_F(FWLogTest, AFileDeletedFromOutsideIsMadeAgainAndCountedFromZero) {
  // Without the reset the count would be 10000, then 10100 before c and 20100 before d, which
  // would roll d into fw0.log.
  write(line('a', 10000));
  flush();
  fs::remove(folder_ / "fw.log");
  write(line('b', 100));
  write(line('c', 10000));
  write(line('d', 100));
  flush();
  // 100 bytes before the third line: no roll-over until the file itself is full.
  EXPECT_EQ(file("fw.log"), line('b', 100) + line('c', 10000) + line('d', 100));
  EXPECT_FALSE(fs::exists(folder_ / "fw0.log"));
}

TEST_F(FWLogTest, InvalidInstanceErrorsNeverReachTheFiles) {
  // Lines starting with the prefix are dropped whether or not text follows it.
  write(std::string(FWLog::kInvalidInstancePrefix) + " 42\r\n");
  write("[LOG] : kept\r\n");
  write(std::string(FWLog::kInvalidInstancePrefix) + "\r\n");
  flush();
  EXPECT_EQ(file("fw.log"), "[LOG] : kept\r\n");
}

TEST_F(FWLogTest, GoingInactivePointsTheCurrentRolledFileBackToFwLog) {
  // Through fw.log, fw0.log and fw1.log into fw2.log.
  for (int i = 0; i < 4; ++i) write(line('a' + i, 10240));
  flush();
  EXPECT_EQ(recordedName(), "fw2.log");
  resignActive();
  flush();
  EXPECT_EQ(file("fw2.log"), trailer("fw.log"));
  EXPECT_EQ(recordedName(), "fw.log");
  EXPECT_EQ(file("fw1.log"), line('c', 10240) + trailer("fw2.log"));
  // The chain starts again at fw.log with a fresh count, and numbering goes on.
  write(line('x', 100));
  // The count restarts at zero: 100 after x and 10200 after y, still under 10240, so z is written
  // too, and the earlier a line is gone from fw.log.
  write(line('y', 10100));
  write(line('z', 100));
  flush();
  EXPECT_EQ(file("fw.log"), line('x', 100) + line('y', 10100) + line('z', 100));
  // fw.log now holds 10300 bytes, so w rolls; the index is still 3, so it lands in fw3.log, not
  // fw0.log.
  write(line('w', 10));
  flush();
  EXPECT_EQ(file("fw3.log"), line('w', 10));
}

TEST_F(FWLogTest, GoingInactiveOnFwLogChangesNothing) {
  // On fw.log going inactive writes no trailer, so two is appended straight after one.
  write("one\n");
  flush();
  resignActive();
  write("two\n");
  flush();
  EXPECT_EQ(file("fw.log"), "one\ntwo\n");
  EXPECT_EQ(recordedName(), "fw.log");
}

TEST_F(FWLogTest, LinesWrittenFromManyThreadsArriveWholeAcrossTheChain) {
  constexpr int kThreads = 8;
  constexpr int kLines = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i) {
        // Each line is 206 bytes: a 5-byte tag, 200 fill letters and a newline.
        write("[t" + std::to_string(t) + "] " + std::string(200, static_cast<char>('a' + t)) +
              "\n");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  flush();
  std::string all = file("fw.log");
  // Files are joined in chain order, so each trailer sits at the end of the file it closes.
  for (std::uint64_t i = 0; i < log_->logFileIndex(); ++i) {
    all += file("fw" + std::to_string(i) + ".log");
  }
  // Take the trailers out, then every line must be one thread's line, whole.
  for (std::uint64_t i = 0; i < log_->logFileIndex(); ++i) {
    const std::string mark = trailer("fw" + std::to_string(i) + ".log");
    const auto at = all.find(mark);
    ASSERT_NE(at, std::string::npos);
    all.erase(at, mark.size());
  }
  // A file takes 50 lines (49 are 10094 bytes, under the limit; 50 are 10300), so 800 lines fill
  // 16 files: fw.log and fw0.log to fw14.log.
  EXPECT_GE(log_->logFileIndex(), 15u);
  std::istringstream lines(all);
  int count = 0;
  for (std::string text; std::getline(lines, text); ++count) {
    ASSERT_EQ(text.size(), 205u) << text.substr(0, 20);
    const char fill = text.back();
    ASSERT_EQ(text.substr(5), std::string(200, fill));
    // getline dropped the newline, leaving 205 bytes; the digit after t must match the fill
    // letter, so no two threads' lines were mixed.
    ASSERT_EQ(text[2] - '0', fill - 'a');
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
