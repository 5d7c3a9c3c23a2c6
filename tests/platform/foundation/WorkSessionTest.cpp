#include "platform/foundation/WorkSession.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/PathUtilities.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The sessions under the work folder other than this process's own.
std::vector<fs::path> otherSessions() {
  std::vector<fs::path> out;
  const auto own = ns::WorkSession::own();
  std::error_code ec;
  for (fs::directory_iterator it(ns::WorkSession::rootPath(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!own || it->path() != *own) out.push_back(it->path());
  }
  return out;
}

TEST(WorkSessionTest, AWorkFileRecordedByAProcessThatDiedIsRemovedAndNothingElse) {
  const fs::path folder = omvi::testing::sandbox() / "box";
  const fs::path target = folder / "photo.jpg";
  write(target, "the photo");
  write(folder / "notes.txt", "the page's own");
  const fs::path work = ns::WorkSession::workFileBeside(target);
  EXPECT_EQ(work.parent_path(), folder);
  EXPECT_TRUE(work.filename().string().starts_with(".photo.jpg."));
  EXPECT_NE(work, ns::WorkSession::workFileBeside(target)) << "each name is new";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Dies with its work file recorded, half written.
    ns::WorkSession::Record record(work);
    write(work, "half a pho");
    // A record cut short by the death names a prefix of a path: never taken.
    const auto session = ns::WorkSession::current();
    if (session) write(session->first / "out-cut", folder.string());
    // A record naming a name that is not hidden: never taken either.
    if (session) write(session->first / "out-plain", (folder / "notes.txt").string() + "\n");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  const auto left = otherSessions();
  ASSERT_EQ(left.size(), 1u);
  int lock = -1;
  ASSERT_TRUE(ns::WorkSession::isAbandoned(left.front(), lock));
  ns::WorkSession::removeRecorded(left.front());
  if (lock >= 0) ::close(lock);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(WorkSessionTest, ARecordEndsWithItsWorkAndALiveSessionIsNotAbandoned) {
  const fs::path target = omvi::testing::sandbox() / "a.txt";
  const auto session = ns::WorkSession::current();
  ASSERT_TRUE(session);
  auto records = [&] {
    int n = 0;
    for (const auto& item : fs::directory_iterator(session->first)) {
      n += item.path().filename().string().starts_with("out-");
    }
    return n;
  };
  {
    ns::WorkSession::Record record(ns::WorkSession::workFileBeside(target));
    EXPECT_EQ(records(), 1);
    ns::WorkSession::Record moved(std::move(record));
    EXPECT_EQ(records(), 1);
  }
  EXPECT_EQ(records(), 0);
  int lock = -1;
  EXPECT_FALSE(ns::WorkSession::isAbandoned(session->first, lock));
  EXPECT_EQ(lock, -1);
}

}  // namespace
