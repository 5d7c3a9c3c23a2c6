#include "platform/foundation/WorkSession.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/PathUtilities.h"
#include "tests/support/OwnProcess.h"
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
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const fs::path folder = omvi::testing::sandbox() / "box";
  const fs::path target = folder / "photo.jpg";
  write(target, "the photo");
  write(folder / "notes.txt", "the page's own");
  const fs::path work = ns::WorkSession::workFileBeside(target);
  EXPECT_EQ(work.parent_path(), folder);
  EXPECT_TRUE(work.filename().string().starts_with(".photo.jpg."));
  EXPECT_NE(work, ns::WorkSession::workFileBeside(target)) << "each name is new";

  ASSERT_EQ(omvi::testing::threadCount(), 1);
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

// A session left by a process that is gone, holding `records` as its records would.
fs::path abandonedSession(const std::vector<std::string>& records) {
  const fs::path session = ns::WorkSession::rootPath() / "s-gone00";
  fs::remove_all(session);
  fs::create_directories(session);
  for (std::size_t i = 0; i < records.size(); ++i) {
    write(session / ("out-" + std::to_string(i)), records[i] + "\n");
  }
  return session;
}

// A record is text anyone who can write the work folder may have put there (or that came with a
// copied data folder): only a work file of the writers' own shape, inside the data folder, is
// removed for it. Each canary survives its record; a real abandoned work file beside it goes.
TEST(WorkSessionTest, ARecordNamingAnythingButAWorkFileInsideTheDataFolderIsIgnored) {
  const fs::path home = omvi::testing::sandbox();
  const fs::path box = home / "box";
  const fs::path outside = home.parent_path() / (home.filename().string() + "-outside");
  struct Case {
    const char* label;
    fs::path record;
    fs::path canary;
  };
  const Case cases[] = {
      {"a folder's parent, by /x/..", box / "x" / "..", box / "notes.txt"},
      {"the page's folder, by a record cut after box/.", box / ".", box / "notes.txt"},
      {"a work file's name outside the data folder", outside / ".secret.txt.Ab12Cd",
       outside / ".secret.txt.Ab12Cd"},
      {"a link in the data folder that leads out", box / "out" / ".secret.txt.Ab12Cd",
       outside / ".secret.txt.Ab12Cd"},
      {"a hidden name not of the writers' shape", box / ".profile", box / ".profile"},
      {"a tag that is no tag", box / ".notes.txt.X1-Ab12Cd", box / ".notes.txt.X1-Ab12Cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(box);
    fs::remove_all(outside);
    write(box / "notes.txt", "the page's own");
    write(box / "x" / "inner.txt", "the page's own");
    write(box / ".profile", "the page's own");
    write(box / ".notes.txt.X1-Ab12Cd", "the page's own");
    write(outside / ".secret.txt.Ab12Cd", "not the app's");
    fs::create_directory_symlink(outside, box / "out");
    // A work file and a work folder a killed writer left.
    const fs::path work = ns::WorkSession::workFileBeside(box / "notes.txt");
    const fs::path job = ns::WorkSession::workFileBeside(box / "tree.zip", "zip");
    write(work, "half");
    write(job / "archive", "half");

    const fs::path session = abandonedSession({c.record.string(), work.string(), job.string()});
    ns::WorkSession::removeRecorded(session);
    EXPECT_TRUE(fs::exists(c.canary));
    for (const fs::path& kept : {box / "notes.txt", box / "x" / "inner.txt", box / ".profile",
                                 outside / ".secret.txt.Ab12Cd"}) {
      EXPECT_TRUE(fs::exists(kept)) << kept;
    }
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(job));
    fs::remove_all(session);
  }
  fs::remove_all(outside);
}

// Every legal name, up to 255 bytes and in any script, has a work file that fits beside it and
// that the next start knows as one.
TEST(WorkSessionTest, AWorkFileFitsBesideTheLongestNamesAndIsReclaimed) {
  const fs::path folder = omvi::testing::sandbox() / "long";
  fs::create_directories(folder);
  // Two and three bytes a character: a name cut to fit must not end inside one.
  std::string greek = "xy";
  while (greek.size() < 254) greek += "\u03b1";
  std::string chinese;
  while (chinese.size() < 255) chinese += "\u58f0";
  const std::string names[] = {std::string(248, 'a'), std::string(255, 'b'),
                               std::string(250, 'c') + ".jpeg", greek, chinese};
  for (const std::string& name : names) {
    for (const char* tag : {"", "write"}) {
      SCOPED_TRACE(std::to_string(name.size()) + " bytes, tag \"" + tag + "\"");
      ASSERT_LE(name.size(), 255u);
      const fs::path work = ns::WorkSession::workFileBeside(folder / name, tag);
      EXPECT_EQ(work.parent_path(), folder);
      const std::string made = work.filename().string();
      ASSERT_LE(made.size(), 255u);
      // Recognisable: the name's start, cut between two characters.
      const std::string borrowed = made.substr(1, made.rfind('.') - 1);
      EXPECT_EQ(name.compare(0, borrowed.size(), borrowed), 0) << made;
      EXPECT_TRUE(borrowed.size() == name.size() ||
                  (static_cast<unsigned char>(name[borrowed.size()]) & 0xC0) != 0x80)
          << "cut inside a character: " << made;
      write(work, "half");
      ASSERT_TRUE(fs::exists(work));
      const fs::path session = abandonedSession({work.string()});
      ns::WorkSession::removeRecorded(session);
      EXPECT_FALSE(fs::exists(work)) << "the next start knows it as a work file";
      fs::remove_all(session);
    }
  }
}

}  // namespace
