/*
 * Exercises the File plugin's tree actions: requesting roots, resolving and converting paths,
 * finding, creating, copying, moving and removing entries, listing folders and reading metadata.
 * Each test builds files under the fixture's roots (www_, doc_, documents_, downloads_), calls an
 * action, and compares the answer's status, entry fields or numeric error code with the expected
 * ones. The disk is then checked to prove that refused calls changed nothing. Status 1 marks
 * success, status 2 marks an error, and the error codes 1 to 13 map to the texts pinned down in
 * EveryErrorCodeHasItsText.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "tests/plugins/file/FileFixture.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::CallbackAnswer;

class PGFileTreeTest : public omvi::testing::FileFixture {};

TEST_F(PGFileTreeTest, RequestFileSystemAnswersEachRootAsADirectoryEntry) {
  struct Case {
    Json type;
    const char* name;
    std::string root;
    const char* remote;
  };
  // Types 1 to 4 name www, doc, documents and downloads in that order. Each root answers with its
  // page prefix as remoteURL.
  const Case cases[] = {
      {1, "PRIVATE_WWW", www_, "_www/"},
      {2, "PRIVATE_DOCUMENTS", doc_, "_doc/"},
      {3, "PUBLIC_DOCUMENTS", documents_, "_documents/"},
      {4, "PUBLIC_DOWNLOADS", downloads_, "_downloads/"},
      // A type that is no number counts as the first root.
      {"2", "PRIVATE_WWW", www_, "_www/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.dump());
    auto answer = call("requestFileSystem", Json::array({c.type}));
    ASSERT_EQ(answer.status(), 1) << answer.text;
    EXPECT_EQ(answer.message()["name"], c.name);
    const Json root = answer.message()["root"];
    EXPECT_EQ(root["isDirectory"], true);
    EXPECT_EQ(root["isFile"], false);
    // A root's fullPath ends in a slash, which the root strings held by the fixture lack.
    EXPECT_EQ(root["fullPath"], c.root + "/");
    EXPECT_EQ(root["remoteURL"], c.remote);
    EXPECT_EQ(root["name"], fs::path(c.root).filename().string());
  }
  // 0, 5 and -1 lie outside the four types and are answered with code 8.
  for (int type : {0, 5, -1}) {
    SCOPED_TRACE(type);
    expectError(call("requestFileSystem", Json::array({type})), 8, "Grammatical errors");
  }
}

TEST_F(PGFileTreeTest, ResolvesPagePathsFileUrlsAndPlainPathsToEntries) {
  // The space in the file name lets the cases test percent decoding, since "%20" must reach the
  // same file.
  write(fs::path(doc_) / "notes" / "a b.txt", "x");
  fs::create_directories(fs::path(downloads_) / "folder");
  struct Case {
    std::string url;
    std::string fullPath;
    bool directory;
    int type;
    const char* fsName;
  };
  // The page form, a file URL, a plain path and an escaped plain path all resolve to one file.
  // Folders come back with a trailing slash, and the type and fsName follow the root that holds
  // the result.
  const Case cases[] = {
      {"_doc/notes/a b.txt", doc_ + "/notes/a b.txt", false, 2, "PRIVATE_DOCUMENTS"},
      {"file://" + doc_ + "/notes/a b.txt", doc_ + "/notes/a b.txt", false, 2, "PRIVATE_DOCUMENTS"},
      {doc_ + "/notes/a b.txt", doc_ + "/notes/a b.txt", false, 2, "PRIVATE_DOCUMENTS"},
      {doc_ + "/notes/a%20b.txt", doc_ + "/notes/a b.txt", false, 2, "PRIVATE_DOCUMENTS"},
      // A file URL's escapes are decoded once.
      {"file://" + doc_ + "/notes/a%20b.txt", doc_ + "/notes/a b.txt", false, 2,
       "PRIVATE_DOCUMENTS"},
      {"_downloads/folder", downloads_ + "/folder/", true, 4, "PUBLIC_DOWNLOADS"},
      {"_doc/", doc_ + "/", true, 2, "PRIVATE_DOCUMENTS"},
      // ".." that stays inside the sandbox leads into another root.
      {"_doc/../www/", www_ + "/", true, 1, "PRIVATE_WWW"},
      {"_doc/notes/../../www", www_ + "/", true, 1, "PRIVATE_WWW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto answer = call("resolveLocalFileSystemURL", Json::array({c.url}));
    ASSERT_EQ(answer.status(), 1) << answer.text;
    const Json entry = answer.message();
    EXPECT_EQ(entry["fullPath"], c.fullPath);
    EXPECT_EQ(entry["isDirectory"], c.directory);
    EXPECT_EQ(entry["type"], c.type);
    EXPECT_EQ(entry["fsName"], c.fsName);
    EXPECT_EQ(entry["fsRoot"]["isDirectory"], true);
  }
  // An empty string is answered with code 5, as are a non-string and a decoded NUL below.
  expectError(call("resolveLocalFileSystemURL", Json::array({""})), 5, "Coding error");
  // A NUL made by decoding is still no path.
  expectError(call("resolveLocalFileSystemURL",
                   Json::array({"file://" + doc_ + "/notes/a b.txt%00/../../x"})),
              5, "Coding error");
  expectError(call("resolveLocalFileSystemURL", Json::array({42})), 5, "Coding error");
  // Out of the roots by "..": refused as a place the page may not read.
  expectError(call("resolveLocalFileSystemURL", Json::array({"_doc/../../../x"})), 4,
              "Not allowed to read");
  // A path inside a root that does not exist gives code 1, not the read refusal.
  expectError(call("resolveLocalFileSystemURL", Json::array({"_doc/missing.txt"})), 1,
              "File not found");
  expectError(call("resolveLocalFileSystemURL", Json::array({"/etc/passwd"})), 4,
              "Not allowed to read: the path is outside the app's sandbox");
  // The URL's path, "/x", lies outside.
  expectError(call("resolveLocalFileSystemURL", Json::array({"http://example.com/x"})), 4,
              "Not allowed to read: the path is outside the app's sandbox");
}

TEST_F(PGFileTreeTest, ConvertsBetweenPagePathsAndSystemPathsSynchronously) {
  // execSyncJson returns the answer at once. A path outside the roots, or an argument that is no
  // string, gives null JSON and not an error.
  EXPECT_EQ(
      harness_->execSyncJson("File", "convertLocalFileSystemURL", Json::array({"_doc/a.txt"})),
      Json(doc_ + "/a.txt"));
  EXPECT_EQ(
      harness_->execSyncJson("File", "convertLocalFileSystemURL", Json::array({"/etc/passwd"})),
      Json());
  EXPECT_EQ(harness_->execSyncJson("File", "convertLocalFileSystemURL", Json::array({7})), Json());
  // convertAbsoluteFileSystem goes the other way, from a system path to the page form.
  EXPECT_EQ(harness_->execSyncJson("File", "convertAbsoluteFileSystem",
                                   Json::array({downloads_ + "/x/y.zip"})),
            Json("_downloads/x/y.zip"));
  EXPECT_EQ(harness_->execSyncJson("File", "convertAbsoluteFileSystem", Json::array({"/etc"})),
            Json());
  for (const char* action : {"convertLocalFileSystemURL", "convertAbsoluteFileSystem"}) {
    SCOPED_TRACE(action);
    // With no arguments the call still succeeds but returns empty text, not a JSON null.
    auto empty = harness_->execSync("File", action, Json::array());
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.syncText, std::string());
  }
}

TEST_F(PGFileTreeTest, GetFileAndGetDirectoryFindAndCreateEntries) {
  write(fs::path(doc_) / "exists.txt", "data");
  fs::create_directories(fs::path(doc_) / "folder");
  const Json create = Json{{"create", true}};
  const Json createExclusive = Json{{"create", true}, {"exclusive", true}};
  struct Case {
    const char* action;
    std::string base;
    std::string name;
    Json options;
    long error;  // 0: success
    std::string fullPath;
  };
  // Codes follow the error table: 1 for missing, 6 for the read-only www root, 11 for a file found
  // where a folder was asked for or the reverse, and 12 for an existing name under exclusive. A
  // name may itself be an absolute path, and create builds missing parent folders.
  const Case cases[] = {
      {"getFile", doc_, "exists.txt", Json::object(), 0, doc_ + "/exists.txt"},
      {"getFile", doc_, doc_ + "/exists.txt", Json::object(), 0, doc_ + "/exists.txt"},
      {"getFile", doc_, "exists.txt", create, 0, doc_ + "/exists.txt"},
      {"getFile", doc_, "exists.txt", createExclusive, 12, ""},
      {"getFile", doc_, "missing.txt", Json::object(), 1, ""},
      {"getFile", doc_, "folder", Json::object(), 11, ""},
      {"getDirectory", doc_, "folder", Json::object(), 0, doc_ + "/folder/"},
      // Without options the lookup is for a file.
      {"getDirectory", doc_, "folder", Json(), 11, ""},
      {"getDirectory", doc_, "exists.txt", Json::object(), 11, ""},
      {"getFile", doc_, "a/b/new.txt", create, 0, doc_ + "/a/b/new.txt"},
      {"getDirectory", doc_, "x/y/z", create, 0, doc_ + "/x/y/z/"},
      {"getFile", www_, "new.txt", create, 6, ""},
      {"getDirectory", doc_, "", createExclusive, 12, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.name + " " + c.options.dump());
    auto answer = call(c.action, Json::array({c.base, c.name, c.options}));
    // An error answer has status 2 and carries its code in the message object.
    if (c.error) {
      EXPECT_EQ(answer.status(), 2) << answer.text;
      EXPECT_EQ(answer.message().value("code", 0L), c.error) << answer.text;
      continue;
    }
    ASSERT_EQ(answer.status(), 1) << answer.text;
    EXPECT_EQ(answer.message()["fullPath"], c.fullPath);
  }
  // isDirectory starts as true, so the check below shows that fileExists really sets it to false
  // for a file.
  bool isDirectory = true;
  EXPECT_TRUE(ns::FileManager::fileExists(fs::path(doc_) / "a/b/new.txt", &isDirectory));
  EXPECT_FALSE(isDirectory);
  // A file made by create is empty.
  EXPECT_EQ(read(fs::path(doc_) / "a/b/new.txt"), "");
  EXPECT_TRUE(ns::FileManager::fileExists(fs::path(doc_) / "x/y/z", &isDirectory));
  EXPECT_TRUE(isDirectory);
  // create without exclusive on an existing file left its text alone.
  EXPECT_EQ(read(fs::path(doc_) / "exists.txt"), "data");
  // The refused create under www_ left nothing behind.
  EXPECT_FALSE(fs::exists(fs::path(www_) / "new.txt"));
}

TEST_F(PGFileTreeTest, EntriesCarryTheirPageFormAndName) {
  write(fs::path(documents_) / "report.pdf", "%PDF");
  auto answer = call("getFile", Json::array({documents_, "report.pdf", Json::object()}));
  ASSERT_EQ(answer.status(), 1);
  // Exact equality, so a file entry carries only these five fields, with remoteURL in the page
  // form.
  EXPECT_EQ(answer.message(), (Json{{"isFile", true},
                                    {"isDirectory", false},
                                    {"fullPath", documents_ + "/report.pdf"},
                                    {"remoteURL", "_documents/report.pdf"},
                                    {"name", "report.pdf"}}));
}

TEST_F(PGFileTreeTest, GetParentWalksUpButNeverAboveARoot) {
  write(fs::path(doc_) / "a" / "b.txt", "x");
  struct Case {
    std::string path;
    long error;
    std::string fullPath;
  };
  // Only a trailing slash keeps a path at its own level: doc_/a/ answers itself while doc_/a
  // answers doc_/. A root written without the slash would step above the root and is refused with
  // 4, while doc_/ answers itself, so no case climbs above a root. A relative name is refused with
  // 4, and a missing file gives 1.
  const Case cases[] = {
      {doc_ + "/a/b.txt", 0, doc_ + "/a/"},
      // A directory entry's full path names the directory itself.
      {doc_ + "/a/", 0, doc_ + "/a/"},
      {doc_ + "/a", 0, doc_ + "/"},
      {doc_, 4, ""},
      // The root's full path, as requestFileSystem hands it out, names the root.
      {doc_ + "/", 0, doc_ + "/"},
      {www_, 4, ""},
      {downloads_, 4, ""},
      {doc_ + "/gone/x.txt", 1, ""},
      {"nothing", 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto answer = call("getParent", Json::array({c.path}));
    if (c.error) {
      // Errors here are checked by code alone, without the status.
      EXPECT_EQ(answer.message().value("code", 0L), c.error) << answer.text;
      continue;
    }
    ASSERT_EQ(answer.status(), 1) << answer.text;
    EXPECT_EQ(answer.message()["fullPath"], c.fullPath);
    // A parent is always answered as a directory entry.
    EXPECT_EQ(answer.message()["isDirectory"], true);
  }
}

TEST_F(PGFileTreeTest, ReadEntriesListsInTheFileSystemsOrder) {
  const fs::path folder = fs::path(doc_) / "list";
  for (const char* name : {"one.txt", "two.txt", "three.bin", "zz", "a"})
    write(folder / name, name);
  fs::create_directories(folder / "sub");
  auto answer = call("readEntries", Json::array({folder.string()}));
  ASSERT_EQ(answer.status(), 1) << answer.text;
  // The expected order comes from FileManager's listing and not from sorting, so the test holds
  // whatever order the file system uses.
  auto expected = ns::FileManager::contentsOfDirectory(folder);
  ASSERT_TRUE(expected);
  ASSERT_EQ(answer.message().size(), expected->size());
  for (std::size_t i = 0; i < expected->size(); ++i) {
    const Json entry = answer.message()[i];
    EXPECT_EQ(entry["name"], (*expected)[i]);
    // sub is the only folder made, and a folder's fullPath ends in a slash.
    const bool directory = (*expected)[i] == "sub";
    EXPECT_EQ(entry["isDirectory"], directory);
    EXPECT_EQ(entry["fullPath"], (folder / (*expected)[i]).string() + (directory ? "/" : ""));
  }

  fs::create_directories(fs::path(doc_) / "empty");
  // A folder path with a trailing slash is accepted.
  auto empty = call("readEntries", Json::array({doc_ + "/empty/"}));
  ASSERT_EQ(empty.status(), 1);
  EXPECT_EQ(empty.message(), Json::array());
  // A file where a folder is needed: the system's ENOTDIR.
  expectError(call("readEntries", Json::array({(folder / "one.txt").string()})), 11,
              "Type does not match: Not a directory");
  expectError(call("readEntries", Json::array({doc_ + "/none"})), 1, "File not found");
  expectError(call("readEntries", Json::array({"/etc"})), 4,
              "Not allowed to read: the path is outside the app's sandbox");
}

TEST_F(PGFileTreeTest, CopyToCopiesFilesAndFoldersButNeverOverAnything) {
  write(fs::path(doc_) / "src.txt", "source");
  write(fs::path(doc_) / "taken.txt", "keep me");
  write(fs::path(doc_) / "dir" / "inner" / "f.txt", "inner");
  write(fs::path(www_) / "page.html", "<html>");
  struct Case {
    std::string source;
    std::string folder;
    Json name;
    long error;
  };
  // Code 9 covers any target name that already exists, including the source onto itself and a
  // folder into its own subfolder. Code 1 covers a missing source, a missing target folder, or a
  // name that is no string. Code 6 covers www as the target, and code 4 a source outside the
  // roots; www is still a valid source.
  const Case cases[] = {
      {doc_ + "/src.txt", downloads_, "copy.txt", 0},
      {doc_ + "/dir", documents_, "dircopy", 0},
      {www_ + "/page.html", doc_, "page.html", 0},
      {doc_ + "/src.txt", doc_, "taken.txt", 9},
      {doc_ + "/src.txt", doc_, "src.txt", 9},
      {doc_ + "/dir", doc_ + "/dir/inner", "again", 9},
      {doc_ + "/dir", doc_, "taken.txt", 9},
      {doc_ + "/missing.txt", doc_, "x.txt", 1},
      {doc_ + "/src.txt", doc_ + "/nofolder", "x.txt", 1},
      {doc_ + "/src.txt", www_, "x.txt", 6},
      {doc_ + "/src.txt", doc_, 5, 1},
      {"/etc/hostname", doc_, "stolen", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.folder + " " + c.name.dump());
    auto answer = call("copyTo", Json::array({c.source, c.folder, c.name}));
    if (c.error) {
      EXPECT_EQ(answer.status(), 2) << answer.text;
      EXPECT_EQ(answer.message().value("code", 0L), c.error) << answer.text;
      continue;
    }
    ASSERT_EQ(answer.status(), 1) << answer.text;
    // The new entry takes the requested name.
    EXPECT_EQ(answer.message()["name"], c.name);
  }
  EXPECT_EQ(read(fs::path(downloads_) / "copy.txt"), "source");
  EXPECT_EQ(read(fs::path(documents_) / "dircopy" / "inner" / "f.txt"), "inner");
  EXPECT_EQ(read(fs::path(doc_) / "page.html"), "<html>");
  // The refused copies left both the occupied target and the source untouched.
  EXPECT_EQ(read(fs::path(doc_) / "taken.txt"), "keep me");
  EXPECT_EQ(read(fs::path(doc_) / "src.txt"), "source");
  EXPECT_FALSE(fs::exists(fs::path(doc_) / "dir" / "inner" / "again"));
  EXPECT_FALSE(fs::exists(fs::path(doc_) / "stolen"));
}

TEST_F(PGFileTreeTest, MoveToReplacesFilesAndEmptyFoldersOnly) {
  write(fs::path(doc_) / "a.txt", "new");
  write(fs::path(doc_) / "b.txt", "old");
  write(fs::path(doc_) / "full" / "x.txt", "x");
  write(fs::path(doc_) / "moving" / "m.txt", "m");
  fs::create_directories(fs::path(doc_) / "emptydir");
  write(fs::path(www_) / "w.txt", "w");

  // Moving onto an existing file replaces it, and the source name is gone.
  auto replaced = call("moveTo", Json::array({doc_ + "/a.txt", doc_, "b.txt"}));
  ASSERT_EQ(replaced.status(), 1) << replaced.text;
  EXPECT_EQ(replaced.message()["fullPath"], doc_ + "/b.txt");
  EXPECT_EQ(read(fs::path(doc_) / "b.txt"), "new");
  EXPECT_FALSE(fs::exists(fs::path(doc_) / "a.txt"));

  // A folder cannot replace a folder that has content: code 9, and x.txt is still there.
  expectError(call("moveTo", Json::array({doc_ + "/moving", doc_, "full"})), 9, "Invalid edit");
  EXPECT_EQ(read(fs::path(doc_) / "full" / "x.txt"), "x");

  // A folder may replace an empty folder; the moved content then sits under the target's name.
  auto intoEmpty = call("moveTo", Json::array({doc_ + "/moving", doc_, "emptydir"}));
  ASSERT_EQ(intoEmpty.status(), 1) << intoEmpty.text;
  EXPECT_EQ(intoEmpty.message()["isDirectory"], true);
  EXPECT_EQ(read(fs::path(doc_) / "emptydir" / "m.txt"), "m");
  EXPECT_FALSE(fs::exists(fs::path(doc_) / "moving"));

  // A folder cannot go below itself; a file cannot take a folder's place.
  expectError(call("moveTo", Json::array({doc_ + "/emptydir", doc_ + "/emptydir", "sub"})), 9,
              "Invalid edit");
  // A file cannot take the place of a folder.
  expectError(call("moveTo", Json::array({doc_ + "/b.txt", doc_, "full"})), 9, "Invalid edit");
  EXPECT_EQ(read(fs::path(doc_) / "b.txt"), "new");

  // Moving takes the source away: never from the web resources.
  expectError(call("moveTo", Json::array({www_ + "/w.txt", doc_, "w.txt"})), 6,
              "No modification allowed");
  EXPECT_EQ(read(fs::path(www_) / "w.txt"), "w");
  // Moving b.txt onto itself is refused with code 9, so b.txt is still there for the move that
  // follows.
  expectError(call("moveTo", Json::array({doc_ + "/b.txt", doc_, "b.txt"})), 9, "Invalid edit");

  // Moving between roots works, and remoteURL takes the new root's page prefix.
  auto across = call("moveTo", Json::array({doc_ + "/b.txt", downloads_, "moved.txt"}));
  ASSERT_EQ(across.status(), 1) << across.text;
  EXPECT_EQ(read(fs::path(downloads_) / "moved.txt"), "new");
  EXPECT_EQ(across.message()["remoteURL"], "_downloads/moved.txt");
}

TEST_F(PGFileTreeTest, RemoveDeletesFilesAndEmptyFoldersOnly) {
  write(fs::path(doc_) / "f.txt", "x");
  write(fs::path(doc_) / "full" / "x.txt", "x");
  fs::create_directories(fs::path(doc_) / "empty");

  auto removed = call("remove", Json::array({doc_ + "/f.txt"}));
  EXPECT_EQ(removed.status(), 1);
  // A successful remove answers with no message field at all.
  EXPECT_FALSE(removed.result.contains("message")) << removed.text;
  EXPECT_FALSE(fs::exists(fs::path(doc_) / "f.txt"));
  EXPECT_EQ(call("remove", Json::array({doc_ + "/empty"})).status(), 1);
  EXPECT_FALSE(fs::exists(fs::path(doc_) / "empty"));

  expectError(call("remove", Json::array({doc_ + "/full"})), 13, "Directory is not empty");
  // Removing the same file a second time gives code 1.
  expectError(call("remove", Json::array({doc_ + "/f.txt"})), 1, "File not found");
  // A root cannot be removed with remove.
  expectError(call("remove", Json::array({doc_})), 6, "No modification allowed");
  expectError(call("remove", Json::array({www_ + "/index.html"})), 6, "No modification allowed");
  EXPECT_TRUE(fs::exists(fs::path(doc_) / "full" / "x.txt"));
}

TEST_F(PGFileTreeTest, RemoveRecursivelyEmptiesRootsInPlaceAndDeletesFolders) {
  write(fs::path(doc_) / "a" / "b" / "c.txt", "x");
  write(fs::path(doc_) / "top.txt", "x");
  write(fs::path(downloads_) / "d" / "e.txt", "x");

  auto sub = call("removeRecursively", Json::array({downloads_ + "/d"}));
  EXPECT_EQ(sub.status(), 1) << sub.text;
  EXPECT_FALSE(fs::exists(fs::path(downloads_) / "d"));

  // Removing a root recursively empties it, but the root folder stays.
  auto root = call("removeRecursively", Json::array({doc_ + "/"}));
  EXPECT_EQ(root.status(), 1) << root.text;
  EXPECT_TRUE(fs::is_directory(doc_));
  EXPECT_TRUE(fs::is_empty(doc_));

  // The file system tells case apart: this names no root, and is outside every root.
  write(fs::path(documents_) / "kept.txt", "x");
  // An upper-case copy of documents_. The file system tells case apart, so this path matches no
  // root.
  std::string upper = documents_;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  expectError(call("removeRecursively", Json::array({upper})), 6,
              "No modification allowed: the path is outside the app's sandbox");
  EXPECT_TRUE(fs::exists(fs::path(documents_) / "kept.txt"));

  // The www root cannot be emptied.
  expectError(call("removeRecursively", Json::array({www_})), 6, "No modification allowed");
  EXPECT_TRUE(fs::exists(www_));
  expectError(call("removeRecursively", Json::array({doc_ + "/gone"})), 1, "File not found");
}

TEST_F(PGFileTreeTest, MetadataCountsFoldersAndFilesAndDatesTheItem) {
  const fs::path folder = fs::path(doc_) / "m";
  write(folder / "a.txt", std::string(100, 'a'));
  write(folder / "sub" / "b.txt", std::string(50, 'b'));
  write(folder / "sub" / "deep" / "c.txt", std::string(7, 'c'));
  auto attributes = ns::FileManager::attributesOfItem(folder);
  ASSERT_TRUE(attributes);

  // The deep count runs through every level: 100 + 50 + 7 = 157 bytes, two folders (sub and deep)
  // and three files. lastModifiedDate is the folder's own date in milliseconds.
  auto deep = call("getMetadata", Json::array({folder.string(), true}));
  ASSERT_EQ(deep.status(), 1) << deep.text;
  EXPECT_EQ(deep.message()["size"], 157);
  EXPECT_EQ(deep.message()["directoryCount"], 2);
  EXPECT_EQ(deep.message()["fileCount"], 3);
  EXPECT_DOUBLE_EQ(deep.message()["lastModifiedDate"].get<double>(),
                   attributes->modificationDate.millisecondsSince1970());

  // Without the flag only direct children count: a.txt's 100 bytes, the one folder sub, and the
  // one file a.txt.
  auto shallow = call("getMetadata", Json::array({folder.string()}));
  ASSERT_EQ(shallow.status(), 1);
  EXPECT_EQ(shallow.message()["size"], 100);
  EXPECT_EQ(shallow.message()["directoryCount"], 1);
  EXPECT_EQ(shallow.message()["fileCount"], 1);

  expectError(call("getMetadata", Json::array({doc_ + "/none"})), 1, "File not found");

  auto file = call("getFileMetadata", Json::array({(folder / "a.txt").string()}));
  ASSERT_EQ(file.status(), 1) << file.text;
  EXPECT_EQ(file.message()["size"], 100);
  EXPECT_EQ(file.message()["fullPath"], (folder / "a.txt").string());
  EXPECT_EQ(file.message()["type"], "text/plain");
  EXPECT_EQ(file.message()["name"], "a.txt");
  // The value is in milliseconds; seconds since 1970 would fall far below 1e12.
  EXPECT_GT(file.message()["lastModifiedDate"].get<double>(), 1e12);
  write(folder / "raw.unknownext", "r");
  // An extension with no known type gives an empty type string.
  EXPECT_EQ(call("getFileMetadata", Json::array({(folder / "raw.unknownext").string()}))
                .message()["type"],
            "");
  // getFileMetadata on a folder answers as if nothing were there.
  expectError(call("getFileMetadata", Json::array({folder.string()})), 1, "File not found");
  expectError(call("getFileMetadata", Json::array({doc_ + "/none.txt"})), 1, "File not found");

  // Without a path nothing is answered.
  const std::string cb = nextCallback();
  // The arguments are the callback id followed by an empty array, so no path is given and no
  // answer must arrive.
  harness_->exec("File", "getFileMetadata", Json::array({cb, Json::array()}));
  harness_->drain();
  EXPECT_TRUE(harness_->answers(cb).empty());
}

TEST_F(PGFileTreeTest, CallsWithoutArgumentsAnswerNothing) {
  for (const char* action : {"requestFileSystem", "getFile", "remove", "readAsText", "write",
                             "getFileInfo", "getImageInfo", "getMetadata"}) {
    SCOPED_TRACE(action);
    // exec itself succeeds even though the action gets no arguments.
    auto result = harness_->exec("File", action, Json::array());
    EXPECT_TRUE(result.ok());
  }
  // The predicate never holds, so the harness pumps for the full second; any late answer would
  // arrive in that time.
  harness_->pumpUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_TRUE(harness_->answers().empty());
}

TEST_F(PGFileTreeTest, EveryErrorCodeHasItsText) {
  const char* texts[] = {"File not found",        "Not authorized",      "Cancel",
                         "Not allowed to read",   "Coding error",        "No modification allowed",
                         "Invalid state",         "Grammatical errors",  "Invalid edit",
                         "Execution error",       "Type does not match", "Path exists",
                         "Directory is not empty"};
  // Code n maps to texts[n - 1], so code 1 gives "File not found".
  for (long code = 1; code <= 13; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(file_->errorMsgWithCode(code), texts[code - 1]);
  }
  // Zero, negative and too-large codes all give the same fallback text.
  for (long code : {0L, 14L, -1L, 100L}) EXPECT_EQ(file_->errorMsgWithCode(code), "Unknown Error");
}

TEST_F(PGFileTreeTest, RootsAreReadAgainWhenTheAppUpgrades) {
  const std::string before = file_->publicDownloads();
  // The roots are read again on upgrade and come back unchanged.
  file_->onAppUpgradesNoClose();
  EXPECT_EQ(file_->publicDownloads(), before);
  EXPECT_EQ(file_->privateDocuments(), doc_);
  // Types outside the known roots get the fallback name exactly as it is spelled.
  EXPECT_EQ(PGFile::fileSystemName(0), "Unkown File System");
  EXPECT_EQ(PGFile::fileSystemName(9), "Unkown File System");
}

}  // namespace
