#include "runtime/kit/WorkFolder.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RootedFiles.h"
#include "runtime/kit/ZipArchive.h"
#include "testing/PathPlaces.h"
#include "tests/runtime/kit/KillAtCall.h"
#include "tests/support/FileTree.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WorkFileKills.h"
#include "tests/support/ZipEntries.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::killPoints;
using omvi::testing::randomBytes;
using omvi::testing::readFile;
using omvi::testing::runKilledAtCall;
using omvi::testing::snapshot;
using omvi::testing::writeFile;

// What stays in the work folder after a start: only the sessions of running processes.
std::vector<fs::path> workLeft() {
  std::vector<fs::path> left;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(omvi::kit::WorkFolder::rootPath(), ec), end;
       !ec && it != end; it.increment(ec)) {
    left.push_back(it->path());
  }
  return left;
}

std::size_t entriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WorkFolderTest, AnUnzipKilledAtAnyCallIsUndoneOrCompleteAfterTheNextStart) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const fs::path box = omvi::testing::sandbox() / "box";
  const fs::path target = box / "target";
  const fs::path zip = box / "new.zip";
  ASSERT_TRUE(omvi::testing::buildStoredArchive(zip, {{"keep.txt", "from the archive"},
                                                      {"sub/inner.txt", "new inner"},
                                                      {"dir/deep/new.txt", "brand new"},
                                                      {"z.txt", "last"}}));
  auto reset = [&] {
    fs::remove_all(target);
    writeFile(target / "keep.txt", "the page's own");
    writeFile(target / "other.txt", "untouched");
    writeFile(target / "sub" / "inner.txt", "old inner");
  };
  reset();
  const auto before = snapshot(target);
  auto unzip = [&] {
    const ns::FileDescriptor archive = omvi::testing::openPath(zip);
    return omvi::kit::ZipArchive::unzipFileToPlace(
               archive.get(), omvi::testing::destinationOfPath(target), true, std::nullopt)
        .ok();
  };
  const auto whole = runKilledAtCall(unzip, -1);
  ASSERT_TRUE(whole.ok);
  const auto after = snapshot(target);
  ASSERT_NE(after, before);
  omvi::kit::WorkFolder::reclaim();
  ASSERT_TRUE(workLeft().empty());

  std::set<bool> outcomes;
  for (int point : killPoints(whole.calls, 200)) {
    SCOPED_TRACE("killed before system call " + std::to_string(point));
    reset();
    const auto run = runKilledAtCall(unzip, point);
    ASSERT_TRUE(run.killed || run.ok);
    omvi::kit::WorkFolder::reclaim();
    const auto now = snapshot(target);
    EXPECT_TRUE(now == before || now == after);
    outcomes.insert(now == after);
    EXPECT_TRUE(workLeft().empty());
    // Nothing hidden beside the target either.
    EXPECT_EQ(entriesIn(box), 2u);
    if (HasFailure()) break;
  }
  // Both ends were reached: the points lie before and after the last move.
  EXPECT_EQ(outcomes.size(), 2u);
}

// Into a folder that is not there yet, the unzip fills a hidden folder beside it and renames it
// into place: after a kill at any call and the next start, the folder is whole or not there, and
// nothing hidden is left beside it.
TEST(WorkFolderTest, AnUnzipIntoANewFolderKilledAtAnyCallLeavesItWholeOrAbsent) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const fs::path box = omvi::testing::sandbox() / "box";
  const fs::path zip = box / "new.zip";
  const fs::path target = box / "made" / "target";
  std::vector<omvi::testing::StoredEntry> entries = {{"dir/", ""}};
  for (int i = 0; i < 150; ++i) {
    entries.push_back({"dir/f" + std::to_string(i) + ".txt", randomBytes(100 + i, i)});
  }
  ASSERT_TRUE(omvi::testing::buildStoredArchive(zip, entries));
  auto unzip = [&] {
    const ns::FileDescriptor archive = omvi::testing::openPath(zip);
    return omvi::kit::ZipArchive::unzipFileToPlace(
               archive.get(), omvi::testing::destinationOfPath(target), true, std::nullopt)
        .ok();
  };
  const auto whole = runKilledAtCall(unzip, -1);
  ASSERT_TRUE(whole.ok);
  const auto after = snapshot(target);
  ASSERT_EQ(after.size(), 151u);
  omvi::kit::WorkFolder::reclaim();
  ASSERT_TRUE(workLeft().empty());

  std::set<bool> outcomes;
  for (int point : killPoints(whole.calls, 120)) {
    SCOPED_TRACE("killed before system call " + std::to_string(point));
    fs::remove_all(box / "made");
    const auto run = runKilledAtCall(unzip, point);
    ASSERT_TRUE(run.killed || run.ok);
    omvi::kit::WorkFolder::reclaim();
    const bool there = fs::exists(target);
    if (there) EXPECT_EQ(snapshot(target), after);
    outcomes.insert(there);
    EXPECT_TRUE(workLeft().empty());
    // Nothing hidden: the archive, and the folder made on the way when the kill came later.
    EXPECT_EQ(entriesIn(box), fs::exists(box / "made") ? 2u : 1u);
    if (fs::exists(box / "made")) EXPECT_LE(entriesIn(box / "made"), 1u);
    if (HasFailure()) break;
  }
  EXPECT_EQ(outcomes.size(), 2u);
}

