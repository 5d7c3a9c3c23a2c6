/*
 * Tests the sandbox path policy. Page paths ("_www", "_doc", "_documents", "_downloads", file
 * URLs, paths relative to a page) map to system paths and back, and roots get read and write
 * rules. Containment checks follow links and ".." where the kernel would, and texts holding a NUL
 * are refused. New files get free names. Places are opened beneath root descriptors. Roots come
 * from the default app in the test sandbox. Several tests make links inside "_doc" that lead to
 * folders outside, then remove them.
 */
#include "runtime/core/PTPathUtil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "runtime/core/CoreAppInfo.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

// Without an engine the paths are those of the default app in the test's sandbox.
struct Roots {
  // Members are evaluated when a Roots is built at the start of each test.
  std::string www = omvi::core::CoreAppInfo::defaultAppInfo()->wwwPath();
  std::string doc = omvi::core::CoreAppInfo::defaultAppInfo()->documentPath();
  std::string documents = PTPathUtil::runtimeDocumentPath();
  std::string downloads = PTPathUtil::runtimeDownloadPath();
};

// Whether a page may name `text` as an absolute path of the sandbox: its walk is not refused (a
// missing folder on the way is the system's answer, not a refusal).
bool inSandbox(const std::string& text) {
  // Only an error from the place domain counts as a refusal. Success, or an error such as a
  // missing folder, means the text stays inside.
  const auto place = PTPathUtil::pagePlace(text, PTPathUtil::Access::kSandbox, nullptr);
  return place || place.error().domain != ns::kPlaceErrorDomain;
}

// Whether the walk of `text` is refused as leading out of the sandbox.
bool saysOutside(const std::string& text) {
  const auto place = PTPathUtil::pagePlace(text, PTPathUtil::Access::kSandbox, nullptr);
  // Narrower than inSandbox: true only for the outside-sandbox refusal, not for other place errors
  // such as not allowed.
  return !place && ns::isOutsideSandbox(place.error());
}

// Where the walk of `text` ends, as its absolute path; nothing when it fails.
std::optional<std::string> placeText(const std::string& text, PTPathUtil::Access access,
                                     ns::LastLink last = ns::LastLink::kFollow) {
  // The resolved place's absolute path. For example, "_doc/alias" followed gives roots.doc +
  // "/in".
  const auto place = PTPathUtil::pagePlace(text, access, nullptr, last);
  if (!place) return std::nullopt;
  return place->displayPath();
}

// Makes the parent folders, then a one-byte file.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// "." and ".." are resolved within the path, a trailing slash is kept, and "_doc" with or without
// a slash gives the root with a slash.
TEST(PTPathUtilTest, AppRelativePathsMapIntoTheirRoots) {
  Roots roots;
  struct Case {
    const char* path;
    std::string expected;
  };
  const Case cases[] = {
      {"_www/index.html", roots.www + "/index.html"},
      {"_doc/a/b.txt", roots.doc + "/a/b.txt"},
      {"_doc/a/./c/../b.txt", roots.doc + "/a/b.txt"},
      {"_doc/gallery_temp/", roots.doc + "/gallery_temp/"},
      {"_doc", roots.doc + "/"},
      {"_doc/", roots.doc + "/"},
      {"_documents/x", roots.documents + "/x"},
      {"_downloads/y.zip", roots.downloads + "/y.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto mapped = PTPathUtil::h5Path2SysPath(c.path, "", nullptr);
    ASSERT_TRUE(mapped.has_value());
    EXPECT_EQ(*mapped, c.expected);
  }
}

TEST(PTPathUtilTest, RefusesPathsThatLeaveTheSandbox) {
  Roots roots;
  // The process id keeps the folder apart from other runs.
  const fs::path outside =
      fs::temp_directory_path() / ("omvi-outside-target-" + std::to_string(::getpid()));
  fs::create_directories(outside);
  fs::create_directories(roots.doc);
  std::error_code ec;
  // A leftover link from an earlier run is removed first, so creating the link does not fail.
  fs::remove(fs::path(roots.doc) / "link", ec);
  fs::create_directory_symlink(outside, fs::path(roots.doc) / "link");

  // Each text must fail both mapping and the write check: climbs above a root, absolute paths
  // outside, a link under "_doc" that leads out, and a remote URL.
  const char* refused[] = {
      "_doc/../../x", "_doc/../doc2/x",           "_www/../../../etc/passwd",
      "/etc/passwd",  "file:///etc/passwd",       "_doc/link/secret.txt",
      "_doc/link/",   "http://example.com/a.png",
  };
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(PTPathUtil::h5Path2SysPath(path, "", nullptr).has_value());
    EXPECT_FALSE(PTPathUtil::allowsWritePath(path, nullptr));
  }
  // The same link given as an absolute path is refused for writing too.
  EXPECT_FALSE(PTPathUtil::allowsWritePath((fs::path(roots.doc) / "link" / "x").string(), nullptr));
  fs::remove(fs::path(roots.doc) / "link", ec);
  fs::remove_all(outside, ec);
}

