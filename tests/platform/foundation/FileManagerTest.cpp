/*
 * Checks FileManager: the mapping from errno to device error codes, which differs for reading and
 * writing; the errors it builds; directory creation; plain and atomic writes, including ones that
 * fail halfway under a file-size limit; and listing, describing, moving, copying and removing
 * items. Atomic writes go through a work file, and recordsOfThisProcess checks that no recorded
 * work file remains afterwards. Every path is under the test sandbox.
 */
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/WorkSession.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using ns::FileManager;
using Access = ns::FileManager::Access;

void writeManagedText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A read failure returns a marker string, so a comparison against the expected content fails
// visibly.
std::string readManagedText(const fs::path& path) {
  auto data = FileManager::readData(path);
  return data ? ns::stringFromData(*data) : std::string("<unreadable>");
}

// Listing order is not fixed, so lists are sorted before they are compared.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Work files this process has recorded and not yet forgotten.
int recordsOfThisProcess() {
  // The first member of the current work session names the folder whose "out-" entries are
  // counted.
  const auto session = ns::WorkSession::current();
  // -1 when there is no session, so any expectation of zero records fails.
  if (!session) return -1;
  int n = 0;
  for (const auto& item : fs::directory_iterator(session->first)) {
    n += item.path().filename().string().starts_with("out-");
  }
  return n;
}

TEST(FileManagerTest, MapsErrnoToTheDeviceCodesOnEachSide) {
  struct Case {
    int errnum;
    long read;
    long write;
  };
  // The same errno maps to a read-side code and a write-side code; for example ENOENT gives 260
  // when reading and 4 when writing. The entries EISDIR, EIO, ENOTDIR and EXDEV get the generic
  // codes 256 and 512.
  const std::vector<Case> cases = {
      {ENOENT, 260, 4},         {EACCES, 257, 513}, {EPERM, 257, 513},  {EEXIST, 256, 516},
      {ENOTEMPTY, 256, 516},    {ENOSPC, 256, 640}, {EDQUOT, 256, 640}, {EROFS, 256, 642},
      {ENAMETOOLONG, 258, 514}, {EFBIG, 263, 512},  {EISDIR, 256, 512}, {EIO, 256, 512},
      {ENOTDIR, 256, 512},      {EXDEV, 256, 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errnum);
    EXPECT_EQ(FileManager::cocoaCode(c.errnum, Access::kRead), c.read);
    EXPECT_EQ(FileManager::cocoaCode(c.errnum, Access::kWrite), c.write);
  }
}

TEST(FileManagerTest, ErrorsCarryDomainPathAndUnderlyingErrno) {
  const ns::Error error = FileManager::errorFromErrno(ENOENT, Access::kRead, "/a/b/c.txt");
  EXPECT_EQ(error.domain, ns::kCocoaErrorDomain);
  EXPECT_EQ(error.code, 260);
  // userInfo keeps the full path, while the description quotes only its last component "c.txt".
  EXPECT_EQ(error.userInfo().at(ns::kFilePathErrorKey), "/a/b/c.txt");
  // The errno is kept as a nested object under kUnderlyingErrorKey, with a POSIX domain and the
  // errno as its code.
  EXPECT_EQ(error.userInfo().at(ns::kUnderlyingErrorKey).at("domain"), ns::kPOSIXErrorDomain);
  EXPECT_EQ(error.userInfo().at(ns::kUnderlyingErrorKey).at("code"), ENOENT);
  EXPECT_EQ(error.localizedDescription(),
            "The file \u201c"
            "c.txt\u201d couldn\u2019t be opened because there is no such file.");
}

TEST(FileManagerTest, MissingItemsAnswerNoSuchFileForTheOperationsSide) {
  const fs::path missing = omvi::testing::sandbox() / "missing";
  // Reading, inspecting, listing and copying from a missing item are read-side operations and
  // report 260.
  auto read = FileManager::readData(missing);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().code, 260);
  EXPECT_EQ(FileManager::attributesOfItem(missing).error().code, 260);
  EXPECT_EQ(FileManager::contentsOfDirectory(missing).error().code, 260);
  EXPECT_EQ(FileManager::copyItem(missing, missing.string() + "2").error().code, 260);

  // Removing, moving, writing into a missing folder (atomically or not) and creating a folder
  // without intermediates are write-side operations and report 4.
  EXPECT_EQ(FileManager::removeItem(missing).error().code, 4);
  EXPECT_EQ(FileManager::moveItem(missing, missing.string() + "2").error().code, 4);
  EXPECT_EQ(FileManager::writeData({1}, missing / "child", false).error().code, 4);
  EXPECT_EQ(FileManager::writeData({1}, missing / "child", true).error().code, 4);
  EXPECT_EQ(FileManager::createDirectory(missing / "a", false).error().code, 4);
}

