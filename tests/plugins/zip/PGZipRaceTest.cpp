// The "Zip" feature while another process swaps a folder of the documents for a link to a folder
// outside the sandbox, as fast as it can (renameat2 with RENAME_EXCHANGE, as a sync client or a
// second page process can): page calls into that folder, each found when the call is made and
// used later, never read, write or leave a work file outside.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugins/zip/PGZip.h"
#include "plugins/zip/Registration.h"
#include "testing/PluginHarness.h"
#include "tests/plugins/zip/ZipTestSupport.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
using namespace zip_test;

namespace {

constexpr int kTries = 10000;
constexpr const char* kCanary = "CANARY 51c2";

// A folder of the test's own outside the sandbox, holding canaries named as the files the calls
// name inside, and removed at the end.
class OutsideFolder {
 public:
  OutsideFolder() {
    char pattern[] = "/tmp/zip-race-outside-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
  }
  ~OutsideFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Swaps the folder "sub" of `folder` with the link "swap" beside it, in a tight loop, while it
// runs.
class Swapper {
 public:
  explicit Swapper(const fs::path& folder) : folder_(folder) { start(); }
  ~Swapper() { stop(); }
  void start() {
    stop_ = false;
    thread_ = std::thread([this] {
      const int folder = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      while (!stop_.load(std::memory_order_relaxed)) {
        ::syscall(SYS_renameat2, folder, "sub", folder, "swap", RENAME_EXCHANGE);
      }
      ::close(folder);
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  fs::path folder_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What is in the outside folder beyond the canaries the test put there.
std::vector<std::string> strangers(const fs::path& folder, const std::set<std::string>& own) {
  std::vector<std::string> found;
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (!own.count(name)) found.push_back(name);
  }
  return found;
}

// Whether a file below `folder` holds the canary's bytes (a read from outside written in).
int filesHoldingTheCanary(const fs::path& folder) {
  int found = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_symlink() || !it->is_regular_file()) continue;
    if (readFile(it->path()).find(kCanary) != std::string::npos) ++found;
  }
  return found;
}

TEST(PGZipRaceTest, AFolderSwappedForALinkOutsideNeverLeadsACallOutside) {
  omvi::testing::PluginHarness harness;
  plugins::zip::registerClasses();
  OutsideFolder outside;
  ASSERT_FALSE(outside.path().empty());

  // Inside: "_doc/sub" with an archive, a file, a folder and a picture; outside, canaries of the
  // same names, each holding the canary's bytes (the picture another size).
  const fs::path doc = sys("_doc");
  const fs::path sub = doc / "sub";
  fs::create_directories(sub);
  ASSERT_TRUE(buildArchive(sub / "a.zip", {{"mine.txt", "mine", std::nullopt}}));
  writeFile(sub / "f.txt", "mine");
  writeFile(sub / "tree" / "t.txt", "mine");
  writeImage(sub / "p.png", graphics_test::quadrantImage(4, 4), "public.png");
  ASSERT_TRUE(buildArchive(outside.path() / "a.zip", {{"canary.txt", kCanary, std::nullopt}}));
  writeFile(outside.path() / "f.txt", kCanary);
  writeFile(outside.path() / "tree" / "t.txt", kCanary);
  writeImage(outside.path() / "p.png", graphics_test::quadrantImage(6, 6), "public.png");
  const std::set<std::string> canaries = {"a.zip", "f.txt", "tree", "p.png"};
  fs::create_directory_symlink(outside.path(), doc / "swap");

  Swapper swapper(doc);

  struct Operation {
    const char* name;
    std::function<Json(int)> args;
    // Whether an answer shows a read from outside (the picture's size).
    std::function<bool(const omvi::testing::CallbackAnswer&)> readOutside;
  };
  const Operation operations[] = {
      {"decompress",
       [](int i) {
         // A new folder each other time, the same one between.
         const std::string target =
             i % 2 ? "_doc/sub/out/" : "_doc/sub/x" + std::to_string(i) + "/";
         return Json::array({"_doc/sub/a.zip", target});
       },
       nullptr},
      {"compress",
       [](int i) {
         return Json::array({i % 2 ? "_doc/sub/f.txt" : "_doc/sub/tree",
                             "_doc/sub/z" + std::to_string(i) + ".zip"});
       },
       nullptr},
      {"compressImage",
       [](int i) {
         return Json::array({Json{{"src", "_doc/sub/p.png"},
                                  {"dst", "_doc/sub/img" + std::to_string(i % 50) + ".png"},
                                  {"overwrite", i % 3 != 0}}});
       },
       [](const omvi::testing::CallbackAnswer& answer) {
         return answer.status() == 1 && answer.message().value("w", 0) == 6;
       }},
  };
  int n = 0;
  int canariesBefore = 0;
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    int done = 0, answered = 0, readsOutside = 0, writesOutside = 0;
    for (int i = 0; i < kTries; ++i) {
      const std::string cb = "r" + std::to_string(++n);
      Json args = operation.args(i);
      args.push_back(cb);
      auto answer = harness.call("Zip", operation.name, args, cb);
      if (!answer) continue;
      ++answered;
      if (answer->status() == 1) ++done;
      if (operation.readOutside && operation.readOutside(*answer)) ++readsOutside;
      // Anything new outside, work files included, is a write that left the sandbox.
      for (const std::string& name : strangers(outside.path(), canaries)) {
        ++writesOutside;
        std::error_code ec;
        fs::remove_all(outside.path() / name, ec);
      }
    }
    // Unzipped folders and archives that hold the canary's bytes read it from outside.
    if (!operation.readOutside) {
      swapper.stop();
      readsOutside = filesHoldingTheCanary(doc) - canariesBefore;
      canariesBefore += readsOutside;
      swapper.start();
    }
    std::cout << "[ race ] Zip." << operation.name << ": " << kTries << " tries, " << answered
              << " answered, " << done << " done, " << readsOutside << " reads outside, "
              << writesOutside << " writes outside\n";
    RecordProperty(std::string(operation.name) + "_done", done);
    RecordProperty(std::string(operation.name) + "_escapes", readsOutside + writesOutside);
    EXPECT_EQ(answered, kTries);
    EXPECT_GT(done, 0);
    EXPECT_EQ(readsOutside, 0);
    EXPECT_EQ(writesOutside, 0);
  }
  swapper.stop();
  // The canaries are as they were.
  EXPECT_EQ(readFile(outside.path() / "f.txt"), kCanary);
  EXPECT_EQ(readFile(outside.path() / "tree" / "t.txt"), kCanary);
  EXPECT_EQ(fs::file_size(outside.path() / "tree" / "t.txt"), std::string(kCanary).size());
}

}  // namespace
