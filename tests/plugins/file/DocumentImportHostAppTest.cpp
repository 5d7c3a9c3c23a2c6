// Document import played through hostapp: the page opens the document picker, the simulated user
// picks documents that lie outside the app's sandbox, and the copies are checked on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/FileTree.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::exec;
using omvi::testing::HostRun;
using omvi::testing::line;
using omvi::testing::PageScript;
using omvi::testing::readFile;
using omvi::testing::writeFile;

// A file URL as the device writes it (the test's paths need only their spaces escaped).
std::string fileUrl(const std::string& path) {
  std::string url = "file://";
  for (char c : path) url += c == ' ' ? std::string("%20") : std::string(1, c);
  return url;
}

// The user's own files, outside the app's sandbox.
class DocumentImportHostAppTest : public ::testing::Test {
 protected:
  // Every test gets the same three documents in a folder whose name holds a space, so both plain
  // paths and escaped file URLs are exercised. The data folder the app copies into is work_/data,
  // kept apart from user_.
  void SetUp() override {
    work_ = omvi::testing::sandbox() / "import";
    user_ = work_ / "user files";
    writeFile(user_ / "notes.txt", "first notes\n");
    writeFile(user_ / "My Report.txt", "report body");
    std::string binary;
    // The 3000 bytes cycle through every byte value because 7 and 256 share no factor (i = 37
    // gives 259 % 256 = 3). A copy that mangles zeros or high bytes therefore shows up as a
    // content mismatch.
    for (int i = 0; i < 3000; ++i) binary.push_back(static_cast<char>(i * 7 % 256));
    writeFile(user_ / "data.bin", binary);
  }

  // Learns the downloads root, asks for an import with `options`, lets the picker appear, then
  // plays `then`.
  HostRun import(const Json& pageOptions, const PageScript& then, const Json& profile = nullptr) {
    // The order matters. The downloads root is requested and awaited first so downloads_ is known.
    // The picker needs one advance before a pick line is accepted. The final wait with a 30 second
    // timeout keeps the run going until the import answers. Type 4 is the root that HostappPage
    // calls downloads.
    PageScript script = exec("File", "requestFileSystem", {"root", Json::array({4})}) +
                        line({{"wait", "callback"}, {"callback", "root"}}) +
                        exec("File", "chooseFile", {"pick", pageOptions}) + line({{"advance", 1}}) +
                        then + line({{"wait", "callback"}, {"callback", "pick"}, {"timeout", 30}});
    // A null profile leaves the device settings at the player's defaults; only the cloud-drive
    // test passes one.
    auto run = script.play({.data = work_ / "data", .work = work_, .device = profile});
    // When the root call was not answered with an object, downloads_ keeps its previous value,
    // which is empty in a fresh fixture.
    if (auto root = run.answer("root"); root.is_object()) {
      // fullPath ends with a slash, which is why tests compare it against parent_path() + "/" or
      // append a file name to it directly.
      downloads_ = root["message"]["root"]["fullPath"].get<std::string>();
    }
    return run;
  }

  // One simulated choice by the user; an empty list means the user confirmed with nothing chosen.
  static PageScript pick(const std::vector<std::string>& urls) {
    return line({{"event", "pickDocuments"}, {"urls", urls}});
  }

  // Every answer to the import, in order.
  static std::vector<Json> answers(const HostRun& run) { return run.answers("pick"); }

  // At least one answer is required, and every answer must be an error (status 2) with the given
  // code, so a success mixed in among errors still fails.
  static void expectError(const HostRun& run, int code) {
    auto all = answers(run);
    ASSERT_FALSE(all.empty());
    for (const auto& answer : all) {
      EXPECT_EQ(answer["status"], 2);
      EXPECT_EQ(answer["message"]["code"], code);
    }
  }

