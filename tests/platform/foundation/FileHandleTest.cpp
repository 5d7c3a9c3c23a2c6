/*
 * Checks FileHandle in its read, write and update modes: opening never creates a file, reads stop
 * at the end of the file, writes overwrite in place, truncation can shorten or extend, and using a
 * handle after it is closed fails. The last tests check FileManager::replaceItem, which puts a
 * replacement file in place of an original and keeps the original when that fails. The files are
 * made in the test sandbox and read back through FileManager.
 */
#include "platform/foundation/FileHandle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/FileManager.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using ns::FileHandle;
using ns::FileManager;

void writeHandleText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A read failure returns a marker string, so the comparison fails visibly instead of throwing.
std::string readHandleText(const fs::path& path) {
  auto data = FileManager::readData(path);
  return data ? ns::stringFromData(*data) : std::string("<unreadable>");
}

TEST(FileHandleTest, OpeningNeverCreatesAFileAndRefusesFolders) {
  const fs::path missing = omvi::testing::sandbox() / "missing.txt";
  // No mode opens a missing file; the writing and updating modes must not create it either.
  EXPECT_EQ(FileHandle::fileHandleForReadingAtPath(missing), nullptr);
  EXPECT_EQ(FileHandle::fileHandleForWritingAtPath(missing), nullptr);
  EXPECT_EQ(FileHandle::fileHandleForUpdatingAtPath(missing), nullptr);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(FileHandle::fileHandleForReadingAtPath(omvi::testing::sandbox()), nullptr);
}

TEST(FileHandleTest, ReadsRangesAndStopsAtTheEnd) {
  const fs::path path = omvi::testing::sandbox() / "letters.txt";
  writeHandleText(path, "abcdef");
  auto handle = FileHandle::fileHandleForReadingAtPath(path);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(handle->seekToFileOffset(2).ok());
  auto some = handle->readDataOfLength(3);
  ASSERT_TRUE(some);
  EXPECT_EQ(ns::stringFromData(*some), "cde");
  // Seeking to 2 and reading 3 bytes leaves the offset at 2 + 3 = 5.
  EXPECT_EQ(*handle->offsetInFile(), 5u);
  // A length far past the end reads what is there without reserving for it.
  auto rest = handle->readDataOfLength(std::size_t{1} << 40);
  ASSERT_TRUE(rest);
  EXPECT_EQ(ns::stringFromData(*rest), "f");
  // At the end of the file a read returns an empty value that still counts as success, not an
  // error.
  auto none = handle->readDataOfLength(10);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Seeking past the end is allowed; reading to the end from there gives nothing.
  ASSERT_TRUE(handle->seekToFileOffset(100).ok());
  EXPECT_TRUE(handle->readDataToEndOfFile()->empty());
}

TEST(FileHandleTest, ReadsAWholeFileLargerThanOneChunk) {
  const fs::path path = omvi::testing::sandbox() / "big.bin";
  std::string text;
  // 100000 bytes of cycling digits, which the test name says is more than one read chunk, so the
  // pieces must join in order.
  for (int i = 0; i < 100000; ++i) text += std::to_string(i % 10);
  writeHandleText(path, text);
  auto handle = FileHandle::fileHandleForReadingAtPath(path);
  ASSERT_NE(handle, nullptr);
  auto all = handle->readDataToEndOfFile();
  ASSERT_TRUE(all);
  EXPECT_EQ(ns::stringFromData(*all), text);
}

