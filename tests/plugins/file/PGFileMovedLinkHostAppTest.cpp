// A page alone, played through hostapp: a relative link deep in "_doc" leads to another file in
// "_doc" (allowed: such links work); the page moves it with File.moveTo to the top of "_doc",
// where the same link text leads out of the data folder to a canary. A readAsText the page asked
// for before the move, queued behind a pool held busy, opens after it: refused there, with the
// one refusal text, and the canary is never read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/FileTree.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::PageScript;

constexpr const char* kCanaryText = "canary secret 1d9c";

// Named pipes the user picks as documents: the app reads each on a thread of its pool, which
// stays there until the pipe is released, so the pool is held busy for as long as a test needs.
class HeldPipes {
 public:
  HeldPipes(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
      const fs::path path = folder / ("p" + std::to_string(i));
      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
      paths_.push_back(path.string());
    }
    opened_.assign(paths_.size(), false);
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      writers_.emplace_back([this, i] {
        // Returns once a reader has the pipe open.
        const int fd = ::open(paths_[i].c_str(), O_WRONLY | O_CLOEXEC);
        std::unique_lock lock(mutex_);
        opened_[i] = true;
        ++readers_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        if (fd >= 0) ::close(fd);
      });
    }
  }

  ~HeldPipes() {
    release();
    // A pipe whose reader never came: opened here, so its writer goes on.
    std::vector<int> readers;
    {
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < paths_.size(); ++i) {
        if (!opened_[i]) readers.push_back(::open(paths_[i].c_str(), O_RDONLY | O_NONBLOCK));
      }
    }
    for (auto& writer : writers_) writer.join();
    for (int fd : readers) {
      if (fd >= 0) ::close(fd);
    }
  }

  const std::vector<std::string>& paths() const { return paths_; }

  // Waits until `count` pipes are held open by readers; false when they did not come in a minute.
  bool waitForReaders(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return readers_ >= count; });
  }

  // Every reader reads to the end.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::vector<std::string> paths_;
  std::vector<std::thread> writers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> opened_;
  int readers_ = 0;
  bool released_ = false;
};

TEST(PGFileMovedLinkHostAppTest, AReadAskedBeforeALinkIsMovedOutIsRefusedWhereItOpens) {
  const fs::path canary = omvi::testing::sandbox() / "t.txt";
  omvi::testing::writeFile(canary, kCanaryText);
  // The pool has a thread a core (two at least); the pipes outnumber them, so every thread it has
  // takes one.
  const int threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  bool conclusive = false;
  // The read opens after the move only when the pool was held before it was asked for: a run in
  // which it opened first (it answers that nothing is there) tells nothing and is played again.
  for (int attempt = 0; attempt < 3 && !conclusive; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const fs::path data = omvi::testing::sandbox() / ("data" + std::to_string(attempt));
    const fs::path doc = data / "apps" / "omviapp" / "doc";
    // From "_doc/a/b/c/d" the link leads to "_doc/t.txt"; from "_doc" the same text leads to the
    // canary beside the data folder.
    fs::create_directories(doc / "a" / "b" / "c" / "d");
    omvi::testing::writeFile(doc / "t.txt", "inside");
    fs::create_symlink("../../../../t.txt", doc / "a" / "b" / "c" / "d" / "s");
    ASSERT_EQ(fs::canonical(doc / ".." / ".." / ".." / ".." / "t.txt"), fs::canonical(canary));

    HeldPipes pipes(omvi::testing::sandbox() / ("user" + std::to_string(attempt)), 4 * threads + 4);
    std::vector<std::string> urls = pipes.paths();
    PageScript first;
    first.exec("File", "chooseFile", Json::array({"hold", {{"multiple", true}}}))
        .advance(1)
        .event("pickDocuments", {{"urls", urls}})
        .execSync("File", "convertLocalFileSystemURL", Json::array({"_doc/"}));
    bool held = false;
    const fs::path work = omvi::testing::sandbox() / ("work" + std::to_string(attempt));
    fs::create_directories(work);
    const auto run = omvi::testing::playInPhases(
        first, {.data = data, .work = work},
        [&](const Json& line, omvi::testing::ScriptPhases& phases) {
          if (line.contains("sync") && !held) {
            held = pipes.waitForReaders(threads);
            if (!held) {
              phases.finish();
              return;
            }
            phases.write(PageScript()
                             .exec("File", "readAsText",
                                   Json::array({"early", Json::array({(doc / "s").string()})}))
                             .exec("File", "moveTo",
                                   Json::array({"moved", Json::array({(doc / "a/b/c/d/s").string(),
                                                                      doc.string(), "s"})}))
                             .wait("moved", 30));
          } else if (line.value("callback", "") == "moved") {
            pipes.release();
            phases.write(PageScript().wait("early", 60).wait("hold", 60));
            phases.finish();
          }
        });
    ASSERT_TRUE(held) << "the pool was not held\n" << run.output() << run.errors;
    EXPECT_EQ(omvi::testing::readFile(canary), kCanaryText);
    EXPECT_EQ(run.output().find(kCanaryText), std::string::npos) << run.output();
    const Json moved = run.answer("moved");
    ASSERT_EQ(moved.value("status", 0), 1) << run.output() << run.errors;
    ASSERT_TRUE(fs::is_symlink(doc / "s"));
    const Json early = run.answer("early");
    ASSERT_TRUE(early.is_object()) << run.output() << run.errors;
    if (early["message"].value("code", 0) == 1) continue;
    conclusive = true;
    EXPECT_EQ(early["status"], 2) << early.dump();
    EXPECT_EQ(early["message"], (Json{{"code", 4},
                                      {"message",
                                       "Not allowed to read: the path is outside the app's "
                                       "sandbox"}}));
  }
  EXPECT_TRUE(conclusive) << "the read never waited behind the held pool";
}

}  // namespace