// A root's name followed by more characters, as in ".../doc2" or ".../documents-old", must not
// count as inside that root.
TEST(PTPathUtilTest, WriteChecksCompareWholeComponents) {
  Roots roots;
  // A sibling whose name begins with a root's name is not inside the root.
  const std::string sibling = roots.doc + "2/file.txt";
  const std::string documentsSibling = roots.documents + "-old/file.txt";
  EXPECT_FALSE(PTPathUtil::allowsWritePath(sibling, nullptr));
  EXPECT_FALSE(PTPathUtil::allowsWritePath(documentsSibling, nullptr));
  EXPECT_FALSE(PTPathUtil::sysPath2H5path(sibling, nullptr).has_value());
  // "_document/" is not "_doc/".
  EXPECT_FALSE(PTPathUtil::h5Path2SysPath("_docs/x", "", nullptr).has_value());
}

// Writes are allowed only below "_doc", "_documents" and "_downloads", never at a root itself or
// in "_www". The sandbox's Library folder is inside the sandbox but in no writable root.
TEST(PTPathUtilTest, WritesAreAllowedStrictlyInsideTheWritableRoots) {
  Roots roots;
  struct Case {
    std::string path;
    bool allowed;
  };
  const Case cases[] = {
      {roots.doc + "/a.txt", true},
      {roots.doc + "/deep/er/a.txt", true},
      {roots.documents + "/a", true},
      {roots.downloads + "/a", true},
      {"_doc/a.txt", true},
      {roots.doc, false},
      {roots.doc + "/", false},
      {roots.www + "/a.txt", false},
      {"_www/a.txt", false},
      {roots.doc + "/../doc/a.txt", true},
      {roots.doc + "/../www/a.txt", false},
      {"relative/a.txt", false},
      {(fs::path(omvi::testing::sandbox()) / "Library" / "x").string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PTPathUtil::allowsWritePath(c.path, nullptr), c.allowed);
  }
}

// The one sandbox policy every plug-in calls: which root holds a path, and the read, write and
// sandbox rules, over the edge cases of containment.
TEST(PTPathUtilTest, SandboxPolicyTable) {
  // "inner-link" leads to a folder in "_doc"; "outer-link" leads to sandbox/outside, which is
  // inside the sandbox but in no root.
  Roots roots;
  fs::create_directories(roots.doc + "/in");
  const fs::path outside = omvi::testing::sandbox() / "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(roots.doc + "/in", roots.doc + "/inner-link");
  fs::create_directory_symlink(outside, roots.doc + "/outer-link");
  constexpr auto kNone = PTPathUtil::kNoRoot;
  constexpr auto kWWW = PTPathUtil::kPrivateWWW;
  constexpr auto kDoc = PTPathUtil::kPrivateDocuments;
  struct Case {
    std::string path;
    PTPathUtil::RootType root;
    bool write;
    bool sandbox;
  };
  const std::string home = omvi::testing::sandbox().string();
  // Reads are allowed exactly when a root holds the path. Trace: "outer-link/../a.txt" takes ".."
  // from sandbox/outside, ending at sandbox/a.txt, so no root, but inside the sandbox. "//a.txt/"
  // still lands in "_doc".
  const Case cases[] = {
      {roots.doc + "/a.txt", kDoc, true, true},
      {roots.doc + "/in/../a.txt", kDoc, true, true},
      {roots.doc + "/../www/a.txt", kWWW, false, true},
      {roots.doc + "/../../../../etc/passwd", kNone, false, false},
      {roots.doc + "/inner-link/a.txt", kDoc, true, true},
      {roots.doc + "/outer-link/a.txt", kNone, false, true},
      {roots.doc + "2/a.txt", kNone, false, true},
      {roots.www + "-old", kNone, false, true},
      {roots.doc, kDoc, false, true},
      {roots.doc + "/", kDoc, false, true},
      {roots.doc + "//a.txt/", kDoc, true, true},
      {roots.www + "/index.html", kWWW, false, true},
      {roots.documents + "/a", PTPathUtil::kPublicDocuments, true, true},
      {roots.downloads + "/a", PTPathUtil::kPublicDownloads, true, true},
      {roots.doc + "/outer-link/../a.txt", kNone, false, true},
      {home, kNone, false, true},
      {home + "/../x", kNone, false, false},
      {"/etc/passwd", kNone, false, false},
      {"relative/a.txt", kNone, false, false},
  };
  // Every rule is checked for each path, so they cannot drift apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PTPathUtil::rootTypeOfPath(c.path, nullptr), c.root);
    EXPECT_EQ(PTPathUtil::allowsReadPath(c.path, nullptr), c.root != kNone);
    EXPECT_EQ(PTPathUtil::allowsWritePath(c.path, nullptr), c.write);
    EXPECT_EQ(inSandbox(c.path), c.sandbox);
  }
  // kNoRoot has no path and gives the empty string.
  EXPECT_EQ(PTPathUtil::rootPath(kDoc, nullptr), roots.doc);
  EXPECT_EQ(PTPathUtil::rootPath(kNone, nullptr), "");
}