TEST(WorkFolderTest, AZipKilledAtAnyCallLeavesAWholeArchiveOrNoneAndNoWorkFiles) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const fs::path root = omvi::testing::sandbox() / "tree";
  writeFile(root / "big.bin", randomBytes(3 << 20, 3));
  writeFile(root / "text.txt", std::string(1 << 20, 'x'));
  writeFile(root / "a" / "small.txt", "small");
  const fs::path zip = omvi::testing::sandbox() / "out" / "tree.zip";
  fs::create_directories(zip.parent_path());
  auto make = [&] {
    const ns::FileDescriptor folder = omvi::testing::openPath(root, O_RDONLY | O_DIRECTORY);
    return omvi::kit::ZipArchive::createZipFileAtPlace(omvi::testing::placeOfPath(zip),
                                                       folder.get())
        .ok();
  };
  const auto whole = runKilledAtCall(make, -1);
  ASSERT_TRUE(whole.ok);
  const auto expected = omvi::testing::checkedEntries(zip);
  ASSERT_TRUE(expected.has_value());
  for (int point : killPoints(whole.calls, 60)) {
    SCOPED_TRACE("killed before system call " + std::to_string(point));
    fs::remove(zip);
    const auto run = runKilledAtCall(make, point);
    omvi::kit::WorkFolder::reclaim();
    if (fs::exists(zip)) {
      EXPECT_EQ(omvi::testing::checkedEntries(zip), expected);
    } else {
      EXPECT_TRUE(run.killed);
    }
    EXPECT_TRUE(workLeft().empty());
    EXPECT_EQ(entriesIn(zip.parent_path()), fs::exists(zip) ? 1u : 0u);
    if (HasFailure()) break;
  }
}

TEST(WorkFolderTest, ReplacedContentsAreTheOldOrTheNewAfterAKillAtAnyCall) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const fs::path file = omvi::testing::sandbox() / "doc" / "state.json";
  const std::string old = "{\"state\": \"the old one, 34 bytes\"}";
  const std::string fresh = randomBytes(200000, 9);
  auto replace = [&] { return omvi::kit::WorkFolder::replaceContents(file, fresh).ok(); };
  writeFile(file, old);
  fs::permissions(file, fs::perms(0640));
  const auto whole = runKilledAtCall(replace, -1);
  ASSERT_TRUE(whole.ok);
  ASSERT_EQ(readFile(file), fresh);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
  for (int point : killPoints(whole.calls)) {
    SCOPED_TRACE("killed before system call " + std::to_string(point));
    writeFile(file, old);
    runKilledAtCall(replace, point);
    const std::string now = readFile(file);
    EXPECT_TRUE(now == old || now == fresh) << now.size() << " bytes";
    omvi::kit::WorkFolder::reclaim();
    EXPECT_TRUE(workLeft().empty());
    EXPECT_EQ(entriesIn(file.parent_path()), 1u);
    if (HasFailure()) break;
  }
}

// The file manager's atomic writes, under every writer that has no kill test of its own (a
// notification's icon, property lists, the editing resources' strings): the target is the old or
// the new file after a kill, and the next start leaves no work file beside it.
TEST(WorkFolderTest, AnAtomicWriteKilledAtAnyCallLeavesNoWorkFileAfterTheNextStart) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const fs::path folder = omvi::testing::sandbox() / "writes";
  const fs::path file = folder / "icon.png";
  const std::string old = "the old contents";
  const std::string fresh = randomBytes(300000, 5);
  struct Writer {
    const char* name;
    std::function<bool()> write;
  };
  const Writer writers[] = {
      {"an atomic write",
       [&] {
         return ns::FileManager::writeData(ns::Data(fresh.begin(), fresh.end()), file, true).ok();
       }},
      {"a file made with contents",
       [&] {
         fs::remove(file);
         return ns::FileManager::createFile(file, ns::Data(fresh.begin(), fresh.end()));
       }},
  };
  for (const Writer& writer : writers) {
    omvi::testing::expectNoWorkFilesAfterKills(
        writer.name,
        [&] {
          if (!writer.write()) return false;
          const std::string now = readFile(file);
          return now == fresh;
        },
        folder, [&] { writeFile(file, old); });
    // Whatever the kill, the file is whole: the old one, the new one, or (made anew) none.
    for (int point : killPoints(runKilledAtCall(writer.write, -1).calls, 12)) {
      SCOPED_TRACE(std::string(writer.name) + " killed before system call " +
                   std::to_string(point));
      writeFile(file, old);
      runKilledAtCall(writer.write, point);
      const std::string now = fs::exists(file) ? readFile(file) : "";
      EXPECT_TRUE(now == old || now == fresh || now.empty()) << now.size() << " bytes";
    }
  }
}