TEST(FileManagerTest, OutOfSpaceIsReportedAs640) {
  // Skipped on systems that lack the /dev/full device, whose writes always fail with ENOSPC.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // false asks for a write in place; ENOSPC maps to 640 on the write side.
  auto error = FileManager::writeData(ns::Data(100, 7), "/dev/full", false);
  ASSERT_TRUE(!error.ok());
  EXPECT_EQ(error.error().code, 640);
  EXPECT_EQ(error.error().userInfo().at(ns::kUnderlyingErrorKey).at("code"), ENOSPC);
}

TEST(FileManagerTest, CreatesDirectoriesWithAndWithoutIntermediates) {
  const fs::path root = omvi::testing::sandbox();
  EXPECT_TRUE(FileManager::createDirectory(root / "a/b/c", true).ok());
  bool isDirectory = false;
  EXPECT_TRUE(FileManager::fileExists(root / "a/b/c", &isDirectory));
  EXPECT_TRUE(isDirectory);
  // Existing folders are fine with intermediates, an error without.
  EXPECT_TRUE(FileManager::createDirectory(root / "a/b/c", true).ok());
  EXPECT_EQ(FileManager::createDirectory(root / "a/b/c", false).error().code, 516);
  // A file in the way.
  writeManagedText(root / "file", "x");
  // A file where the folder should go gives 516 even when intermediates are allowed.
  EXPECT_EQ(FileManager::createDirectory(root / "file", true).error().code, 516);
}

TEST(FileManagerTest, WritesAndReadsDataAtomicallyReplacingTheOldContent) {
  // In a folder of its own: the home also holds the process's work session.
  const fs::path folder = omvi::testing::sandbox() / "box";
  fs::create_directories(folder);
  const fs::path path = folder / "data.bin";
  const ns::Data bytes = {0, 1, 2, 255};
  EXPECT_TRUE(FileManager::writeData(bytes, path, true).ok());
  EXPECT_EQ(*FileManager::readData(path), bytes);
  // The second atomic write replaces all of the first content, leaving one byte.
  EXPECT_TRUE(FileManager::writeData({9}, path, true).ok());
  EXPECT_EQ(*FileManager::readData(path), ns::Data{9});
  // An empty write in place truncates the file to zero bytes.
  EXPECT_TRUE(FileManager::writeData({}, path, false).ok());
  EXPECT_TRUE(FileManager::readData(path)->empty());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // No temporary files left beside it, and none recorded as work left to reclaim.
  EXPECT_EQ(*FileManager::contentsOfDirectory(folder), std::vector<std::string>{"data.bin"});
  EXPECT_EQ(recordsOfThisProcess(), 0);
}