  // The files under a folder, by path relative to it.
  static std::vector<std::string> filesUnder(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code form turns a missing folder into the end iterator instead of throwing, so a
    // folder that was never created yields an empty list.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_regular_file()) out.push_back(fs::relative(it->path(), folder).string());
    }
    // The list is sorted so results compare as whole vectors whatever order the directory walk
    // uses.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path work_;
  fs::path user_;
  // Set by import(); stays empty until a run answers the root request.
  std::string downloads_;
};

// Two plain paths are mixed with a file URL for the third document. One successful answer must
// list three absolute copies, each directly in the downloads root, with the same name and bytes as
// its source.
TEST_F(DocumentImportHostAppTest, SeveralDocumentsAreCopiedIntoTheDownloads) {
  auto run = import({{"multiple", true}},
                    pick({(user_ / "notes.txt").string(), (user_ / "My Report.txt").string(),
                          fileUrl((user_ / "data.bin").string())}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto all = answers(run);
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0]["status"], 1);
  const Json files = all[0]["message"]["files"];
  ASSERT_EQ(files.size(), 3u);
  ASSERT_FALSE(downloads_.empty());
  std::vector<std::string> names;
  for (const auto& file : files) {
    const fs::path path = file.get<std::string>();
    ASSERT_TRUE(path.is_absolute());
    EXPECT_EQ(path.parent_path().string() + "/", downloads_);
    EXPECT_EQ(readFile(path), readFile(user_ / path.filename()));
    names.push_back(path.filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"My Report.txt", "data.bin", "notes.txt"}));
  // The user's files stay where they are.
  EXPECT_EQ(filesUnder(user_).size(), 3u);
}