TEST(FileHandleTest, WritesTruncatesAndExtendsWithZeros) {
  const fs::path path = omvi::testing::sandbox() / "w.txt";
  writeHandleText(path, "abcdef");
  // Opening for writing does not truncate, so the existing bytes stay until they are overwritten.
  auto handle = FileHandle::fileHandleForWritingAtPath(path);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(handle->seekToFileOffset(1).ok());
  ASSERT_TRUE(handle->writeData(ns::dataFromString("XY")).ok());
  EXPECT_EQ(*handle->offsetInFile(), 3u);
  // "XY" written at offset 1 replaces "bc" and leaves the rest, giving "aXYdef".
  EXPECT_EQ(readHandleText(path), "aXYdef");
  // Truncating below the current offset moves the offset to the new end, 4.
  ASSERT_TRUE(handle->truncateFileAtOffset(4).ok());
  EXPECT_EQ(*handle->offsetInFile(), 4u);
  EXPECT_EQ(readHandleText(path), "aXYd");
  // Truncating above the size extends the file with zero bytes, from 4 to 6.
  ASSERT_TRUE(handle->truncateFileAtOffset(6).ok());
  EXPECT_EQ(readHandleText(path), std::string("aXYd\0\0", 6));
  EXPECT_EQ(*handle->seekToEndOfFile(), 6u);
  EXPECT_TRUE(handle->synchronizeFile().ok());
  EXPECT_TRUE(handle->closeFile().ok());
}

TEST(FileHandleTest, ModeAndClosingAreEnforced) {
  const fs::path path = omvi::testing::sandbox() / "m.txt";
  writeHandleText(path, "abc");
  auto reader = FileHandle::fileHandleForReadingAtPath(path);
  ASSERT_NE(reader, nullptr);
  // Writing through a read-only handle fails with kCocoaErrorDomain and leaves the file unchanged.
  auto error = reader->writeData(ns::dataFromString("x"));
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error().domain, ns::kCocoaErrorDomain);
  EXPECT_EQ(readHandleText(path), "abc");

  auto updater = FileHandle::fileHandleForUpdatingAtPath(path);
  ASSERT_NE(updater, nullptr);
  // Reading one byte advances the shared offset to 1, so the following write lands on the second
  // byte.
  EXPECT_EQ(ns::stringFromData(*updater->readDataOfLength(1)), "a");
  ASSERT_TRUE(updater->writeData(ns::dataFromString("Z")).ok());
  EXPECT_EQ(readHandleText(path), "aZc");
  EXPECT_TRUE(updater->closeFile().ok());
  // A second close still succeeds, but any read, write or offset query after closing fails.
  EXPECT_TRUE(updater->closeFile().ok());
  EXPECT_FALSE(updater->readDataOfLength(1).ok());
  EXPECT_FALSE(updater->writeData(ns::dataFromString("x")).ok());
  EXPECT_FALSE(updater->offsetInFile().ok());
}

TEST(FileManagerReplaceTest, ReplacesAFileInOneStep) {
  const fs::path dir = omvi::testing::sandbox();
  writeHandleText(dir / "old.txt", "old");
  writeHandleText(dir / "new.txt", "new");
  // The replacement takes the original's name, and it is gone from its own path afterwards.
  EXPECT_TRUE(FileManager::replaceItem(dir / "old.txt", dir / "new.txt").ok());
  EXPECT_EQ(readHandleText(dir / "old.txt"), "new");
  EXPECT_FALSE(fs::exists(dir / "new.txt"));
}

TEST(FileManagerReplaceTest, AFailedReplacementKeepsTheOriginal) {
  const fs::path dir = omvi::testing::sandbox();
  writeHandleText(dir / "keep.txt", "keep");
  // Nothing to put in its place.
  auto error = FileManager::replaceItem(dir / "keep.txt", dir / "absent.txt");
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(readHandleText(dir / "keep.txt"), "keep");
  // A folder cannot take the place of a file.
  fs::create_directory(dir / "folder");
  writeHandleText(dir / "folder" / "x", "x");
  // A folder cannot replace a file; the file and the folder's contents both stay as they were.
  EXPECT_FALSE(FileManager::replaceItem(dir / "keep.txt", dir / "folder").ok());
  EXPECT_EQ(readHandleText(dir / "keep.txt"), "keep");
  EXPECT_EQ(readHandleText(dir / "folder" / "x"), "x");
}

}  // namespace