TEST(FileManagerTest, AFailedAtomicWriteLeavesTheOldFileAndNoTemporary) {
  const fs::path folder = omvi::testing::sandbox() / "box";
  fs::create_directories(folder);
  const fs::path path = folder / "keep.txt";
  writeManagedText(path, "old");
  // A file-size limit makes the write fail half way, as a full disk would.
  auto error = [&] {
    // The limit is held only inside the lambda, so it is lifted before the file is read back and
    // the folder listed.
    omvi::testing::FileSizeLimit limit(16);
    return FileManager::writeData(ns::Data(4096, 'x'), path, true);
  }();

  ASSERT_TRUE(!error.ok());
  // EFBIG from the limit maps to 512 on the write side, and the original errno is kept underneath.
  EXPECT_EQ(error.error().code, 512);
  EXPECT_EQ(error.error().userInfo().at(ns::kUnderlyingErrorKey).at("code"), EFBIG);
  EXPECT_EQ(readManagedText(path), "old");
  EXPECT_EQ(*FileManager::contentsOfDirectory(folder), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(recordsOfThisProcess(), 0);
}

// Bytes made while they are written reach the target only when the maker finished and every
// write went through; a maker that gives up half way, or a disk that refuses the rest, leaves the
// old file and no work file.
TEST(FileManagerTest, AStreamedAtomicWriteReplacesOnlyWhenWhole) {
  const fs::path folder = omvi::testing::sandbox() / "box";
  fs::create_directories(folder);
  const fs::path path = folder / "made.bin";
  const ns::Data part(4096, 'x');
  // The maker gets a ByteWriter whose call returns false once a write fails; the maker's own
  // return value reports whether it finished.
  EXPECT_TRUE(FileManager::writeAtomically(path, [&](const FileManager::ByteWriter& write) {
                return write(part) && write(part);
              }).ok());
  // Both 4096-byte parts arrived: 8192 bytes.
  EXPECT_EQ(FileManager::readData(path)->size(), 2 * part.size());
  struct Case {
    const char* label;
    bool limited;
    bool finishes;
  };
  // In the first case every write succeeds but the maker returns false; in the second the
  // 1024-byte limit refuses the 4096-byte part, yet the maker still returns true, and the result
  // must fail anyway.
  for (const Case& c :
       {Case{"the maker gives up", false, false}, Case{"the disk refuses the rest", true, true}}) {
    SCOPED_TRACE(c.label);
    writeManagedText(path, "old");
    bool refused = false;
    auto result = [&] {
      std::optional<omvi::testing::FileSizeLimit> limit;
      // The limit is an optional so that it is set only in the limited case and removed when the
      // lambda returns.
      if (c.limited) limit.emplace(1024);
      return FileManager::writeAtomically(path, [&](const FileManager::ByteWriter& write) {
        if (!write(part)) refused = true;
        return c.finishes;
      });
    }();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(refused, c.limited);
    EXPECT_EQ(readManagedText(path), "old");
    EXPECT_EQ(*FileManager::contentsOfDirectory(folder), std::vector<std::string>{"made.bin"});
    EXPECT_EQ(recordsOfThisProcess(), 0);
  }
}

// Written in place, a write the disk refuses half way (a file-size limit, as a full disk) leaves
// nothing cut under the name: a new file is not there, nor is the one it had begun to replace.
TEST(FileManagerTest, AFailedWriteInPlaceLeavesNothingHalfWrittenUnderTheName) {
  const fs::path folder = omvi::testing::sandbox() / "box";
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over a file" : "a new file");
    // Each pass starts from a fresh, empty folder so that the first pass leaves nothing for the
    // second.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path path = folder / "written.bin";
    if (existed) writeManagedText(path, "old");
    auto error = [&] {
      omvi::testing::FileSizeLimit limit(16);
      return FileManager::writeData(ns::Data(4096, 'x'), path, false);
    }();

    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().userInfo().at(ns::kUnderlyingErrorKey).at("code"), EFBIG);
    // An empty folder means the partly written file was removed; when a file existed, its old
    // content is gone as well.
    EXPECT_EQ(*FileManager::contentsOfDirectory(folder), std::vector<std::string>{});
  }
}

TEST(FileManagerTest, ReadingAFolderIsAnError) {
  auto read = FileManager::readData(omvi::testing::sandbox());
  ASSERT_FALSE(read.ok());
  // Reading a folder gives the generic read code 256, not 260.
  EXPECT_EQ(read.error().code, 256);
}

TEST(FileManagerTest, ListsAndDescribesItems) {
  const fs::path root = omvi::testing::sandbox();
  writeManagedText(root / "a.txt", "hello");
  fs::create_directory(root / "sub");
  fs::create_symlink("a.txt", root / "link");
  // The link is listed under its own name, alongside the file and the subfolder.
  EXPECT_EQ(sorted(*FileManager::contentsOfDirectory(root)),
            (std::vector<std::string>{"a.txt", "link", "sub"}));

  auto file = FileManager::attributesOfItem(root / "a.txt");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->size, 5u);
  EXPECT_EQ(file->type, FileManager::FileType::kRegular);
  struct stat st {};
  ASSERT_EQ(::stat((root / "a.txt").c_str(), &st), 0);
  // st_mtime counts whole seconds, so a difference of up to one second is allowed.
  EXPECT_NEAR(file->modificationDate.timeIntervalSince1970(), static_cast<double>(st.st_mtime), 1);
  EXPECT_EQ(FileManager::attributesOfItem(root / "sub")->type, FileManager::FileType::kDirectory);
  // Attributes describe the link itself rather than the file it points to.
  EXPECT_EQ(FileManager::attributesOfItem(root / "link")->type,
            FileManager::FileType::kSymbolicLink);

  // Starts true so that the test can show fileExists follows the link and writes false for its
  // target, a regular file.
  bool isDirectory = true;
  EXPECT_TRUE(FileManager::fileExists(root / "link", &isDirectory));
  EXPECT_FALSE(isDirectory);
  // Listing a regular file is a read error, 256.
  EXPECT_EQ(FileManager::contentsOfDirectory(root / "a.txt").error().code, 256);
}