// A link and a ".." after it are checked where the kernel takes them, the answer is the path the
// file call is given, and a folder outside answers alike whether it exists or not.
TEST(PTPathUtilTest, LinksAndTheDotsAfterThemAreCheckedWhereTheyLead) {
  // "outside" is a sibling of the sandbox. Links from "_doc": "deep" leads there, "up" to the
  // sandbox home, "alias" to "_doc/in", and "canary-link.txt" to a file outside.
  Roots roots;
  const fs::path home = omvi::testing::sandbox();
  const fs::path outside = home.string() + "-outside";
  fs::remove_all(outside);
  fs::create_directories(outside / "inner");
  fs::create_directories(outside / "folder");
  std::ofstream(outside / "canary.txt") << "canary";
  fs::create_directories(roots.doc + "/in");
  fs::create_directory_symlink(outside / "inner", roots.doc + "/deep");
  fs::create_directory_symlink(home, roots.doc + "/up");
  fs::create_directory_symlink(roots.doc + "/in", roots.doc + "/alias");
  fs::create_symlink(outside / "canary.txt", roots.doc + "/canary-link.txt");
  const std::string docInHome = fs::path(roots.doc).lexically_relative(home).string();
  // The path climbs lexically back into "_doc/a.txt", but its walk starts outside the sandbox. It
  // must be refused whether the first folder exists ("folder") or not ("nofolder").
  const std::string climb =
      outside.string() + "/X/../../" + home.filename().string() + "/" + docInHome + "/a.txt";
  std::string climbMissing = climb;
  climbMissing.replace(climbMissing.find("/X/"), 3, "/nofolder/");
  std::string climbExisting = climb;
  climbExisting.replace(climbExisting.find("/X/"), 3, "/folder/");
  struct Case {
    std::string path;
    std::optional<std::string> read;  // the path a read is given
    bool write;
    bool sandbox;
    bool saysOutside;
  };
  // The read column is the path a read is given, after links. "alias/../a.txt" takes ".." from
  // "_doc/in" and lands on "_doc/a.txt"; "deep/../canary.txt" lands outside.
  const Case cases[] = {
      {roots.doc + "/deep/../canary.txt", std::nullopt, false, false, true},
      {roots.doc + "/up/../" + outside.filename().string() + "/canary.txt", std::nullopt, false,
       false, true},
      {roots.doc + "/up/" + docInHome + "/a.txt", roots.doc + "/a.txt", true, true, false},
      {roots.doc + "/alias/../a.txt", roots.doc + "/a.txt", true, true, false},
      {roots.doc + "/alias/a.txt", roots.doc + "/in/a.txt", true, true, false},
      {climbExisting, std::nullopt, false, false, true},
      {climbMissing, std::nullopt, false, false, true},
      {roots.doc + "/canary-link.txt", std::nullopt, false, false, true},
      {roots.doc + "/a.txt", roots.doc + "/a.txt", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(placeText(c.path, PTPathUtil::Access::kRead), c.read);
    EXPECT_EQ(PTPathUtil::allowsReadPath(c.path, nullptr), c.read.has_value());
    EXPECT_EQ(PTPathUtil::allowsWritePath(c.path, nullptr), c.write);
    EXPECT_EQ(inSandbox(c.path), c.sandbox);
    // Mapping succeeds exactly when the walk stays inside the sandbox.
    EXPECT_EQ(PTPathUtil::h5Path2SysPath(c.path, "", nullptr).has_value(), c.sandbox);
    EXPECT_EQ(saysOutside(c.path), c.saysOutside);
  }
  // The "_doc" form of a path leading out is refused as well, and a link inside resolves to its
  // target.
  EXPECT_FALSE(PTPathUtil::h5Path2SysPath("_doc/deep/../canary.txt", "", nullptr).has_value());
  EXPECT_EQ(PTPathUtil::h5Path2SysPath("_doc/alias/x.txt", "", nullptr), roots.doc + "/in/x.txt");
  // The item itself, for removing and moving: a link keeps its name, when it leads inside.
  EXPECT_EQ(placeText(roots.doc + "/alias", PTPathUtil::Access::kWrite, ns::LastLink::kKeep),
            roots.doc + "/alias");
  // Followed, the last link gives its target; kept, it gives the link's own path.
  EXPECT_EQ(placeText(roots.doc + "/alias", PTPathUtil::Access::kWrite), roots.doc + "/in");
  // Kept, a link that leads outside is still refused, though the link itself sits in "_doc".
  EXPECT_FALSE(
      placeText(roots.doc + "/canary-link.txt", PTPathUtil::Access::kWrite, ns::LastLink::kKeep));
  EXPECT_EQ(PTPathUtil::outsideSandboxMessage("No modification allowed"),
            "No modification allowed: the path is outside the app's sandbox");
  fs::remove_all(outside);
}

// Absolute paths inside the sandbox pass through unchanged, also when given as a file URL; "/tmp"
// and a climb above the sandbox are refused.
TEST(PTPathUtilTest, AbsolutePathsAreAcceptedInsideTheSandboxOnly) {
  const std::string inside = (omvi::testing::sandbox() / "Library" / "a.txt").string();
  EXPECT_EQ(PTPathUtil::h5Path2SysPath(inside, "", nullptr), inside);
  EXPECT_EQ(PTPathUtil::h5Path2SysPath("file://" + inside, "", nullptr), inside);
  EXPECT_FALSE(PTPathUtil::h5Path2SysPath("/tmp", "", nullptr).has_value());
  EXPECT_FALSE(
      PTPathUtil::h5Path2SysPath((omvi::testing::sandbox() / ".." / "x").string(), "", nullptr)
          .has_value());
}

TEST(PTPathUtilTest, RelativePathsResolveAgainstThePagesFolder) {
  Roots roots;
  // The base is a page's file URL, and relative paths resolve against that page's folder.
  const std::string base = "file://" + roots.www + "/pages/index.html";
  EXPECT_EQ(PTPathUtil::h5Path2SysPath("img/a.png", base, nullptr), roots.www + "/pages/img/a.png");
  EXPECT_EQ(PTPathUtil::h5Path2SysPath("../a.png", base, nullptr), roots.www + "/a.png");
  // Two levels up from "www/pages" and into "doc/x" lands in the doc root, since the test expects
  // both roots to share one parent.
  EXPECT_EQ(PTPathUtil::h5Path2SysPath("../../doc/x", base, nullptr), roots.doc + "/x");
  EXPECT_FALSE(
      PTPathUtil::h5Path2SysPath("../../../../../../../../etc/passwd", base, nullptr).has_value());
  // With a base that is not a file URL, relative paths are refused.
  EXPECT_FALSE(PTPathUtil::h5Path2SysPath("img/a.png", "http://example.com/index.html", nullptr)
                   .has_value());
  // With no base, a relative path resolves against the www root.
  EXPECT_EQ(PTPathUtil::absolutePath("a/b.js", nullptr), roots.www + "/a/b.js");
}

// The root itself maps back to "_doc/" with its slash, and file URLs are accepted.
TEST(PTPathUtilTest, SystemPathsMapBackToAppRelativePaths) {
  Roots roots;
  EXPECT_EQ(PTPathUtil::sysPath2H5path(roots.doc + "/a/b.txt", nullptr), "_doc/a/b.txt");
  EXPECT_EQ(PTPathUtil::sysPath2H5path(roots.doc, nullptr), "_doc/");
  EXPECT_EQ(PTPathUtil::sysPath2H5path(roots.www + "/x/", nullptr), "_www/x/");
  EXPECT_EQ(PTPathUtil::relativePath(roots.downloads + "/f.zip", nullptr), "_downloads/f.zip");
  EXPECT_EQ(PTPathUtil::relativePath("file://" + roots.documents + "/f", nullptr), "_documents/f");
  EXPECT_FALSE(PTPathUtil::relativePath("/etc/passwd", nullptr).has_value());
}

TEST(PTPathUtilTest, NewFileNamesNeverReplaceExistingFiles) {
  Roots roots;
  // A folder, a prefix and an extension give a generated name, such as "photo_...jpg", inside that
  // folder.
  auto first = PTPathUtil::absolutePath("_doc/out/", "photo_", "jpg", nullptr);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(fs::path(*first).parent_path(), fs::path(roots.doc) / "out");
  EXPECT_TRUE(fs::path(*first).filename().string().starts_with("photo_"));
  EXPECT_EQ(fs::path(*first).extension(), ".jpg");
  touch(*first);
  // The clock has not moved: the same token, made unique.
  auto second = PTPathUtil::absolutePath("_doc/out/", "photo_", "jpg", nullptr);
  // Made at the same instant, the second name must still differ from the file the first now names.
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);

  touch(roots.doc + "/named.txt");
  // An existing name gets "(1)" before its extension; with the extra true argument the existing
  // name comes back unchanged.
  EXPECT_EQ(PTPathUtil::absolutePath("_doc/named.txt", "", "", nullptr),
            roots.doc + "/named(1).txt");
  EXPECT_EQ(PTPathUtil::absolutePath("_doc/named.txt", "", "", true, nullptr),
            roots.doc + "/named.txt");
  // A suggested file name wins over the prefix and extension.
  EXPECT_EQ(
      PTPathUtil::absolutePath("_doc/", std::string("given.jpg"), "photo_", "png", true, nullptr),
      roots.doc + "/given.jpg");
  // A folder that climbs out of the sandbox gives nothing.
  EXPECT_FALSE(PTPathUtil::absolutePath("_doc/../../x", "p", "s", nullptr).has_value());
  // A suggested name never climbs out of the folder.
  EXPECT_EQ(PTPathUtil::absolutePath("_doc/", std::string("../../evil.txt"), "", "", true, nullptr),
            roots.doc + "/evil.txt");
}

