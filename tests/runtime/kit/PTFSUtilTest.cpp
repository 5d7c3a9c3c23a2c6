/*
 * Checks `folderSizeAtPath` on trees built in a sandbox. It sums file bytes and reports folder and
 * file counts through optional out-parameters, and a flag chooses between a deep walk and the top
 * level only.
 */
#include "runtime/kit/PTFSUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders, then writes `count` bytes.
void writeBytes(const fs::path& path, std::size_t count) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

TEST(PTFSUtilTest, CountsSizesFoldersAndFilesShallowAndDeep) {
  const fs::path root = omvi::testing::sandbox() / "tree";
  writeBytes(root / "a.txt", 10);
  writeBytes(root / "b.txt", 20);
  writeBytes(root / "sub" / "c.txt", 30);
  writeBytes(root / "sub" / "deeper" / "d.txt", 40);
  fs::create_directories(root / "empty");

  // Both counters start at -1 so the check proves the call writes them.
  long dirs = -1;
  long files = -1;
  // Deep: 10+20+30+40 is 100 bytes, the folders sub, deeper and empty make 3, and there are 4
  // files.
  EXPECT_EQ(PTFSUtil::folderSizeAtPath(root.string(), true, &dirs, &files), 100u);
  EXPECT_EQ(dirs, 3);
  EXPECT_EQ(files, 4);

  // Top level only: a.txt and b.txt give 30 bytes, sub and empty give 2 folders, and there are 2
  // files.
  EXPECT_EQ(PTFSUtil::folderSizeAtPath(root.string(), false, &dirs, &files), 30u);
  EXPECT_EQ(dirs, 2);
  EXPECT_EQ(files, 2);

  // The defaults walk deep, and null out-parameters are accepted.
  EXPECT_EQ(PTFSUtil::folderSizeAtPath(root.string()), 100u);
  EXPECT_EQ(PTFSUtil::folderSizeAtPath(root.string(), true, nullptr, nullptr), 100u);
}

TEST(PTFSUtilTest, AFileIsItsOwnSizeAndAMissingPathIsEmpty) {
  const fs::path file = omvi::testing::sandbox() / "one.bin";
  writeBytes(file, 1234);
  long dirs = -1;
  long files = -1;
  // A plain file is measured as its own size, with both counts reset from -1 to 0.
  EXPECT_EQ(PTFSUtil::folderSizeAtPath(file.string(), true, &dirs, &files), 1234u);
  EXPECT_EQ(dirs, 0);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(
      PTFSUtil::folderSizeAtPath((omvi::testing::sandbox() / "none").string(), true, &dirs, &files),
      0u);
  EXPECT_EQ(dirs, 0);
  EXPECT_EQ(files, 0);
}

TEST(PTFSUtilTest, LinksAreCountedButNeverFollowed) {
  const fs::path outside = omvi::testing::sandbox() / "outside";
  writeBytes(outside / "huge.bin", 5000);
  const fs::path root = omvi::testing::sandbox() / "measured";
  writeBytes(root / "own.txt", 7);
  fs::create_directory_symlink(outside, root / "dirlink");
  fs::create_symlink(outside / "huge.bin", root / "filelink");
  long dirs = -1;
  long files = -1;
  // Both links count as files (own.txt plus two links makes 3), and neither is counted as a
  // folder. Only own.txt's 7 bytes are summed, so the 5000 bytes behind the links are never
  // reached.
  EXPECT_EQ(PTFSUtil::folderSizeAtPath(root.string(), true, &dirs, &files), 7u);
  EXPECT_EQ(dirs, 0);
  EXPECT_EQ(files, 3);
}

}  // namespace
