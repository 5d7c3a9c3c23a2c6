/*
 * Tests the archiver's zip creation and unzip functions against archives it writes itself and
 * archives built byte by byte through libzip or the test support helpers, some of them patched or
 * damaged. Small local helpers open the test's paths as descriptors and places, then hand them to
 * createZipFileAtPlace or unzipFileToPlace, so each test works with plain filesystem paths. Most
 * tests build a tree in the sandbox, zip or unzip it, and compare snapshots of folders before and
 * after. Refused or failed unzips are expected to return a specific error code and leave the
 * target and its parent byte for byte as they were.
 */
#include "runtime/kit/ZipArchive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/Error.h"
#include "runtime/kit/WorkFolder.h"
#include "testing/PathPlaces.h"
#include "tests/support/FileTree.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ZipEntries.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::buildStoredArchive;
using omvi::testing::checkedEntries;
using omvi::testing::patchEntry;
using omvi::testing::randomBytes;
using omvi::testing::readFile;
using omvi::testing::snapshot;
using omvi::testing::writeFile;

// The archiver's calls on places, from the paths of the test's files.
bool zipFolder(const fs::path& zip, const fs::path& folder) {
  // The folder is opened as a directory descriptor, and the archive is named by a place rather
  // than a descriptor, so the archiver creates the zip itself.
  const ns::FileDescriptor opened = omvi::testing::openPath(folder, O_RDONLY | O_DIRECTORY);
  return omvi::kit::ZipArchive::createZipFileAtPlace(omvi::testing::placeOfPath(zip), opened.get())
      .ok();
}

bool zipFiles(const fs::path& zip, const std::vector<fs::path>& files) {
  // The descriptors are kept in their own vector so they stay open until the archiver has read
  // them; list holds only the raw descriptor and the entry name.
  std::vector<ns::FileDescriptor> opened;
  std::vector<omvi::kit::ZipArchive::FileToZip> list;
  for (const fs::path& file : files) {
    opened.push_back(omvi::testing::openPath(file));
    // Only the file name is stored, so two files of the same name from different folders would
    // give two entries with one name.
    list.push_back({opened.back().get(), file.filename().string()});
  }
  return omvi::kit::ZipArchive::createZipFileAtPlace(omvi::testing::placeOfPath(zip), list).ok();
}

ns::Result<void> unzip(const fs::path& zip, const fs::path& target, bool overwrite = true) {
  const ns::FileDescriptor opened = omvi::testing::openPath(zip);
  // The final nullopt leaves the unzip's last option unset; overwrite defaults to true so most
  // tests replace existing files.
  return omvi::kit::ZipArchive::unzipFileToPlace(
      opened.get(), omvi::testing::destinationOfPath(target), overwrite, std::nullopt);
}

struct RawEntry {
  std::string name;
  std::string data;
  // When set, the mode is shifted into the high 16 bits of the external attributes with the Unix
  // host, so S_IFLNK there makes the entry a symbolic link whose data is its target.
  std::optional<mode_t> unixMode;  // type and permissions for the external attributes
};

