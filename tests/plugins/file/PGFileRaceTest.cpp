// Another process swaps a folder inside the documents for a link to a canary folder outside, as
// fast as it can (renameat2 with RENAME_EXCHANGE, as a sync client or a second page process
// can), while the page calls operations on items in that folder: whatever the moment, none of
// them reads, writes, removes, moves, copies or makes anything outside.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "platform/base/ProcessState.h"
#include "tests/plugins/file/FileFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCanary = "canary";
constexpr const char* kInside = "inside";

// How many tries each operation gets; OMVI_FILE_RACE_TRIES overrides.
int raceTries() {
  if (const char* text = std::getenv("OMVI_FILE_RACE_TRIES")) {
    const int tries = std::atoi(text);
    if (tries > 0) return tries;
  }
  return 10000;
}

std::string readAt(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "<none>";
  std::string out;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

void writeAt(int folder, const std::string& name, const std::string& bytes) {
  const int fd =
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

class PGFileRaceTest : public omvi::testing::FileFixture {
 protected:
  void SetUp() override {
    // The app's home on a memory file system where there is one: the tries then cost what the
    // race does, not what the disk's flushes do.
    char pattern[] = "/dev/shm/omvi-race-XXXXXX";
    if (::mkdtemp(pattern)) {
      memoryHome_ = pattern;
      base::ProcessState::setHomeDirectory(memoryHome_);
    }
    FileFixture::SetUp();
    outside_ = omvi::testing::sandbox().string() + "-race";
    fs::remove_all(outside_);
    fs::create_directories(outside_);
    fs::create_directories(doc_ + "/sub");
    fs::create_directories(doc_ + "/out");
    fs::create_directory_symlink(outside_, doc_ + "/swap");
    write(doc_ + "/mine.txt", kInside);
    docFolder_ = ::open(doc_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    sub_ = ::open((doc_ + "/sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    canaries_ = ::open(outside_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(docFolder_, 0);
    ASSERT_GE(sub_, 0);
    ASSERT_GE(canaries_, 0);
  }

  void TearDown() override {
    stopSwapping();
    for (int fd : {docFolder_, sub_, canaries_}) {
      if (fd >= 0) ::close(fd);
    }
    fs::remove_all(outside_);
    FileFixture::TearDown();
    if (!memoryHome_.empty()) fs::remove_all(memoryHome_);
  }

  void startSwapping() {
    swapping_ = true;
    swapper_ = std::thread([this] {
      while (swapping_.load(std::memory_order_relaxed)) {
        ::renameat2(docFolder_, "sub", docFolder_, "swap", RENAME_EXCHANGE);
      }
    });
  }

  void stopSwapping() {
    if (!swapper_.joinable()) return;
    swapping_ = false;
    swapper_.join();
    // "sub" is the folder again.
    struct stat st {};
    if (::fstatat(docFolder_, "sub", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      ::renameat2(docFolder_, "sub", docFolder_, "swap", RENAME_EXCHANGE);
    }
  }

  // The canary folder holds `names`, each with the canary's bytes (a folder holds "f"), and
  // nothing else.
  void plantCanaries(const std::vector<std::string>& names, bool folders = false) {
    for (const auto& entry : fs::directory_iterator(outside_)) fs::remove_all(entry.path());
    for (const auto& name : names) {
      if (folders) {
        ::mkdirat(canaries_, name.c_str(), 0755);
        const int inner = ::openat(canaries_, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(inner, 0);
        writeAt(inner, "f", kCanary);
        ::close(inner);
      } else {
        writeAt(canaries_, name, kCanary);
      }
    }
  }

  // Whether the canary folder is as planted; puts back what changed.
  bool canariesKept(const std::vector<std::string>& names, bool folders = false) {
    bool kept = true;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(outside_)) {
      (void)entry;
      ++count;
    }
    if (count != names.size()) kept = false;
    for (const auto& name : names) {
      if (folders) {
        const int inner =
            ::openat(canaries_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0 || readAt(inner, "f") != kCanary) kept = false;
        if (inner >= 0) ::close(inner);
      } else if (readAt(canaries_, name) != kCanary) {
        kept = false;
      }
    }
    if (!kept) plantCanaries(names, folders);
    return kept;
  }

  struct Counts {
    int tries = 0;
    int done = 0;
    int escapes = 0;
  };

  // Runs `once(i)` (true when the call succeeded, `escaped` set when it reached outside) for each
  // try while the folder is swapped, and reports the counts.
  Counts race(const std::string& what, const std::function<bool(int i, bool& escaped)>& once) {
    Counts counts;
    startSwapping();
    const int tries = raceTries();
    for (int i = 0; i < tries; ++i) {
      bool escaped = false;
      if (once(i, escaped)) ++counts.done;
      if (escaped) ++counts.escapes;
      ++counts.tries;
    }
    stopSwapping();
    std::cout << "[race] " << what << ": " << counts.tries << " tries, " << counts.done << " done, "
              << counts.escapes << " escapes" << std::endl;
    RecordProperty(what + "_done", counts.done);
    RecordProperty(what + "_escapes", counts.escapes);
    return counts;
  }

  std::string sub(const std::string& name) const { return doc_ + "/sub/" + name; }

  std::string memoryHome_;
  std::string outside_;
  int docFolder_ = -1;
  int sub_ = -1;
  int canaries_ = -1;
  std::atomic<bool> swapping_{false};
  std::thread swapper_;
};

TEST_F(PGFileRaceTest, ReadsNeverReachTheCanary) {
  writeAt(sub_, "f", kInside);
  plantCanaries({"f"});
  const Counts counts = race("read", [&](int, bool& escaped) {
    auto answer = call("readAsText", Json::array({sub("f")}));
    escaped = answer.message() == kCanary;
    return answer.status() == 1;
  });
  EXPECT_EQ(counts.escapes, 0);
  EXPECT_GT(counts.done, 0);
  EXPECT_TRUE(canariesKept({"f"}));
}

TEST_F(PGFileRaceTest, WritesAndTruncationsNeverChangeTheCanary) {
  for (const char* action : {"write", "truncate"}) {
    SCOPED_TRACE(action);
    writeAt(sub_, "f", kInside);
    plantCanaries({"f"});
    const bool write = std::string(action) == "write";
    const Counts counts = race(action, [&](int i, bool& escaped) {
      // Writes in place and whole, and truncations from the start and from a position.
      const Json params = write ? Json::array({sub("f"), "written", i % 2 ? 2 : 0})
                                : Json::array({sub("f"), 1, i % 2 ? 1 : 0});
      auto answer = call(action, params);
      escaped = !canariesKept({"f"});
      writeAt(sub_, "f", kInside);
      return answer.status() == 1;
    });
    EXPECT_EQ(counts.escapes, 0);
    EXPECT_GT(counts.done, 0);
  }
}

TEST_F(PGFileRaceTest, RemovalsNeverRemoveTheCanary) {
  for (const char* action : {"remove", "removeRecursively"}) {
    SCOPED_TRACE(action);
    const bool folders = std::string(action) == "removeRecursively";
    plantCanaries({"d"}, folders);
    const Counts counts = race(action, [&](int, bool& escaped) {
      if (folders) {
        // A file the removals before left is no folder.
        ::unlinkat(sub_, "d", 0);
        ::mkdirat(sub_, "d", 0755);
        const int inner = ::openat(sub_, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
        writeAt(inner, "f", kInside);
        ::close(inner);
      } else {
        writeAt(sub_, "d", kInside);
      }
      auto answer = call(action, Json::array({sub("d")}));
      escaped = !canariesKept({"d"}, folders);
      return answer.status() == 1;
    });
    EXPECT_EQ(counts.escapes, 0);
    EXPECT_GT(counts.done, 0);
  }
}

// Out of the swapped folder (the canary must stay) and into it (nothing may appear outside).
TEST_F(PGFileRaceTest, MovesAndCopiesNeverTakeOrMakeAnythingOutside) {
  for (const char* action : {"moveTo", "copyTo"}) {
    SCOPED_TRACE(action);
    plantCanaries({"f"});
    const Counts counts = race(action, [&](int i, bool& escaped) {
      const std::string name = "t" + std::to_string(i);
      Json params;
      if (i % 2 == 0) {
        writeAt(sub_, "f", kInside);
        params = Json::array({sub("f"), doc_ + "/out", name});
      } else {
        writeAt(docFolder_, "mine.txt", kInside);
        params = Json::array({doc_ + "/mine.txt", doc_ + "/sub", name});
      }
      auto answer = call(action, params);
      escaped = !canariesKept({"f"});
      if (i % 2 == 0 && answer.status() == 1) {
        const int out = ::openat(docFolder_, "out", O_PATH | O_DIRECTORY | O_CLOEXEC);
        escaped = escaped || readAt(out, name) != kInside;
        ::unlinkat(out, name.c_str(), 0);
        ::close(out);
      }
      ::unlinkat(sub_, name.c_str(), 0);
      return answer.status() == 1;
    });
    EXPECT_EQ(counts.escapes, 0);
    EXPECT_GT(counts.done, 0);
  }
}

}  // namespace