// A page's place, reached by descriptor: its new contents are the old or the new after a kill
// at any call, nothing is left beside it or in the work folder after the next start, and a
// rename that must not replace keeps what is there.
TEST(WorkFolderTest, APlaceReplacedIsTheOldOrTheNewAfterAKillAtAnyCall) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const fs::path folder = omvi::testing::sandbox() / "doc";
  const fs::path file = folder / "state.json";
  writeFile(file, "old");
  ns::PlaceRules rules;
  rules.allowed = {ns::RootFolder::open(folder)};
  rules.sandbox = {omvi::testing::sandbox().string()};
  auto place = ns::findPlace(rules, file.string());
  ASSERT_TRUE(place) << place.error().description();
  const std::string fresh = randomBytes(200000, 12);
  auto writeFresh = [&](int fd) {
    return ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
  };
  auto replace = [&] { return omvi::kit::WorkFolder::replacePlace(*place, writeFresh, 0640).ok(); };
  omvi::testing::expectNoWorkFilesAfterKills(
      "a place replaced", [&] { return replace() && readFile(file) == fresh; }, folder,
      [&] { writeFile(file, "old"); });
  for (int point : killPoints(runKilledAtCall(replace, -1).calls, 12)) {
    SCOPED_TRACE("killed before system call " + std::to_string(point));
    writeFile(file, "old");
    runKilledAtCall(replace, point);
    const std::string now = readFile(file);
    EXPECT_TRUE(now == "old" || now == fresh) << now.size() << " bytes";
  }
  ASSERT_TRUE(omvi::kit::WorkFolder::replacePlace(*place, writeFresh, 0640));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
  auto kept = omvi::kit::WorkFolder::replacePlace(
      *place, [](int) { return true; }, 0644, RENAME_NOREPLACE);
  ASSERT_FALSE(kept);
  EXPECT_EQ(ns::posixCode(kept.error()), EEXIST);
  EXPECT_EQ(readFile(file), fresh);
  EXPECT_EQ(entriesIn(folder), 1u);
}

// A place on another file system than the work folder gets its work file beside it, and keeps
// nothing of it once written.
TEST(WorkFolderTest, APlaceOnAnotherFileSystemIsWrittenBesideItself) {
  char pattern[] = "/dev/shm/omvi-place-XXXXXX";
  if (!::mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm";
  const fs::path folder = pattern;
  ns::PlaceRules rules;
  rules.allowed = {ns::RootFolder::open(folder)};
  auto place = ns::findPlace(rules, (folder / "new.txt").string());
  ASSERT_TRUE(place) << place.error().description();
  ASSERT_TRUE(omvi::kit::WorkFolder::replacePlace(
      *place, [](int fd) { return ::write(fd, "made", 4) == 4; }, 0644));
  EXPECT_EQ(readFile(folder / "new.txt"), "made");
  EXPECT_EQ(entriesIn(folder), 1u);
  fs::remove_all(folder);
}

std::string hexOf(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// An unzip's journal is text anyone who can write the work folder may have put there (or that
// came with a copied data folder): one whose destination lies outside the data folder, named
// directly or through a link, changes nothing there.
TEST(WorkFolderTest, AnUnzipJournalForAFolderOutsideTheDataFolderChangesNothing) {
  const fs::path home = omvi::testing::sandbox();
  const fs::path outside = home.parent_path() / (home.filename().string() + "-outside");
  writeFile(outside / "keep.txt", "not the app's");
  fs::create_directories(home / "box");
  fs::create_directory_symlink(outside, home / "box" / "out");
  for (const fs::path& destination : {outside, home / "box" / "out"}) {
    SCOPED_TRACE(destination.string());
    // A journal that says the file was placed there and never finished.
    writeFile(omvi::kit::WorkFolder::rootPath() / "s-gone00" / "unzip-Ab12Cd" / "journal",
              "D " + hexOf(destination.string()) + "\nP " + hexOf("keep.txt") + " " +
                  hexOf("staged") + "\n");
    omvi::kit::WorkFolder::reclaim();
    EXPECT_EQ(readFile(outside / "keep.txt"), "not the app's");
    EXPECT_TRUE(workLeft().empty());
  }
  fs::remove_all(outside);
}

TEST(WorkFolderTest, AStartLeavesTheWorkOfARunningProcessAlone) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  int ready[2];
  int stop[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(stop), 0);
  const fs::path target = omvi::testing::sandbox() / "t" / "file";
  writeFile(target, "x");
  ASSERT_EQ(omvi::testing::threadCount(), 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto job = omvi::kit::WorkFolder::makeJobFolder(target, "unzip");
    const char answer = job ? '1' : '0';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(3);
    char done;
    if (::read(stop[0], &done, 1) < 0) ::_exit(4);
    ::_exit(0);
  }
  pollfd wait{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&wait, 1, 30000), 1);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, '1');
  const auto running = workLeft();
  ASSERT_FALSE(running.empty());
  omvi::kit::WorkFolder::reclaim();
  EXPECT_EQ(workLeft(), running);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  omvi::kit::WorkFolder::reclaim();
  EXPECT_TRUE(workLeft().empty());
  for (int fd : {ready[0], ready[1], stop[0], stop[1]}) ::close(fd);
}

}  // namespace