// An archive holding exactly the given entries, names stored as they are.
void buildArchive(const fs::path& path, const std::vector<RawEntry>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  for (const auto& entry : entries) {
    // With a last argument of 0, libzip does not take ownership of the buffer, so entry.data must
    // stay alive until zip_close reads it; the entries vector outlives the call.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // An ASSERT in a void helper only returns from the helper, so the caller goes on unless it
    // checks for a fatal failure.
    ASSERT_GE(index, 0) << entry.name;
    if (entry.unixMode) {
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       *entry.unixMode << 16);
    }
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// Covers a plain file, incompressible and highly compressible data, nested folders, a non-ASCII
// name and an empty folder, which must still appear as an entry.
fs::path sample() {
  fs::path root = omvi::testing::sandbox() / "tree";
  writeFile(root / "readme.txt", "hello zip\n");
  writeFile(root / "data" / "random.bin", randomBytes(300000, 7));
  writeFile(root / "data" / "zeros.bin", std::string(100000, '\0'));
  writeFile(root / "data" / "deep" / "deeper" / "leaf.txt", "leaf");
  writeFile(root / "名前.txt", "unicode name");
  fs::create_directories(root / "empty");
  return root;
}

TEST(ZipArchiveTest, FolderRoundTripGivesIdenticalFiles) {
  fs::path root = sample();
  fs::path zip = omvi::testing::sandbox() / "out" / "tree.zip";
  fs::create_directories(zip.parent_path());
  ASSERT_TRUE(zipFolder(zip, root));

  auto names = checkedEntries(zip);
  ASSERT_TRUE(names.has_value());
  // Entries are expected in byte order of their paths, each folder with a trailing slash and
  // listed before its contents.
  const std::vector<std::string> expected = {"data/",
                                             "data/deep/",
                                             "data/deep/deeper/",
                                             "data/deep/deeper/leaf.txt",
                                             "data/random.bin",
                                             "data/zeros.bin",
                                             "empty/",
                                             "readme.txt",
                                             "名前.txt"};
  EXPECT_EQ(*names, expected);

  fs::path target = omvi::testing::sandbox() / "unzipped";
  ns::Error error;
  ASSERT_TRUE(ns::reportError(unzip(zip, target), &error)) << error.localizedDescription();
  // snapshot compares contents of every file and folder, so this checks the round trip gives back
  // exactly the tree that was zipped.
  EXPECT_EQ(snapshot(target), snapshot(root));
}

TEST(ZipArchiveTest, LargeTreesZippedOnAllCoresKeepOrderModesAndContents) {
  // Enough data to be deflated in parallel, in files of very different sizes.
  fs::path root = omvi::testing::sandbox() / "big";
  // 3 << 20 is 3 MiB of random bytes, which barely compresses, next to 2 MiB of one letter, which
  // compresses to almost nothing.
  writeFile(root / "a-random.bin", randomBytes(3 << 20, 1));
  writeFile(root / "b-text.txt", std::string(2 << 20, 't') + randomBytes(5000, 2));
  for (int i = 0; i < 20; ++i) {
    // Names f100 to f119 keep lexical and numeric order the same; for i equal to 0 the file is
    // empty, and each later file grows by 97 bytes.
    writeFile(root / "small" / ("f" + std::to_string(100 + i) + ".txt"), randomBytes(i * 97, i));
  }
  writeFile(root / "z-empty.txt", "");
  // The owner-only read, write and execute bits are checked after the round trip to show modes
  // survive even on an empty file.
  fs::permissions(root / "z-empty.txt",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  fs::path zip = omvi::testing::sandbox() / "out" / "big.zip";
  fs::create_directories(zip.parent_path());
  ASSERT_TRUE(zipFolder(zip, root));

  auto names = checkedEntries(zip);
  ASSERT_TRUE(names.has_value());
  // 24 entries: a-random.bin, b-text.txt, the folder small/, its 20 files and z-empty.txt.
  ASSERT_EQ(names->size(), 24u);
  EXPECT_EQ((*names)[0], "a-random.bin");
  // Index 2 is small/ because a-random.bin and b-text.txt sort before it; index 3 is its first
  // file, f100.txt.
  EXPECT_EQ((*names)[2], "small/");
  EXPECT_EQ((*names)[3], "small/f100.txt");
  EXPECT_EQ(names->back(), "z-empty.txt");
  // No part archives are left beside the result.
  EXPECT_EQ(std::distance(fs::directory_iterator(zip.parent_path()), fs::directory_iterator()), 1);

  fs::path target = omvi::testing::sandbox() / "unzipped";
  ASSERT_TRUE(unzip(zip, target));
  EXPECT_EQ(snapshot(target), snapshot(root));
  EXPECT_EQ(fs::status(target / "z-empty.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
}

TEST(ZipArchiveTest, RestoresModesAndModificationTimes) {
  fs::path root = omvi::testing::sandbox() / "modes";
  writeFile(root / "tool.sh", "#!/bin/sh\n");
  fs::permissions(root / "tool.sh", fs::perms(0750));
  // Forty days back gives a time clearly different from the file's creation time, so a restored
  // time that was not set would fail the check.
  auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
  fs::last_write_time(root / "tool.sh", when);
  fs::path zip = omvi::testing::sandbox() / "modes.zip";
  ASSERT_TRUE(zipFolder(zip, root));

  fs::path target = omvi::testing::sandbox() / "out";
  ASSERT_TRUE(unzip(zip, target));
  EXPECT_EQ(fs::status(target / "tool.sh").permissions() & fs::perms::all, fs::perms(0750));
  auto restored = fs::last_write_time(target / "tool.sh");
  // Zip times have a two-second grain.
  EXPECT_LE(std::chrono::abs(restored - when), std::chrono::seconds(2));
}

TEST(ZipArchiveTest, ArchiveInsideTheZippedFolderLeavesItselfOut) {
  fs::path root = omvi::testing::sandbox() / "self";
  writeFile(root / "a.txt", "a");
  // The archive path lies inside the folder being zipped, so the archiver must skip its own output
  // file.
  fs::path zip = root / "self.zip";
  // A stale archive of that name is replaced and never zipped into itself.
  writeFile(zip, "stale");
  ASSERT_TRUE(zipFolder(zip, root));
  auto names = checkedEntries(zip);
  ASSERT_TRUE(names.has_value());
  // Only a.txt is expected: neither the stale file nor the new archive becomes an entry.
  EXPECT_EQ(*names, std::vector<std::string>{"a.txt"});
}

TEST(ZipArchiveTest, EmptyFolderGivesAValidEmptyArchive) {
  fs::path root = omvi::testing::sandbox() / "nothing";
  fs::create_directories(root);
  fs::path zip = omvi::testing::sandbox() / "nothing.zip";
  ASSERT_TRUE(zipFolder(zip, root));
  auto names = checkedEntries(zip);
  ASSERT_TRUE(names.has_value());
  EXPECT_TRUE(names->empty());
  fs::path target = omvi::testing::sandbox() / "out";
  // Unzipping an archive with no entries still creates the target folder.
  EXPECT_TRUE(unzip(zip, target));
  EXPECT_TRUE(fs::is_directory(target));
}

TEST(ZipArchiveTest, FileListStoresEachFileUnderItsName) {
  fs::path a = omvi::testing::sandbox() / "x" / "one.txt";
  fs::path b = omvi::testing::sandbox() / "y" / "two.bin";
  writeFile(a, "1");
  writeFile(b, randomBytes(5000, 3));
  fs::path zip = omvi::testing::sandbox() / "files.zip";
  ASSERT_TRUE(zipFiles(zip, {a, b}));
  auto names = checkedEntries(zip);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"one.txt", "two.bin"}));

  // A folder or a missing file in the list makes no archive.
  fs::path bad = omvi::testing::sandbox() / "bad.zip";
  // A directory path given as a file makes the call fail.
  EXPECT_FALSE(zipFiles(bad, {a.parent_path()}));
  EXPECT_FALSE(zipFiles(bad, {omvi::testing::sandbox() / "none"}));
  // Neither failed call leaves a partial bad.zip behind.
  EXPECT_FALSE(fs::exists(bad));
}

TEST(ZipArchiveTest, ZippingTakesNothingFromOutsideTheFolderThroughLinks) {
  fs::path root = omvi::testing::sandbox() / "linked";
  writeFile(root / "real.txt", "inside");
  writeFile(omvi::testing::sandbox() / "secret.txt", "outside");
  // alias.txt links to a file inside the folder and is archived with that file's contents;
  // leak.txt and up point outside and are left out.
  fs::create_symlink(root / "real.txt", root / "alias.txt");
  fs::create_symlink(omvi::testing::sandbox() / "secret.txt", root / "leak.txt");
  fs::create_directory_symlink(omvi::testing::sandbox(), root / "up");
  fs::path zip = omvi::testing::sandbox() / "linked.zip";
  ASSERT_TRUE(zipFolder(zip, root));
  auto names = checkedEntries(zip);
  ASSERT_TRUE(names.has_value());
  // Only the inside link and the real file appear; the directory link up, which would reach the
  // sandbox and the archive itself, is not walked.
  EXPECT_EQ(*names, (std::vector<std::string>{"alias.txt", "real.txt"}));

  fs::path target = omvi::testing::sandbox() / "out";
  ASSERT_TRUE(unzip(zip, target));
  EXPECT_EQ(readFile(target / "alias.txt"), "inside");
  // The link is stored as an ordinary file, so unzipping gives a regular file, not a link.
  EXPECT_FALSE(fs::is_symlink(target / "alias.txt"));
}

TEST(ZipArchiveTest, UnzipRefusesEntriesOutsideTarget) {
  struct Case {
    const char* label;
    RawEntry entry;
  };
  const Case cases[] = {
      {"parent", {"../evil", "x", std::nullopt}},
      {"absolute", {"/abs/evil", "x", std::nullopt}},
      {"climbing", {"a/../../evil", "x", std::nullopt}},
      {"deep climbing", {"a/b/../../../evil", "x", std::nullopt}},
      {"symbolic link", {"link", "../evil", S_IFLNK | 0777}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::path box = omvi::testing::sandbox() / "box";
    // Each case starts from an empty box so the before snapshot covers only this case's files.
    fs::remove_all(box);
    fs::path target = box / "target";
    fs::create_directories(target);
    fs::path zip = box / "hostile.zip";
    // A harmless entry first: nothing at all may be written when any entry is refused.
    buildArchive(zip, {{"good.txt", "fine", std::nullopt}, c.entry});
    auto before = snapshot(box);

    ns::Error error;
    EXPECT_FALSE(ns::reportError(unzip(zip, target), &error));
    EXPECT_EQ(error.domain, omvi::kit::ZipArchive::kErrorDomain);
    EXPECT_EQ(error.code, omvi::kit::ZipArchive::kErrorUnsafeEntry);
    // The box, holding the archive and the still empty target, must be unchanged, so refusal
    // happens before anything is written.
    EXPECT_EQ(snapshot(box), before);
    // The absolute entry must not have been written at its literal path on the host.
    EXPECT_FALSE(fs::exists("/abs/evil"));
  }
}

TEST(ZipArchiveTest, UnzipNeverFollowsLinksInsideTheTarget) {
  fs::path outside = omvi::testing::sandbox() / "outside";
  writeFile(outside / "victim.txt", "precious");
  fs::path target = omvi::testing::sandbox() / "target";
  fs::create_directories(target);
  // dir is a link to a folder outside the target, and file.txt a link to a file outside it.
  fs::create_directory_symlink(outside, target / "dir");
  fs::create_symlink(outside / "victim.txt", target / "file.txt");

  // A file whose name is an existing link replaces the link, not what it points to.
  fs::path zip = omvi::testing::sandbox() / "replace.zip";
  buildArchive(zip, {{"file.txt", "new", std::nullopt}});
  // The target already holds file.txt as a link; with overwrite, the entry's data goes into a new
  // regular file in its place.
  ASSERT_TRUE(unzip(zip, target));
  EXPECT_FALSE(fs::is_symlink(target / "file.txt"));
  EXPECT_EQ(readFile(target / "file.txt"), "new");
  // The file the link pointed to keeps its contents, so the write did not follow the link.
  EXPECT_EQ(readFile(outside / "victim.txt"), "precious");

  // A folder that is a link is not entered.
  fs::path through = omvi::testing::sandbox() / "through.zip";
  // Both entries lie under dir, which in the target is a link to outside.
  buildArchive(through, {{"dir/victim.txt", "overwritten", std::nullopt},
                         {"dir/new.txt", "planted", std::nullopt}});
  ns::Error error;
  EXPECT_FALSE(ns::reportError(unzip(through, target), &error));
  // The linked folder counts as a clash rather than a folder to write into.
  EXPECT_EQ(error.code, omvi::kit::ZipArchive::kErrorClash);
  // outside still holds only its original file, so neither entry reached it through the link.
  EXPECT_EQ(snapshot(outside), (std::map<std::string, std::string>{{"victim.txt", "precious"}}));
}

TEST(ZipArchiveTest, OverwriteDecidesWhetherExistingFilesAreReplaced) {
  fs::path zip = omvi::testing::sandbox() / "a.zip";
  buildArchive(zip, {{"a.txt", "from archive", std::nullopt}, {"b.txt", "b", std::nullopt}});
  fs::path target = omvi::testing::sandbox() / "target";
  writeFile(target / "a.txt", "old");

  // With overwrite false, the existing a.txt is kept and only b.txt, which is new, is written.
  ASSERT_TRUE(unzip(zip, target, false));
  EXPECT_EQ(readFile(target / "a.txt"), "old");
  EXPECT_EQ(readFile(target / "b.txt"), "b");

  ASSERT_TRUE(unzip(zip, target));
  EXPECT_EQ(readFile(target / "a.txt"), "from archive");
  // No temporary files are left behind.
  EXPECT_EQ(snapshot(target).size(), 2u);
}

TEST(ZipArchiveTest, DamagedOrForeignInputFails) {
  fs::path target = omvi::testing::sandbox() / "target";
  ns::Error error;

  fs::path text = omvi::testing::sandbox() / "plain.zip";
  writeFile(text, "this is not an archive");
  EXPECT_FALSE(ns::reportError(unzip(text, target), &error));
  // Text that is not an archive fails at open, and so does a path that does not exist.
  EXPECT_EQ(error.code, omvi::kit::ZipArchive::kErrorOpenFailed);
  EXPECT_FALSE(ns::reportError(unzip(omvi::testing::sandbox() / "missing.zip", target), &error));
  EXPECT_EQ(error.code, omvi::kit::ZipArchive::kErrorOpenFailed);

  // Flip bytes inside the compressed data of the only entry: the checksum catches it.
  fs::path zip = omvi::testing::sandbox() / "damaged.zip";
  fs::path source = omvi::testing::sandbox() / "src";
  writeFile(source / "big.txt", std::string(200000, 'a') + randomBytes(1000, 9));
  ASSERT_TRUE(zipFolder(zip, source));
  std::string bytes = readFile(zip);
  // Sixty bytes from offset 200 are flipped with 0x5a, leaving the headers at the start of the
  // file intact.
  for (std::size_t i = 200; i < 260; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  writeFile(zip, bytes);
  EXPECT_FALSE(ns::reportError(unzip(zip, target), &error));
  EXPECT_EQ(error.code, omvi::kit::ZipArchive::kErrorReadFailed);
  // The failed entry's file is not left in the target, even in part.
  EXPECT_FALSE(fs::exists(target / "big.txt"));
}

TEST(ZipArchiveTest, RefusedArchivesLeaveTheTargetExactlyAsItWas) {
  struct Case {
    const char* label;
    std::vector<omvi::testing::StoredEntry> entries;
    std::function<void(const fs::path&)> spoil;
    omvi::kit::ZipArchive::ErrorCode code;
    // When set, the archive is built with that encryption method for its entries.
    std::optional<zip_uint16_t> encrypt = std::nullopt;
  };
  const std::vector<omvi::testing::StoredEntry> three = {
      {"keep.txt", "from the archive"}, {"middle.txt", "middle entry data"}, {"z.txt", "last"}};
  const Case cases[] = {
      {"Deflate64 entry", three,
       [](const fs::path& zip) { ASSERT_TRUE(patchEntry(zip, "middle.txt", 9, 0)); },
       omvi::kit::ZipArchive::kErrorUnsupportedEntry},
      {"ZipCrypto entry", three,
       [](const fs::path& zip) { ASSERT_TRUE(patchEntry(zip, "middle.txt", std::nullopt, 1)); },
       omvi::kit::ZipArchive::kErrorUnsupportedEntry},
      {"AES entry", three, nullptr, omvi::kit::ZipArchive::kErrorUnsupportedEntry, ZIP_EM_AES_256},
      {"file and folder of one name",
       {{"keep.txt", "from the archive"}, {"x", "file"}, {"x/y.txt", "inside"}},
       nullptr,
       omvi::kit::ZipArchive::kErrorClash},
      {"archive folder where the target has a file",
       {{"keep.txt", "from the archive"}, {"other.txt/y.txt", "in"}},
       nullptr,
       omvi::kit::ZipArchive::kErrorClash},
      {"archive file where the target has a folder",
       {{"keep.txt", "from the archive"}, {"sub", "a file"}},
       nullptr,
       omvi::kit::ZipArchive::kErrorClash},
      {"corrupt entry in the middle", three,
       [](const fs::path& zip) {
         std::string b = readFile(zip);
         std::size_t at = b.find("middle entry data");
         ASSERT_NE(at, std::string::npos);
         // Index 3 of "middle entry data" is its second d; flipping bit 0x20 turns it into D, so
         // the stored data no longer matches its CRC.
         b[at + 3] ^= 0x20;
         writeFile(zip, b);
       },
       omvi::kit::ZipArchive::kErrorReadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::path box = omvi::testing::sandbox() / "box";
    fs::remove_all(box);
    fs::path target = box / "target";
    // Every case's archive holds keep.txt, so an unzip that wrote entries before refusing would
    // change this file.
    writeFile(target / "keep.txt", "the page's own");
    writeFile(target / "other.txt", "untouched");
    writeFile(target / "sub" / "inner.txt", "inner");
    fs::path zip = box / "refused.zip";
    // Cases needing an encryption method that this libzip build cannot write are skipped.
    if (c.encrypt && !zip_encryption_method_supported(*c.encrypt, 1)) continue;
    ASSERT_TRUE(buildStoredArchive(zip, c.entries, c.encrypt));
    if (c.spoil) c.spoil(zip);
    auto before = snapshot(box);

    ns::Error error;
    EXPECT_FALSE(ns::reportError(unzip(zip, target), &error));
    EXPECT_EQ(error.code, c.code) << error.localizedDescription();
    // Byte for byte, with no staging folder left beside it.
    EXPECT_EQ(snapshot(box), before);
    // The box holds exactly the target and the archive, so no staging folder or leftover was
    // created next to the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(box), fs::directory_iterator()), 2);
  }
}

TEST(ZipArchiveTest, AFailedUnzipIntoANewFolderLeavesNoFolder) {
  fs::path box = omvi::testing::sandbox() / "box";
  fs::path zip = box / "bad.zip";
  ASSERT_TRUE(buildStoredArchive(zip, {{"a.txt", "aaaa"}, {"b.txt", "broken data"}}));
  std::string b = readFile(zip);
  // Flipping bit 1 of the first byte of the second entry's data turns the b into c and breaks its
  // CRC.
  b[b.find("broken data")] ^= 1;
  writeFile(zip, b);
  EXPECT_FALSE(unzip(zip, box / "new" / "deeper"));
  // The target's missing parent new is not left behind either, though the unzip needed to create
  // two levels.
  EXPECT_FALSE(fs::exists(box / "new"));
  // Only bad.zip stays in the box.
  EXPECT_EQ(std::distance(fs::directory_iterator(box), fs::directory_iterator()), 1);
}

TEST(ZipArchiveTest, SuccessfulUnzipReplacesFilesAndLeavesNoStaging) {
  fs::path box = omvi::testing::sandbox() / "box";
  fs::path target = box / "target";
  writeFile(target / "keep.txt", "the page's own");
  writeFile(target / "other.txt", "untouched");
  fs::path zip = box / "good.zip";
  ASSERT_TRUE(buildStoredArchive(
      zip, {{"keep.txt", "from the archive"}, {"dir/", ""}, {"dir/deep/f.txt", "f"}}));
  ASSERT_TRUE(unzip(zip, target));
  // snapshot marks folders with "/"; other.txt, absent from the archive, is kept as it was.
  EXPECT_EQ(snapshot(target), (std::map<std::string, std::string>{{"dir", "/"},
                                                                  {"dir/deep", "/"},
                                                                  {"dir/deep/f.txt", "f"},
                                                                  {"keep.txt", "from the archive"},
                                                                  {"other.txt", "untouched"}}));
  // Two items in the box, target and good.zip, so no staging folder remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(box), fs::directory_iterator()), 2);
}

// Sets the uncompressed size an archive declares for its first entry, in its local header and
// in the central directory.
void declareSize(const fs::path& zip, std::uint32_t size) {
  std::string b = readFile(zip);
  auto put32 = [&](std::size_t at) {
    // Writes size little-endian: for 600000, which is 0x000927C0, the bytes are C0, 27, 09, 00.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(size >> (8 * i));
  };
  // The archive must start with a local file header, whose uncompressed size field sits at offset
  // 22.
  ASSERT_EQ(b.compare(0, 4, "PK\x03\x04"), 0);
  put32(22);
  // Only the first central directory record is patched, at its uncompressed size field at offset
  // 24, so this suits archives of one entry.
  const std::size_t central = b.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  put32(central + 24);
  writeFile(zip, b);
}

TEST(ZipArchiveTest, AnEntryThatInflatesBeyondItsDeclaredSizeIsRefusedBeforeItFillsTheDisk) {
  // The test runs only when inProcessOfItsOwn reports true, since it forks and sets file size
  // limits; otherwise it returns as a pass.
  if (!omvi::testing::inProcessOfItsOwn()) return;
  // 200 MiB of zeros deflate to about 200 KB; the archive then claims less than one 256 KiB read,
  // exactly two, and more than two.
  fs::path box = omvi::testing::sandbox() / "box";
  fs::path source = box / "src" / "bomb.bin";
  fs::create_directories(source.parent_path());
  { std::ofstream(source, std::ios::binary); }
  // resize_file fills 200 MiB, which is 200 << 20 bytes, with zeros, without writing them one by
  // one.
  fs::resize_file(source, 200u << 20);
  fs::path bomb = omvi::testing::sandbox() / "bomb.zip";
  ASSERT_TRUE(zipFiles(bomb, {source}));
  fs::remove_all(source.parent_path());
  // The zeros deflate to well under 1 MiB, so the archive itself is small while its entry inflates
  // to 200 MiB.
  ASSERT_LT(fs::file_size(bomb), 1u << 20);
  fs::path zip = box / "lying.zip";
  fs::path target = box / "target";
  writeFile(target / "mine.txt", "the page's own");

  // 512 << 10 is 524288 bytes, exactly two 256 KiB reads; 1000 is under one read and 600000 is
  // more than two.
  for (std::uint32_t claimed : {1000u, 512u << 10, 600'000u}) {
    SCOPED_TRACE("claims " + std::to_string(claimed) + " bytes");
    // Each claim starts from a fresh copy of the real archive, so only the declared size differs
    // between cases.
    fs::copy_file(bomb, zip, fs::copy_options::overwrite_existing);
    declareSize(zip, claimed);
    // The before snapshot includes lying.zip with its patched size and the target with mine.txt.
    const auto before = snapshot(box);

    // In a process that may not write a file past the claimed size: an unzip that wrote more
    // than it declares, even one read more before counting, fails on the write, not on the count.
    ASSERT_EQ(omvi::testing::threadCount(), 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Soft and hard limits both equal the claimed size, so the child cannot write any file past
      // it.
      rlimit limit{claimed, claimed};
      ::signal(SIGXFSZ, SIG_IGN);
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ns::Error error;
      bool ok = ns::reportError(unzip(zip, target), &error);
      ::_exit(ok ? 1 : error.code == omvi::kit::ZipArchive::kErrorReadFailed ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: unzipped, 2: failed on the write";

    ns::Error error;
    // The same archive unzipped in this process, with no size limit, must also stop with
    // kErrorReadFailed.
    EXPECT_FALSE(ns::reportError(unzip(zip, target), &error));
    EXPECT_EQ(error.code, omvi::kit::ZipArchive::kErrorReadFailed) << error.localizedDescription();
    EXPECT_EQ(snapshot(box), before);
    // Two items in the box, target and lying.zip, so nothing was staged beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(box), fs::directory_iterator()), 2);
    // The work folder is empty, missing, or holds only folders and files named lock, so no partial
    // output was left there.
    EXPECT_TRUE(fs::is_empty(omvi::kit::WorkFolder::rootPath()) ||
                !fs::exists(omvi::kit::WorkFolder::rootPath()) ||
                std::all_of(fs::recursive_directory_iterator(omvi::kit::WorkFolder::rootPath()),
                            fs::recursive_directory_iterator(), [](const auto& item) {
                              return item.path().filename() == "lock" || item.is_directory();
                            }));
  }
}

TEST(ZipArchiveTest, AnEntryShorterThanItsDeclaredSizeIsRefused) {
  fs::path box = omvi::testing::sandbox() / "box";
  fs::path zip = box / "short.zip";
  ASSERT_TRUE(buildStoredArchive(zip, {{"a.txt", std::string(5000, 'a')}}));
  // The entry holds 5000 bytes but declares 6000, so it ends short of its declared size.
  declareSize(zip, 6000);
  fs::path target = box / "target";
  ns::Error error;
  EXPECT_FALSE(ns::reportError(unzip(zip, target), &error));
  // The target did not exist before and is not created by the refused unzip.
  EXPECT_FALSE(fs::exists(target));
}

TEST(ZipArchiveTest, AFileOfManyPiecesDeflatesAsWellAsInOneStream) {
  // Pieces deflated apart, each primed with the data before it, lose next to nothing.
  std::mt19937 random(5);
  std::string text;
  const char* words[] = {"zip ", "page ", "folder ", "entry ", "value\n", "const "};
  while (text.size() < (9u << 20)) text += words[random() % 6];
  fs::path file = omvi::testing::sandbox() / "text.txt";
  writeFile(file, text);
  fs::path zip = omvi::testing::sandbox() / "text.zip";
  ASSERT_TRUE(zipFiles(zip, {file}));
  uLongf bound = compressBound(static_cast<uLong>(text.size()));
  std::string whole(bound, '\0');
  // compress2 replaces bound with the actual length of the text deflated in one stream at level 6.
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(whole.data()), &bound,
                      reinterpret_cast<const Bytef*>(text.data()), text.size(), 6),
            Z_OK);
  // The whole archive, headers included, must be under that single-stream length plus 1%.
  EXPECT_LT(static_cast<double>(fs::file_size(zip)), bound * 1.01);
  fs::path target = omvi::testing::sandbox() / "out";
  ASSERT_TRUE(unzip(zip, target));
  EXPECT_EQ(readFile(target / "text.txt"), text);
}

TEST(ZipArchiveTest, ManyEntriesGetAZip64DirectoryEndThatReadsBack) {
  fs::path root = omvi::testing::sandbox() / "many";
  fs::create_directories(root);
  // 66000 entries exceed 65535, the most the 16-bit count in a classic end of central directory
  // record can hold.
  for (int i = 0; i < 66000; ++i) {
    std::ofstream(root / ("f" + std::to_string(i)), std::ios::binary) << i;
  }
  fs::path zip = omvi::testing::sandbox() / "many.zip";
  ASSERT_TRUE(zipFolder(zip, root));
  auto names = checkedEntries(zip);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->size(), 66000u);
}

}  // namespace

// Where the archive is read through buffers, an entry's header or data may begin just before the
// end of one: each such archive unzips whole. Headers are put a few bytes before and at each
// power of two from 64 KiB to 1 MiB.
TEST(ZipArchiveTest, EntriesAcrossTheReadersBuffersUnzipWhole) {
  const fs::path box = omvi::testing::sandbox() / "box";
  auto offsets = [](const fs::path& zip) {
    const std::string bytes = readFile(zip);
    std::vector<std::size_t> found;
    // Every occurrence of the local header signature; a std::string of length 4 is built since the
    // signature is not a C string literal the find could pass as is.
    for (std::size_t at = bytes.find(std::string("PK\3\4", 4)); at != std::string::npos;
         at = bytes.find(std::string("PK\3\4", 4), at + 4)) {
      found.push_back(at);
    }
    return found;
  };
  // Where the second entry's header lands for a first entry of `pad` bytes.
  const fs::path probe = box / "probe.zip";
  ASSERT_TRUE(buildStoredArchive(probe, {{"pad.bin", std::string(100, 'p')}, {"b.txt", "b"}}));
  const std::vector<std::size_t> probed = offsets(probe);
  ASSERT_EQ(probed.size(), 2u);
  // before is the bytes of the first entry outside its data: its local header and whatever follows
  // its data up to the second header.
  const std::size_t before = probed[1] - 100;
  for (std::size_t boundary = 64 << 10; boundary <= (1 << 20); boundary *= 2) {
    for (std::size_t early : {1u, 17u, 29u, 30u, 45u}) {
      SCOPED_TRACE(std::to_string(early) + " bytes before " + std::to_string(boundary));
      // With this pad the second header starts early bytes before boundary; for boundary 65536 and
      // early 17 it begins at 65519.
      const std::size_t pad = boundary - early - before;
      const fs::path zip = box / "across.zip";
      const fs::path target = box / "out";
      fs::remove_all(target);
      const std::string tail = randomBytes(3000, static_cast<int>(early));
      ASSERT_TRUE(buildStoredArchive(
          zip, {{"pad.bin", randomBytes(pad, 5)}, {"b.txt", tail}, {"c.txt", "c"}}));
      // Checks the padding math: the second entry's header lands exactly where the case intends.
      ASSERT_EQ(offsets(zip).at(1), boundary - early);
      ns::Error error;
      ASSERT_TRUE(ns::reportError(unzip(zip, target), &error)) << error.localizedDescription();
      EXPECT_EQ(readFile(target / "b.txt"), tail);
      EXPECT_EQ(readFile(target / "c.txt"), "c");
      // Only pad.bin's size is compared, since its random contents are not kept.
      EXPECT_EQ(fs::file_size(target / "pad.bin"), pad);
    }
  }
}

// Archives whose directory only libzip reads (bytes after the end record, an entry's name
// written differently in its two records) are unzipped by libzip entry by entry, with the same
// checks: whole files, the CRC of each.
TEST(ZipArchiveTest, ArchivesReadOnlyByLibzipUnzipTheSame) {
  const fs::path box = omvi::testing::sandbox() / "box";
  const std::vector<omvi::testing::StoredEntry> entries = {
      {"a.txt", "first entry"}, {"dir/", ""}, {"dir/b.txt", std::string(5000, 'b')}};
  struct Case {
    const char* label;
    std::function<void(std::string&)> change;
    bool whole;
  };
  const Case cases[] = {
      {"bytes after the end record", [](std::string& b) { b += std::string(100, '\0'); }, true},
      {"a damaged entry, bytes after the end record",
       [](std::string& b) {
         // Flips bit 1 of the first byte of a.txt's data, so its CRC check fails, then appends
         // trailing bytes.
         b[b.find("first entry")] ^= 1;
         b += "trailing";
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path zip = box / "libzip.zip";
    const fs::path target = box / "out";
    fs::remove_all(target);
    ASSERT_TRUE(buildStoredArchive(zip, entries));
    std::string bytes = readFile(zip);
    c.change(bytes);
    writeFile(zip, bytes);
    ns::Error error;
    const bool unzipped = ns::reportError(unzip(zip, target), &error);
    EXPECT_EQ(unzipped, c.whole) << error.localizedDescription();
    if (c.whole) {
      EXPECT_EQ(
          snapshot(target),
          (std::map<std::string, std::string>{
              {"a.txt", "first entry"}, {"dir", "/"}, {"dir/b.txt", std::string(5000, 'b')}}));
    } else {
      EXPECT_EQ(error.code, omvi::kit::ZipArchive::kErrorReadFailed);
      // The failed unzip leaves no target folder behind.
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

// The same archive read by this archiver's own reader (a plain archive) and by libzip (the same
// bytes with more after the end record) gives the same files, modes and times.
TEST(ZipArchiveTest, BothReadersGiveTheSameFilesModesAndTimes) {
  const fs::path root = omvi::testing::sandbox() / "src";
  writeFile(root / "tool.sh", "#!/bin/sh\n");
  fs::permissions(root / "tool.sh", fs::perms(0751));
  writeFile(root / "dir" / "deflated.txt", std::string(40000, 'd'));
  writeFile(root / "dir" / "random.bin", randomBytes(70000, 4));
  fs::last_write_time(root / "tool.sh",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 200));
  const fs::path plain = omvi::testing::sandbox() / "plain.zip";
  ASSERT_TRUE(zipFolder(plain, root));
  const fs::path other = omvi::testing::sandbox() / "other.zip";
  // other.zip is plain.zip with 64 zero bytes appended, so the two have the same entries but take
  // different readers.
  writeFile(other, readFile(plain) + std::string(64, '\0'));
  const fs::path byOwn = omvi::testing::sandbox() / "own";
  const fs::path byLibzip = omvi::testing::sandbox() / "libzip";
  ASSERT_TRUE(unzip(plain, byOwn));
  ASSERT_TRUE(unzip(other, byLibzip));
  EXPECT_EQ(snapshot(byOwn), snapshot(root));
  EXPECT_EQ(snapshot(byLibzip), snapshot(root));
  for (const char* name : {"tool.sh", "dir/deflated.txt", "dir/random.bin"}) {
    SCOPED_TRACE(name);
    struct stat own {
    }, libzip{};
    ASSERT_EQ(::stat((byOwn / name).c_str(), &own), 0);
    ASSERT_EQ(::stat((byLibzip / name).c_str(), &libzip), 0);
    // Besides contents, each file's mode and modification time must match between the two results.
    EXPECT_EQ(own.st_mode, libzip.st_mode);
    EXPECT_EQ(own.st_mtime, libzip.st_mtime);
  }
}

// Large files are written on two threads: a damaged one among them fails the whole unzip, into a
// new folder as into one that is there, and leaves nothing behind.
TEST(ZipArchiveTest, ADamagedEntryAmongLargeOnesFailsTheWholeUnzip) {
  const fs::path box = omvi::testing::sandbox() / "box";
  const fs::path zip = box / "large.zip";
  std::vector<omvi::testing::StoredEntry> entries;
  for (int i = 0; i < 6; ++i) {
    entries.push_back({"f" + std::to_string(i) + ".bin", randomBytes(100000, 20 + i)});
  }
  ASSERT_TRUE(buildStoredArchive(zip, entries));
  ASSERT_TRUE(unzip(zip, box / "whole"));
  for (const auto& entry : entries) EXPECT_EQ(readFile(box / "whole" / entry.name), entry.data);
  std::string bytes = readFile(zip);
  // Finds f4's data by its first 64 bytes and flips the lowest bit 5000 bytes into it.
  bytes[bytes.find(entries[4].data.substr(0, 64)) + 5000] ^= 1;
  writeFile(zip, bytes);
  // there already holds mine.txt; new does not exist.
  writeFile(box / "there" / "mine.txt", "mine");
  for (const char* target : {"new", "there"}) {
    SCOPED_TRACE(target);
    const auto before = snapshot(box / target);
    ns::Error error;
    EXPECT_FALSE(ns::reportError(unzip(zip, box / target), &error));
    EXPECT_EQ(error.code, omvi::kit::ZipArchive::kErrorReadFailed) << error.localizedDescription();
    // Each target is snapshotted before and after, so there keeps only mine.txt unchanged.
    EXPECT_EQ(snapshot(box / target), before);
  }
  EXPECT_FALSE(fs::exists(box / "new"));
  // The box holds large.zip, whole and there, and no folder new or staging folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(box), fs::directory_iterator()), 3);
}