// A NUL ends the C string every file call receives: a text holding one (or "%00" in a file URL)
// would name one place to the check and another to the call, so no function takes it.
TEST(PTPathUtilTest, TextsANulWouldCutShortAreRefusedEverywhere) {
  Roots roots;
  fs::create_directories(roots.doc);
  // A one-character string holding the NUL byte.
  const std::string nul(1, '\0');
  // Cut at the NUL this names the outside file; read whole it climbs back into "_doc/".
  const std::string climbing = "/etc/passwd" + nul + "/../../.." + roots.doc + "/x.txt";
  // isPathText refuses any NUL, but accepts spaces and non-ASCII characters.
  EXPECT_FALSE(PTPathUtil::isPathText(climbing));
  EXPECT_FALSE(PTPathUtil::isPathText("_doc/" + nul + "x"));
  EXPECT_TRUE(PTPathUtil::isPathText("_doc/a b/ünï.txt"));
  // Only a string holding a NUL is refused; a number is not a path text, so it is not refused
  // here.
  EXPECT_TRUE(PTPathUtil::refusesPathValue(Json("_doc/" + nul)));
  EXPECT_FALSE(PTPathUtil::refusesPathValue(Json(5)));
  EXPECT_FALSE(PTPathUtil::refusesPathValue(Json("_doc/x")));
  // Covers a raw NUL, the same inside a file URL, "%00" in a file URL, and a NUL at the end.
  for (const std::string& text :
       {climbing, "_doc/" + nul + "x", "file://" + climbing,
        "file:///etc/passwd%00/../../.." + roots.doc + "/x.txt", roots.doc + "/" + nul}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(PTPathUtil::h5Path2SysPath(text, roots.doc + "/", nullptr).has_value());
    EXPECT_FALSE(PTPathUtil::absolutePath(text, nullptr).has_value());
    EXPECT_FALSE(PTPathUtil::absolutePath(text, "Recorder_", "wav", nullptr).has_value());
    EXPECT_FALSE(PTPathUtil::allowsWritePath(text, nullptr));
    EXPECT_FALSE(PTPathUtil::allowsReadPath(text, nullptr));
    EXPECT_FALSE(inSandbox(text));
    EXPECT_FALSE(PTPathUtil::sysPath2H5path(text, nullptr).has_value());
  }
  // The call must create nothing, not even the part before the NUL.
  EXPECT_FALSE(PTPathUtil::ensureDirExist(roots.doc + "/made" + nul + "/x"));
  EXPECT_FALSE(fs::exists(roots.doc + "/made"));
  EXPECT_FALSE(
      PTPathUtil::absolutePath("_doc/", std::string("a" + nul + "b"), "p", "s", true, nullptr));
  // A prefix holding a NUL gives no name.
  EXPECT_FALSE(PTPathUtil::uniqueFileNameWithPrefix("a" + nul, "wav", roots.doc, true));
}