TEST(FileManagerTest, MoveNeverReplacesAnExistingItem) {
  const fs::path root = omvi::testing::sandbox();
  writeManagedText(root / "a", "A");
  writeManagedText(root / "b", "B");
  auto error = FileManager::moveItem(root / "a", root / "b");
  ASSERT_TRUE(!error.ok());
  // An existing destination is refused with 516 instead of being overwritten; both files keep
  // their content.
  EXPECT_EQ(error.error().code, 516);
  EXPECT_EQ(readManagedText(root / "a"), "A");
  EXPECT_EQ(readManagedText(root / "b"), "B");

  EXPECT_TRUE(FileManager::moveItem(root / "a", root / "c").ok());
  EXPECT_FALSE(fs::exists(root / "a"));
  EXPECT_EQ(readManagedText(root / "c"), "A");
  // Into a folder that does not exist.
  EXPECT_EQ(FileManager::moveItem(root / "c", root / "nowhere/c").error().code, 4);
}

TEST(FileManagerTest, CopiesFoldersRecursivelyWithLinksAndDates) {
  const fs::path root = omvi::testing::sandbox();
  fs::create_directories(root / "src/inner");
  writeManagedText(root / "src/one.txt", "1");
  writeManagedText(root / "src/inner/two.txt", "22");
  fs::create_symlink("one.txt", root / "src/alias");
  const auto before = FileManager::attributesOfItem(root / "src/one.txt")->modificationDate;

  EXPECT_TRUE(FileManager::copyItem(root / "src", root / "dst").ok());
  EXPECT_EQ(readManagedText(root / "dst/one.txt"), "1");
  EXPECT_EQ(readManagedText(root / "dst/inner/two.txt"), "22");
  // The link is copied as a link with the same relative target, not as a copy of the file it
  // points to.
  EXPECT_EQ(fs::read_symlink(root / "dst/alias"), "one.txt");
  // The copy keeps the source's modification date exactly.
  EXPECT_EQ(FileManager::attributesOfItem(root / "dst/one.txt")->modificationDate, before);
  // The source is untouched.
  EXPECT_EQ(readManagedText(root / "src/inner/two.txt"), "22");

  // Copying onto an existing item is refused with 516, as a move is.
  EXPECT_EQ(FileManager::copyItem(root / "src/one.txt", root / "dst/one.txt").error().code, 516);
}

TEST(FileManagerTest, CopyingAFolderIntoItselfIsRefusedAndLeavesNothing) {
  const fs::path root = omvi::testing::sandbox();
  fs::create_directories(root / "src");
  writeManagedText(root / "src/x", "x");
  auto error = FileManager::copyItem(root / "src", root / "src/copy");
  ASSERT_TRUE(!error.ok());
  // A destination inside the source is refused with 512 before anything is created.
  EXPECT_EQ(error.error().code, 512);
  EXPECT_FALSE(fs::exists(root / "src/copy"));
  // A sibling whose name merely starts the same is not inside.
  EXPECT_TRUE(FileManager::copyItem(root / "src", root / "src2").ok());
}

TEST(FileManagerTest, RemovesFilesLinksAndWholeFolders) {
  const fs::path root = omvi::testing::sandbox();
  fs::create_directories(root / "tree/a/b");
  writeManagedText(root / "tree/a/b/f", "f");
  writeManagedText(root / "target", "t");
  // The link's target is absolute and lies outside the tree that is removed.
  fs::create_symlink(root / "target", root / "tree/link");
  EXPECT_TRUE(FileManager::removeItem(root / "tree").ok());
  EXPECT_FALSE(fs::exists(root / "tree"));
  // Removing the link removed the link, not what it pointed at.
  EXPECT_EQ(readManagedText(root / "target"), "t");
  EXPECT_TRUE(FileManager::removeItem(root / "target").ok());
  // Removing again reports the write-side missing-item code, 4.
  EXPECT_EQ(FileManager::removeItem(root / "target").error().code, 4);
}

TEST(FileManagerTest, CreateFileReplacesAndReportsSuccess) {
  const fs::path path = omvi::testing::sandbox() / "made";
  // createFile returns a bool rather than an error; with no data it makes an empty file.
  EXPECT_TRUE(FileManager::createFile(path));
  EXPECT_TRUE(FileManager::readData(path)->empty());
  // An existing file is replaced by the new content.
  EXPECT_TRUE(FileManager::createFile(path, ns::dataFromString("abc")));
  EXPECT_EQ(readManagedText(path), "abc");
  // A missing parent folder makes it return false rather than create the folders.
  EXPECT_FALSE(FileManager::createFile(omvi::testing::sandbox() / "no/such/dir/file"));
}

}  // namespace