// A save name under "_doc/" ending in a slash chooses the folder while the document keeps its own
// name, so the copy lands at .../imports/notes.txt.
TEST_F(DocumentImportHostAppTest, TheSaveNameChoosesTheFolderWhenPagesMayWriteThere) {
  auto run = import({{"filename", "_doc/imports/"}}, pick({(user_ / "notes.txt").string()}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto all = answers(run);
  ASSERT_EQ(all.size(), 1u);
  const fs::path copy = all[0]["message"]["files"][0].get<std::string>();
  EXPECT_EQ(copy.filename(), "notes.txt");
  EXPECT_EQ(copy.parent_path().filename(), "imports");
  EXPECT_EQ(readFile(copy), "first notes\n");

  // Refused places: the web resources, and anywhere outside the sandbox.
  for (const std::string& place :
       std::vector<std::string>{"_www/x", "_www/sub/", (work_ / "outside/").string()}) {
    SCOPED_TRACE(place);
    // Each refused place is a separate run, and every answer must be error 10. Afterwards nothing
    // may exist at the refused targets: no file named "x" and no path through "sub/" anywhere in
    // the data folder.
    auto refused = import({{"filename", place}}, pick({(user_ / "notes.txt").string()}));
    ASSERT_EQ(refused.status, 0) << refused.errors;
    expectError(refused, 10);
  }
  // The outside folder must not even be created, so the refusal comes before any directory is
  // made.
  EXPECT_FALSE(fs::exists(work_ / "outside"));
  for (const auto& path : filesUnder(work_ / "data")) {
    EXPECT_NE(fs::path(path).filename(), "x") << path;
    EXPECT_EQ(path.find("sub/"), std::string::npos) << path;
  }
}

// Cancelling answers code 3, whether done by event or by tapping. An empty pick, a missing
// document and a folder answer code 10. With a missing document among two, every answer must be
// the error, so the import does not succeed for notes.txt alone.
TEST_F(DocumentImportHostAppTest, FailuresAnswerTheirErrors) {
  struct Case {
    const char* name;
    Json options;
    PageScript then;
    int code;
  };
  const Case cases[] = {
      {"cancel event", Json::object(), line({{"event", "pickDocuments"}, {"cancel", true}}), 3},
      {"cancel tapped", Json::object(), line({{"tap", "Cancel"}}), 3},
      {"no document", Json::object(), pick({}), 10},
      {"missing document",
       {{"multiple", true}},
       pick({(user_ / "notes.txt").string(), (user_ / "gone.txt").string()}),
       10},
      {"folder", Json::object(), pick({user_.string()}), 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = import(c.options, c.then);
    ASSERT_EQ(run.status, 0) << run.errors;
    expectError(run, c.code);
  }
}

// The last URL component decodes to "../../notes.txt" after a/b, which names user_/notes.txt as
// the source. The copy must still be named just notes.txt inside the downloads root.
TEST_F(DocumentImportHostAppTest, ANameThatClimbsOutStaysInTheDownloads) {
  fs::create_directories(user_ / "a" / "b");
  auto run = import(Json::object(),
                    pick({fileUrl((user_ / "a" / "b").string()) + "/..%2F..%2Fnotes.txt"}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto all = answers(run);
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0]["status"], 1) << all[0].dump();
  const fs::path copy = all[0]["message"]["files"][0].get<std::string>();
  // downloads_ already ends with "/", so appending the name gives the exact copy path.
  EXPECT_EQ(copy.string(), downloads_ + "notes.txt");
  EXPECT_EQ(readFile(copy), "first notes\n");
  // Nothing new next to the downloads or among the user's files.
  EXPECT_EQ(filesUnder(fs::path(downloads_).parent_path().parent_path()),
            std::vector<std::string>{"downloads/notes.txt"});
  // Since downloads_ ends in a slash, the first parent_path drops the empty last element and the
  // second reaches the folder holding downloads, where only downloads/notes.txt may be. The user's
  // folder keeps its three files; the new a/b folders hold no files, so filesUnder skips them.
  EXPECT_EQ(filesUnder(user_).size(), 3u);
}

// Both picks are played after the first picker is up, and the second chooseFile gets its own
// advance. The second copy must have a different path with equal content, so the first copy is not
// overwritten.
TEST_F(DocumentImportHostAppTest, ASecondImportOfOneNameKeepsTheFirst) {
  PageScript script =
      pick({(user_ / "notes.txt").string()}) + line({{"wait", "callback"}, {"callback", "pick"}}) +
      exec("File", "chooseFile", {"again", Json::object()}) + line({{"advance", 1}}) +
      pick({(user_ / "notes.txt").string()}) + line({{"wait", "callback"}, {"callback", "again"}});
  auto run = import(Json::object(), script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string first = run.answer("pick")["message"]["files"][0];
  const std::string second = run.answer("again")["message"]["files"][0];
  EXPECT_NE(first, second);
  EXPECT_EQ(readFile(first), readFile(second));
}

// The second call is awaited before any pick is played, so it must fail with code 10 while the
// first picker stays up. Only then does the pick go to the first call.
TEST_F(DocumentImportHostAppTest, ASecondPickerWhileOneIsUpIsAnsweredWithAnError) {
  PageScript script = exec("File", "chooseFile", {"second", Json::object()}) +
                      line({{"wait", "callback"}, {"callback", "second"}, {"timeout", 30}}) +
                      pick({(user_ / "notes.txt").string()});
  auto run = import(Json::object(), script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json second = run.answer("second");
  EXPECT_EQ(second.value("status", 0), 2) << second.dump();
  EXPECT_EQ(second["message"].value("code", 0), 10);
  // The picker that was up still answers its own call.
  const auto all = answers(run);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["status"], 1);
  EXPECT_EQ(readFile(all[0]["message"]["files"][0].get<std::string>()), "first notes\n");
}

// A call's options are its own: a save name given once does not steer the next import.
TEST_F(DocumentImportHostAppTest, OptionsOfOneCallNeverReachTheNext) {
  // The first call carries the "_doc/one/" save name. The second passes only "multiple", and its
  // copy must land in the downloads root, not in one/.
  PageScript script = pick({(user_ / "notes.txt").string()}) +
                      line({{"wait", "callback"}, {"callback", "pick"}, {"timeout", 30}}) +
                      exec("File", "chooseFile", {"second", {{"multiple", false}}}) +
                      line({{"advance", 1}}) + pick({(user_ / "data.bin").string()}) +
                      line({{"wait", "callback"}, {"callback", "second"}, {"timeout", 30}});
  auto run = import({{"filename", "_doc/one/"}}, script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json first = run.answer("pick");
  ASSERT_EQ(first.value("status", 0), 1) << first.dump();
  EXPECT_EQ(fs::path(first["message"]["files"][0].get<std::string>()).parent_path().filename(),
            "one");
  const Json second = run.answer("second");
  ASSERT_EQ(second.value("status", 0), 1) << second.dump();
  const fs::path copy = second["message"]["files"][0].get<std::string>();
  EXPECT_EQ(copy.parent_path().string() + "/", downloads_);
  EXPECT_EQ(readFile(copy), readFile(user_ / "data.bin"));
}

// The picker on screen is pending whatever the callback id of the call that opened it (one that
// is no text is answered nowhere): a second call hears the error once, the first's import goes
// on, and every call is answered once.
TEST_F(DocumentImportHostAppTest, APickerIsPendingWhateverItsCallsCallbackId) {
  // Callback ids here may be a number or null. Such calls get no callback line, so their answers
  // are checked only for string ids. The final count is the root answer plus one per string id:
  // {42, "second"} and {nullptr, "second"} both expect 2 lines.
  struct Case {
    Json firstId;
    Json secondId;
  };
  const Case cases[] = {{42, "second"}, {nullptr, "second"}, {"first", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstId.dump() + " then " + c.secondId.dump());
    // The folder is cleared for each case so downloads holds only this case's copy and filesUnder
    // sees exactly notes.txt.
    fs::remove_all(work_ / "data");
    // Unlike import(), the two chooseFile calls are issued back to back, each followed by an
    // advance. The run ends on "idle" because a non-string first id leaves no callback to wait
    // for.
    PageScript script = exec("File", "requestFileSystem", {"root", Json::array({4})}) +
                        line({{"wait", "callback"}, {"callback", "root"}}) +
                        exec("File", "chooseFile", Json::array({c.firstId, Json::object()})) +
                        line({{"advance", 1}}) +
                        exec("File", "chooseFile", Json::array({c.secondId, Json::object()})) +
                        line({{"advance", 1}}) + pick({(user_ / "notes.txt").string()}) +
                        line({{"wait", "idle"}});
    auto run = script.play({.data = work_ / "data", .work = work_});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string downloads = run.answer("root")["message"]["root"]["fullPath"];
    // The first call's pick is copied.
    EXPECT_EQ(readFile(fs::path(downloads) / "notes.txt"), "first notes\n");
    EXPECT_EQ(filesUnder(downloads), std::vector<std::string>{"notes.txt"});
    if (c.secondId.is_string()) {
      const auto second = run.answers(c.secondId.get<std::string>());
      ASSERT_EQ(second.size(), 1u);
      EXPECT_EQ(second[0]["status"], 2);
      EXPECT_EQ(second[0]["message"]["code"], 10);
    }
    if (c.firstId.is_string()) {
      const auto first = run.answers(c.firstId.get<std::string>());
      ASSERT_EQ(first.size(), 1u);
      EXPECT_EQ(first[0]["status"], 1) << first[0].dump();
    }
    // Nothing else was answered.
    EXPECT_EQ(run.with("callback").size(),
              1u + (c.secondId.is_string() ? 1 : 0) + (c.firstId.is_string() ? 1 : 0))
        << run.output();
  }
}

// A pick played before the picker is up fails its line saying so and how to wait; the picker
// then takes the pick as usual.
TEST_F(DocumentImportHostAppTest, APickBeforeThePickerIsUpSaysToLetTimePass) {
  PageScript script = exec("File", "chooseFile", {"early", Json::object()}) +
                      pick({(user_ / "notes.txt").string()}) + line({{"advance", 1}}) +
                      pick({(user_ / "notes.txt").string()}) +
                      line({{"wait", "callback"}, {"callback", "early"}, {"timeout", 30}});
  auto run = script.play({.data = work_ / "data", .work = work_});
  EXPECT_EQ(run.status, 1);
  const auto failed = run.with("line");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["line"], 2);
  EXPECT_EQ(failed[0]["error"],
            "the document picker is not on the screen yet: it comes up as time passes (an "
            "{\"advance\": 1} line before this one)");
  const Json answer = run.answer("early");
  ASSERT_EQ(answer.value("status", 0), 1) << answer.dump();
  EXPECT_EQ(readFile(answer["message"]["files"][0].get<std::string>()), "first notes\n");
}

TEST_F(DocumentImportHostAppTest, OldSystemsNeedTheCloudDrive) {
  // System version 10.3 without a cloud drive refuses before any picker is shown, so an empty
  // PageScript follows. The answer is error 2 with the message "Not authorized".
  auto refused = import(Json::object(), {}, {{"systemVersion", "10.3"}, {"cloudDrive", false}});
  ASSERT_EQ(refused.status, 0) << refused.errors;
  expectError(refused, 2);
  EXPECT_EQ(answers(refused)[0]["message"]["message"], "Not authorized");

  // With one, the picker takes a single document there, whatever the page asks.
  auto single = import({{"multiple", true}},
                       pick({(user_ / "notes.txt").string(), (user_ / "data.bin").string()}) +
                           pick({(user_ / "notes.txt").string()}),
                       {{"systemVersion", "10.3"}});
  // The two-document pick fails as a line, giving status 1 and one error line, while the single
  // pick that follows still gives one successful answer.
  EXPECT_EQ(single.status, 1);
  EXPECT_EQ(single.with("error").size(), 1u);
  EXPECT_EQ(answers(single).size(), 1u);
  EXPECT_EQ(answers(single)[0]["status"], 1);
}

// The screenshot, the view dump and the find all run while the picker is up; tapping Cancel then
// ends the import with code 3.
TEST_F(DocumentImportHostAppTest, ThePickerIsShownOverThePage) {
  const fs::path shot = work_ / "picker.png";
  auto run = import(Json::object(), line({{"screenshot", shot.string()}}) + line({{"dump", true}}) +
                                        line({{"find", "Cancel"}}) + line({{"tap", "Cancel"}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(run.with("screenshot").size(), 1u);
  EXPECT_GT(fs::file_size(shot), 0u);
  EXPECT_EQ(run.with("found").at(0)["found"].size(), 1u);
  // The types offered, in order, under the title.
  const Json tree = run.with("viewTree").at(0)["viewTree"];
  std::string text;
  for (const auto& l : tree) text += l.get<std::string>() + "\n";
  const std::vector<std::string> types = {"public.content",
                                          "public.text",
                                          "public.source-code",
                                          "public.image",
                                          "public.xml",
                                          "public.data",
                                          "public.audiovisual-content",
                                          "com.adobe.pdf",
                                          "com.apple.keynote.key",
                                          "com.microsoft.word.doc",
                                          "com.microsoft.excel.xls",
                                          "com.microsoft.powerpoint.ppt"};
  // Each type is searched for from where the previous one was found, starting at "Browse", so the
  // types must appear in this order below it.
  std::size_t at = text.find("Browse");
  ASSERT_NE(at, std::string::npos) << text;
  for (const auto& type : types) {
    SCOPED_TRACE(type);
    at = text.find(type, at);
    ASSERT_NE(at, std::string::npos);
  }
  expectError(run, 3);
}

}  // namespace