// The search for a free name gives up: a folder the page filled answers nothing, at once.
TEST(PTPathUtilTest, TheFreeNameSearchEndsAfterABoundedNumberOfNames) {
  // Makes "a.txt" and "a(1).txt" up to one below the bound, so every candidate is taken and the
  // search must give nothing.
  Roots roots;
  const fs::path folder = fs::path(roots.doc) / "full";
  fs::create_directories(folder);
  touch(folder / "a.txt");
  for (int n = 1; n < PTPathUtil::kMostFreeNameCandidates; ++n) {
    const std::string name = (folder / ("a(" + std::to_string(n) + ").txt")).string();
    ::close(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  EXPECT_FALSE(PTPathUtil::absolutePath("_doc/full/a.txt", "", "", nullptr).has_value());
  // One free name more is found.
  fs::remove(folder / "a(9999).txt");
  // With "a(9999).txt" removed, the search passes only if that name lies within its bound.
  EXPECT_EQ(PTPathUtil::absolutePath("_doc/full/a.txt", "", "", nullptr),
            (folder / "a(9999).txt").string());
}

TEST(PTPathUtilTest, SuggestedFolderIsUsedWithoutAPath) {
  Roots roots;
  // With no path, the suggested folder and name are used.
  auto path = PTPathUtil::absolutePath(std::nullopt, roots.downloads, std::string("a.pdf"),
                                       std::string("dowload"), std::string("unknow"));
  EXPECT_EQ(path, roots.downloads + "/a.pdf");
  // A suggested folder outside the sandbox gives nothing.
  EXPECT_FALSE(PTPathUtil::absolutePath(std::nullopt, std::string("/etc"), std::string("a"),
                                        std::nullopt, std::nullopt)
                   .has_value());
}

TEST(PTPathUtilTest, UniquePathsDoNotExistYet) {
  const std::string folder = PTPathUtil::runtimeTmpPath();
  std::string a = PTPathUtil::uniquePathInPath(folder);
  touch(a);
  // After the first path is made into a file, the next must differ, not exist yet, and sit in the
  // same folder.
  std::string b = PTPathUtil::uniquePathInPath(folder);
  EXPECT_NE(a, b);
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(fs::path(b).parent_path(), fs::path(folder));
}

TEST(PTPathUtilTest, SmallHelpers) {
  // The query and fragment go before the last slash is looked for, so "?x=/y" does not count. A
  // folder URL stays as it is, and a text without a slash gives "".
  EXPECT_EQ(PTPathUtil::getUpOneLevelUrl("file:///a/b/c.html?x=/y#z"), "file:///a/b/");
  EXPECT_EQ(PTPathUtil::getUpOneLevelUrl("http://h/x/"), "http://h/x/");
  EXPECT_EQ(PTPathUtil::getUpOneLevelUrl("plain"), "");
  // Scale 2 adds "@2x" before the extension; scale 1 leaves the path unchanged.
  EXPECT_EQ(PTPathUtil::getRetainPath("/a/b.png", 2), "/a/b@2x.png");
  EXPECT_EQ(PTPathUtil::getRetainPath("/a/b.png", 1), "/a/b.png");
  // Double slashes, "." and ".." are removed, and so is a trailing slash, except for "/" alone.
  EXPECT_EQ(PTPathUtil::standardizingPath("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(PTPathUtil::standardizingPath("/"), "/");
  EXPECT_TRUE(PTPathUtil::ensureDirExist((omvi::testing::sandbox() / "n" / "m").string()));
  EXPECT_TRUE(fs::is_directory(omvi::testing::sandbox() / "n" / "m"));
  // Each runtime root exists as a folder inside the sandbox.
  for (const std::string& root :
       {PTPathUtil::runtimeDocumentPath(), PTPathUtil::runtimeDownloadPath(),
        PTPathUtil::runtimeTmpPath()}) {
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::path(root).string().starts_with(omvi::testing::sandbox().string()));
  }
}

}  // namespace

namespace {

// Reads through the place's descriptor. On a failed open it returns the error's description in
// angle brackets, so a comparison shows why.
std::string contentsOf(const ns::RootedPlace& place) {
  auto fd = ns::openPlace(place, O_RDONLY);
  if (!fd) return "<" + fd.error().localizedDescription() + ">";
  std::string out;
  char buffer[64];
  ssize_t n = 0;
  while ((n = ::read(fd->get(), buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  return out;
}

// The front every feature reaches files by: page texts become places reached from the roots'
// descriptors, links inside work across roots, and what leads out is refused with one text.
TEST(PTPathUtilTest, PagePathsBecomePlacesBeneathTheirRoots) {
  Roots roots;
  const fs::path doc(roots.doc);
  const fs::path outside =
      fs::temp_directory_path() / ("omvi-front-outside-" + std::to_string(::getpid()));
  fs::create_directories(outside);
  std::ofstream(outside / "canary.txt") << "canary";
  std::error_code ec;
  fs::remove_all(doc / "front", ec);
  fs::create_directories(doc / "front");
  std::ofstream(doc / "front" / "a.txt") << "a";
  fs::create_directories(roots.www);
  std::ofstream(fs::path(roots.downloads) / "front-d.txt") << "d";
  // A relative link from "_doc/front" into "_downloads"; "out" leads to the folder outside.
  fs::create_symlink(fs::relative(fs::path(roots.downloads) / "front-d.txt", doc / "front"),
                     doc / "front" / "to-downloads");
  fs::create_symlink(outside, doc / "front" / "out");
  using Access = PTPathUtil::Access;

  auto read = PTPathUtil::pagePlace("_doc/front/a.txt", Access::kRead, nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(contentsOf(*read), "a");
  // The page path of a place names the root that actually holds it, e.g. "_downloads/front-d.txt"
  // for the link.
  EXPECT_EQ(PTPathUtil::h5PathOfPlace(*read, nullptr), "_doc/front/a.txt");
  auto across = PTPathUtil::pagePlace("_doc/front/to-downloads", Access::kRead, nullptr);
  ASSERT_TRUE(across) << across.error().description();
  EXPECT_EQ(contentsOf(*across), "d");
  EXPECT_EQ(PTPathUtil::h5PathOfPlace(*across, nullptr), "_downloads/front-d.txt");
  // "_doc/../www/" stays inside: read, never written.
  EXPECT_TRUE(PTPathUtil::pagePlace("_doc/../www/", Access::kRead, nullptr));
  // "_www" reached through "_doc/.." is readable but not writable. The refusal is not-allowed, and
  // its message gets no outside suffix.
  auto www = PTPathUtil::pagePlace("_doc/../www/x.txt", Access::kWrite, nullptr);
  ASSERT_FALSE(www);
  EXPECT_TRUE(ns::isNotAllowedPlace(www.error()));
  EXPECT_EQ(PTPathUtil::placeErrorMessage(www.error(), "No modification allowed"),
            "No modification allowed");
  // Through the "out" link the read is refused as outside, and the message gets the sandbox
  // suffix.
  auto out = PTPathUtil::pagePlace("_doc/front/out/canary.txt", Access::kRead, nullptr);
  ASSERT_FALSE(out);
  EXPECT_TRUE(ns::isOutsideSandbox(out.error()));
  EXPECT_EQ(PTPathUtil::placeErrorMessage(out.error(), "Not allowed to read"),
            "Not allowed to read: the path is outside the app's sandbox");
  // ".." is walked on disk, so a missing folder before it fails with ENOENT instead of collapsing.
  auto missing = PTPathUtil::pagePlace("_doc/front/nope/../a.txt", Access::kRead, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(ns::posixCode(missing.error()), ENOENT);
  // A root is never written; a link kept is the place, and where it leads must be allowed.
  EXPECT_FALSE(PTPathUtil::pagePlace("_doc/", Access::kWrite, nullptr));
  // Kept, a link that leads outside is refused for writing. One leading into "_downloads" is
  // allowed, and the place is named after the link.
  EXPECT_FALSE(
      PTPathUtil::pagePlace("_doc/front/out", Access::kWrite, nullptr, ns::LastLink::kKeep));
  auto link = PTPathUtil::pagePlace("_doc/front/to-downloads", Access::kWrite, nullptr,
                                    ns::LastLink::kKeep);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->name, "to-downloads");

  // New files: in a folder, a free name; a file path as written, its folders made.
  auto first =
      PTPathUtil::newFilePlace("_doc/front/", std::string("a.txt"), "p_", "txt", false, nullptr);
  ASSERT_TRUE(first) << first.error().description();
  // The folder form with a taken "a.txt" gives "a(1).txt", relative to the doc root.
  EXPECT_EQ(first->relative, "front/a(1).txt");
  // The file-path form keeps the name as written and makes the missing folders.
  auto made = PTPathUtil::newFilePlace("_doc/front/new/deep/b.txt", std::nullopt, "p_", "txt",
                                       false, nullptr);
  ASSERT_TRUE(made) << made.error().description();
  EXPECT_EQ(made->relative, "front/new/deep/b.txt");
  EXPECT_TRUE(fs::is_directory(doc / "front/new/deep"));
  auto outFile =
      PTPathUtil::newFilePlace("_doc/front/out/x.txt", std::nullopt, "p_", "txt", false, nullptr);
  ASSERT_FALSE(outFile);
  EXPECT_TRUE(ns::isOutsideSandbox(outFile.error()));
  // The refused new file left nothing outside; only the canary remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);

  fs::remove_all(doc / "front", ec);
  fs::remove(fs::path(roots.downloads) / "front-d.txt", ec);
  fs::remove_all(outside, ec);
}

}  // namespace

namespace {

// The road of every new file a page names (camera captures, recordings, crops): the place is
// found once and written through its held folder. Another process swaps the folder for a link
// to a folder outside in a tight loop; no try may create anything there.
TEST(PTPathUtilTest, NewFilesNeverLandOutsideWhileAFolderIsSwapped) {
  // The swapper exchanges "sub" with "swap", a link leading outside, in a loop. Each try finds a
  // place under "_doc/race/sub/", then writes it in two ways. Tries may fail while "sub" is the
  // link; the test only needs some writes to succeed and the outside folder to keep only its
  // canary.
  Roots roots;
  const fs::path doc(roots.doc);
  const fs::path outside =
      fs::temp_directory_path() / ("omvi-race-outside-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(outside, ec);
  fs::create_directories(outside);
  std::ofstream(outside / "canary.txt") << "canary";
  fs::remove_all(doc / "race", ec);
  fs::create_directories(doc / "race" / "sub");
  fs::create_symlink(outside, doc / "race" / "swap");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // A path-only descriptor of "race", so each exchange is made relative to it.
    const int folder = ::open((doc / "race").c_str(), O_PATH | O_DIRECTORY);
    // Relaxed is enough, since the flag only stops the loop.
    while (!stop.load(std::memory_order_relaxed)) {
      ::renameat2(folder, "sub", folder, "swap", RENAME_EXCHANGE);
    }
    ::close(folder);
  });
  int written = 0;
  for (int i = 0; i < 10000; ++i) {
    auto place = PTPathUtil::newFilePlace("_doc/race/sub/", std::string("capture.jpg"), "p_", "jpg",
                                          true, nullptr);
    // A try whose place lookup fails, for example while "sub" is the link, is skipped.
    if (!place) continue;
    // As a photo is stored, and as an export writes under a work name renamed when whole.
    if (ns::replacePlace(*place, [](int fd) -> ns::Result<void> {
          if (::write(fd, "jpeg", 4) != 4) return ns::posixError(errno);
          return {};
        })) {
      ++written;
    }
    // Second road: a work file named after the place, created exclusively, then committed under
    // the place's name.
    if (auto work = ns::WorkFile::named(*place)) {
      ns::FileDescriptor made(::open(work->path().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
      if (made.valid() && work->commit()) ++written;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(written, 0);
  // Only "canary.txt" may be in the outside folder after every try.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  fs::remove_all(doc / "race", ec);
  fs::remove_all(outside, ec);
}

}  // namespace
