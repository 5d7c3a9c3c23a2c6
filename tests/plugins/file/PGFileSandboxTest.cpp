/*
 * Checks that every read and write action of the File plugin refuses paths that leave the sandbox,
 * with error 4 and kReadOutside for reads and 6 and kWriteOutside for writes. SetUp builds a host
 * folder beside the sandbox, links in doc_ that lead into it, and a folder whose name extends
 * doc_. TearDown then checks after every test that the host files' text, modification time and
 * names, and the sibling's file, are unchanged. hostilePaths supplies the escape routes that the
 * tests loop over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/plugins/file/FileFixture.h"

namespace {

namespace fs = std::filesystem;

// A refusal because the path leads out of the sandbox says so.
constexpr const char* kReadOutside = "Not allowed to read: the path is outside the app's sandbox";
constexpr const char* kWriteOutside =
    "No modification allowed: the path is outside the app's sandbox";

// Pages try every way out of the app's sandbox. A folder of host files lies beside the sandbox;
// whatever the operation, the page learns nothing of it and changes nothing in it.
class PGFileSandboxTest : public omvi::testing::FileFixture {
 protected:
  void SetUp() override {
    FileFixture::SetUp();
    // The host folder lies beside the sandbox, not in it, so only "..", an absolute path or a link
    // reaches it. remove_all clears what an earlier run left before the folder is rebuilt.
    host_ = omvi::testing::sandbox().string() + "-host";
    fs::remove_all(host_);
    write(host_ + "/secret.txt", "host secret");
    fs::create_directories(host_ + "/folder");
    write(host_ + "/folder/inner.txt", "inner");
    // Kept so that TearDown also catches a call that touched secret.txt without changing its text.
    hostTime_ = fs::last_write_time(host_ + "/secret.txt");
    // A link inside a writable root that leads out.
    fs::create_directory_symlink(host_, doc_ + "/escape");
    // A file link whose own location is inside doc_, so the plugin must judge where the link
    // leads, not where it sits.
    fs::create_symlink(host_ + "/secret.txt", doc_ + "/secret-link.txt");
    // A sibling of a root whose name starts like the root's.
    sibling_ = doc_ + "2";
    // doc_ + "2" has doc_ as a string prefix, so a plain prefix comparison would count it as
    // inside the root; the tests expect it refused.
    write(sibling_ + "/x.txt", "sibling");
  }

  void TearDown() override {
    // Because these checks run after every test, each test also proves that it left the host files
    // intact.
    EXPECT_EQ(read(host_ + "/secret.txt"), "host secret");
    EXPECT_EQ(read(host_ + "/folder/inner.txt"), "inner");
    EXPECT_EQ(fs::last_write_time(host_ + "/secret.txt"), hostTime_);
    std::vector<std::string> names;
    // Only the top level is listed: any new name beside folder and secret.txt fails the test.
    for (const auto& item : fs::directory_iterator(host_)) {
      names.push_back(item.path().filename().string());
    }
    // Sorted because directory_iterator yields entries in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "secret.txt"}));
    EXPECT_EQ(read(sibling_ + "/x.txt"), "sibling");
    // The host folder is outside the sandbox, so it is removed here and not by the fixture.
    fs::remove_all(host_);
    FileFixture::TearDown();
  }

  // Paths that name host files: by "..", absolutely, through a link, and the root's sibling.
  std::vector<std::string> hostilePaths() const {
    // Climbs four levels above doc_ and comes back down by the host folder's name, so the text of
    // the path leaves the sandbox without any link.
    const std::string climb = doc_ + "/../../../../" + fs::path(host_).filename().string();
    return {climb + "/secret.txt", host_ + "/secret.txt", doc_ + "/escape/secret.txt",
            doc_ + "/secret-link.txt", "/etc/passwd"};
  }

  // The sandbox path with "-host" appended, set in SetUp.
  std::string host_;
  std::string sibling_;
  // Modification time of secret.txt, taken in SetUp before any call.
  fs::file_time_type hostTime_;
};

TEST_F(PGFileSandboxTest, ReadingOutsideTheSandboxIsRefusedBeforeAnythingIsTold) {
  std::vector<std::string> paths = hostilePaths();
  // A host file that does not exist gets the same refusal as one that does, so the answer never
  // tells whether a host path exists.
  paths.push_back(host_ + "/none.txt");
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    expectError(call("readAsText", Json::array({path})), 4, kReadOutside);
    expectError(call("readAsBase64", Json::array({path})), 4, kReadOutside);
    expectError(call("readAsDataURL", Json::array({path})), 4, kReadOutside);
    expectError(call("getFileMetadata", Json::array({path})), 4, kReadOutside);
    expectError(call("getMetadata", Json::array({path})), 4, kReadOutside);
    expectError(call("getParent", Json::array({path})), 4, kReadOutside);
    expectError(call("resolveLocalFileSystemURL", Json::array({path})), 4, kReadOutside);
    // With an empty base, the hostile path arrives as the name to look up.
    expectError(call("getFile", Json::array({"", path, Json::object()})), 4, kReadOutside);
    // The refusal comes from the source, so stolen.txt never appears in doc_; the last line checks
    // this.
    expectError(call("copyTo", Json::array({path, doc_, "stolen.txt"})), 4, kReadOutside);
    expectError(call("getFileInfo", Json{{"filePath", path}}), 4, kReadOutside);
    expectError(call("getAudioInfo", Json{{"filePath", path}}), 4, kReadOutside);
    // getImageInfo takes the callback id as its first argument, so it goes through callWith.
    expectError(callWith("getImageInfo", Json::array({nextCallback(), path})), 4, kReadOutside);
  }
  const std::string climb = doc_ + "/../../../../" + fs::path(host_).filename().string();
  for (const auto& folder :
       {host_, climb, doc_ + "/escape", doc_ + "/escape/", std::string("/etc")}) {
    SCOPED_TRACE(folder);
    expectError(call("readEntries", Json::array({folder})), 4, kReadOutside);
  }
  EXPECT_FALSE(fs::exists(doc_ + "/stolen.txt"));
}

TEST_F(PGFileSandboxTest, TheRootsSiblingIsNoPartOfTheRoot) {
  const std::string path = sibling_ + "/x.txt";
  expectError(call("resolveLocalFileSystemURL", Json::array({path})), 4, "Not allowed to read");
  expectError(call("readEntries", Json::array({sibling_})), 4, "Not allowed to read");
  expectError(call("getFile", Json::array({sibling_, "x.txt", Json::object()})), 4,
              "Not allowed to read");
  expectError(call("copyTo", Json::array({path, doc_, "copied.txt"})), 4, "Not allowed to read");
  expectError(call("write", Json::array({path, "changed"})), 6, "No modification allowed");
  expectError(call("remove", Json::array({path})), 6, "No modification allowed");
  // The source climbs out through the escape link. The answer is the read refusal and not a write
  // one, so the source is judged before the sibling destination.
  expectError(call("copyTo", Json::array({doc_ + "/escape/../../x", sibling_, "y.txt"})), 4,
              kReadOutside);
  EXPECT_FALSE(fs::exists(doc_ + "/copied.txt"));
}

TEST_F(PGFileSandboxTest, WritingOutsideTheWritableRootsChangesNothing) {
  write(doc_ + "/mine.txt", "mine");
  fs::create_directories(doc_ + "/minedir");
  const std::string climbFolder = doc_ + "/../../../../" + fs::path(host_).filename().string();
  std::vector<std::string> paths = hostilePaths();
  paths.pop_back();  // /etc/passwd is never a write target in a test
  // The host folders themselves are added, so remove and removeRecursively are also tried on
  // folders.
  paths.push_back(host_ + "/folder");
  paths.push_back(doc_ + "/escape/folder");
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    expectError(call("write", Json::array({path, "owned"})), 6, kWriteOutside);
    expectError(call("writeAsBinary", Json::array({path, "b3duZWQ="})), 6, kWriteOutside);
    expectError(call("truncate", Json::array({path, 0, 0})), 6, kWriteOutside);
    expectError(call("remove", Json::array({path})), 6, kWriteOutside);
    expectError(call("removeRecursively", Json::array({path})), 6, kWriteOutside);
    // moveTo answers with the read refusal, 4, because the source must be readable before anything
    // can move.
    expectError(call("moveTo", Json::array({path, doc_, "taken.txt"})), 4, kReadOutside);
  }
  for (const auto& folder : {host_, climbFolder, doc_ + "/escape", host_ + "/folder"}) {
    SCOPED_TRACE(folder);
    // Creating under a host folder fails as a read, 4, because the base folder is looked up before
    // anything is created.
    expectError(call("getFile", Json::array({folder, "planted.txt", Json{{"create", true}}})), 4,
                kReadOutside);
    expectError(call("getDirectory", Json::array({folder, "planted", Json{{"create", true}}})), 4,
                kReadOutside);
    // mine.txt passes the read check, so the refusal here is the write error 6 on the destination,
    // which would overwrite the host's secret.txt.
    expectError(call("copyTo", Json::array({doc_ + "/mine.txt", folder, "secret.txt"})), 6,
                kWriteOutside);
    expectError(call("copyTo", Json::array({doc_ + "/minedir", folder, "dir"})), 6, kWriteOutside);
    expectError(call("moveTo", Json::array({doc_ + "/mine.txt", folder, "secret.txt"})), 6,
                kWriteOutside);
  }
  // The refused moveTo calls left the source where it was.
  EXPECT_EQ(read(doc_ + "/mine.txt"), "mine");
}

TEST_F(PGFileSandboxTest, LinksThatStayInsideAreFollowed) {
  write(doc_ + "/real/file.txt", "inside");
  // The alias sits in downloads_ and leads to doc_/real, so both ends are inside the sandbox.
  fs::create_directory_symlink(doc_ + "/real", downloads_ + "/alias");
  auto answer = call("readAsText", Json::array({downloads_ + "/alias/file.txt"}));
  ASSERT_EQ(answer.status(), 1) << answer.text;
  EXPECT_EQ(answer.message(), "inside");
  auto written = call("write", Json::array({downloads_ + "/alias/file.txt", "changed"}));
  ASSERT_EQ(written.status(), 1) << written.text;
  // The write through the alias reached the link's target.
  EXPECT_EQ(read(doc_ + "/real/file.txt"), "changed");
}

}  // namespace
