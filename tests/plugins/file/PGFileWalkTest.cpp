// Texts the kernel reads otherwise than lexically, answered with the system's own cause in the
// feature's code; links that lead out tell nothing of what lies there; ".." that stays inside
// the sandbox reads.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Digest.h"
#include "tests/plugins/file/FileFixture.h"

namespace {

namespace fs = std::filesystem;

class PGFileWalkTest : public omvi::testing::FileFixture {
 protected:
  void SetUp() override {
    FileFixture::SetUp();
    write(doc_ + "/a.txt", "alpha");
    fs::create_symlink("loop-b", doc_ + "/loop-a");
    fs::create_symlink("loop-a", doc_ + "/loop-b");
    // chain40 reaches a.txt through 41 links, one more than the kernel follows.
    fs::create_symlink("a.txt", doc_ + "/chain0");
    for (int i = 1; i <= 40; ++i) {
      fs::create_symlink("chain" + std::to_string(i - 1), doc_ + "/chain" + std::to_string(i));
    }
  }

  // The errno the kernel answers for opening `path` to read.
  static int kernelErrno(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return 0;
    }
    return errno;
  }
};

TEST_F(PGFileWalkTest, TextsTheKernelRefusesAnswerItsCauseInEveryOperation) {
  const std::string longText = doc_ + "/" + std::string(PATH_MAX, 'x');
  const std::string notADirectory = "Type does not match: Not a directory";
  struct Case {
    std::string path;
    int kernel;  // what the system answers for the same text
    long code;   // the operation's code, where it is not the one for a missing item
    std::string text;
  };
  const Case cases[] = {
      {doc_ + "/a.txt/", ENOTDIR, 11, notADirectory},
      {doc_ + "/a.txt/.", ENOTDIR, 11, notADirectory},
      {doc_ + "/a.txt/../a.txt", ENOTDIR, 11, notADirectory},
      {doc_ + "/nope/../a.txt", ENOENT, 0, ""},
      {doc_ + "/loop-a", ELOOP, 10, "Execution error: Too many levels of symbolic links"},
      {doc_ + "/chain40", ELOOP, 10, "Execution error: Too many levels of symbolic links"},
      {longText, ENAMETOOLONG, 5, "Coding error: File name too long"},
  };
  // Each operation with its arguments and its code for a missing item.
  struct Operation {
    const char* action;
    std::function<Json(const std::string&)> params;
    long missing;
    std::string missingText;
    bool keepsLink = false;  // the last link is the item itself
  };
  const Operation operations[] = {
      {"readAsText", [](const std::string& p) { return Json::array({p}); }, 1, "File not found"},
      {"readAsBase64", [](const std::string& p) { return Json::array({p}); }, 1, "File not found"},
      {"getFileMetadata", [](const std::string& p) { return Json::array({p}); }, 1,
       "File not found"},
      {"readEntries", [](const std::string& p) { return Json::array({p}); }, 1, "File not found"},
      {"write",
       [](const std::string& p) {
         return Json::array({p, "x", 0});
       },
       9, "Invalid edit"},
      {"truncate",
       [](const std::string& p) {
         return Json::array({p, 0, 0});
       },
       9, "Invalid edit"},
      {"getFile",
       [](const std::string& p) {
         return Json::array({"", p, Json::object()});
       },
       1, "File not found"},
      {"remove", [](const std::string& p) { return Json::array({p}); }, 1, "File not found", true},
      {"copyTo",
       [this](const std::string& p) {
         return Json::array({p, doc_, "copy"});
       },
       1, "File not found", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size() > 120 ? c.path.substr(0, 120) + "..." : c.path);
    EXPECT_EQ(kernelErrno(c.path), c.kernel);
    for (const Operation& op : operations) {
      SCOPED_TRACE(op.action);
      // A link kept as the item is no walk through the loop: it is named, and removed or copied
      // as a link.
      if (op.keepsLink && c.kernel == ELOOP) continue;
      auto answer = call(op.action, op.params(c.path));
      if (c.code == 0) {
        expectError(answer, op.missing, op.missingText);
      } else {
        expectError(answer, c.code, c.text);
      }
    }
  }
  EXPECT_EQ(read(doc_ + "/a.txt"), "alpha");
  EXPECT_FALSE(fs::exists(fs::symlink_status(doc_ + "/copy")));
  // Forty links are as many as the kernel follows.
  auto last = call("readAsText", Json::array({doc_ + "/chain39"}));
  ASSERT_EQ(last.status(), 1) << last.text;
  EXPECT_EQ(last.message(), "alpha");
}

// Links in "_doc" to a folder, a file and nothing outside the sandbox: listing them and moving
// or copying them (or onto them) answers the same for all three, so a page learns nothing of what
// lies outside. A link that stays inside is what it leads to.
TEST_F(PGFileWalkTest, LinksThatLeadOutTellNothingOfWhatIsThere) {
  const std::string host = omvi::testing::sandbox().string() + "-links";
  fs::remove_all(host);
  fs::create_directories(host + "/folder");
  write(host + "/file.txt", "host");
  fs::create_directories(doc_ + "/list");
  fs::create_directories(doc_ + "/inside");
  fs::create_directory_symlink(host + "/folder", doc_ + "/list/to-folder");
  fs::create_symlink(host + "/file.txt", doc_ + "/list/to-file");
  fs::create_symlink(host + "/none", doc_ + "/list/to-none");
  fs::create_directory_symlink("../inside", doc_ + "/list/to-inside");
  fs::create_directories(doc_ + "/mine");

  auto listed = call("readEntries", Json::array({doc_ + "/list"}));
  ASSERT_EQ(listed.status(), 1) << listed.text;
  std::map<std::string, Json> byName;
  for (const Json& entry : listed.message()) byName[entry["name"].get<std::string>()] = entry;
  ASSERT_EQ(byName.size(), 4u);
  for (const char* name : {"to-folder", "to-file", "to-none"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(byName[name]["isDirectory"], false);
    EXPECT_EQ(byName[name]["isFile"], true);
    EXPECT_EQ(byName[name]["fullPath"], doc_ + "/list/" + name);
  }
  EXPECT_EQ(byName["to-inside"]["isDirectory"], true);
  EXPECT_EQ(byName["to-inside"]["fullPath"], doc_ + "/list/to-inside/");

  // Every answer about the three is the same answer.
  std::vector<std::string> answers;
  for (const char* name : {"to-folder", "to-file", "to-none"}) {
    const std::string link = doc_ + "/list/" + name;
    std::string seen;
    for (const auto& [action, params] : std::vector<std::pair<const char*, Json>>{
             {"moveTo", Json::array({link, doc_, "moved"})},
             {"copyTo", Json::array({link, doc_, "copied"})},
             {"moveTo", Json::array({doc_ + "/mine", doc_ + "/list", name})},
             {"getFile", Json::array({doc_ + "/list", name, Json::object()})},
             {"getDirectory", Json::array({doc_ + "/list", name, Json::object()})},
             {"getMetadata", Json::array({link})},
             {"getParent", Json::array({link + "/x"})},
         }) {
      seen += std::string(action) + " " + call(action, params).result.dump() + "\n";
    }
    answers.push_back(seen);
  }
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_EQ(answers[1], answers[2]);
  EXPECT_NE(answers[0].find("outside the app's sandbox"), std::string::npos) << answers[0];
  EXPECT_TRUE(fs::is_directory(doc_ + "/mine"));
  EXPECT_TRUE(fs::is_directory(host + "/folder"));
  EXPECT_EQ(read(host + "/file.txt"), "host");
  EXPECT_FALSE(fs::exists(host + "/none"));
  fs::remove_all(host);
}

// "_doc/../www/..." never leaves the sandbox: the operations that take app-relative paths read
// there.
TEST_F(PGFileWalkTest, UpFromTheDocumentsIntoTheWebResourcesReads) {
  write(www_ + "/page.txt", "page");
  auto info = call("getFileInfo", Json{{"filePath", "_doc/../www/page.txt"}});
  ASSERT_EQ(info.status(), 1) << info.text;
  EXPECT_EQ(info.message()["digest"], ns::Digest::hex(ns::Digest::Algorithm::kMD5, "page"));
  auto resolved = call("resolveLocalFileSystemURL", Json::array({"_doc/../www/page.txt"}));
  ASSERT_EQ(resolved.status(), 1) << resolved.text;
  EXPECT_EQ(resolved.message()["fullPath"], www_ + "/page.txt");
  EXPECT_EQ(resolved.message()["type"], 1);
  // What leaves the sandbox by ".." is refused with the one text.
  const std::string up =
      "_doc/../../../../../../../../../../../../../../../../../../../../etc/passwd";
  expectError(call("getFileInfo", Json{{"filePath", up}}), 4,
              "Not allowed to read: the path is outside the app's sandbox");
  expectError(call("resolveLocalFileSystemURL", Json::array({up})), 4,
              "Not allowed to read: the path is outside the app's sandbox");
}

}  // namespace
