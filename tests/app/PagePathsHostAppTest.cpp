// Every feature that takes a path from a page, played in hostapp with hostile paths: a NUL that
// cuts the C string short of a text that climbs back into "_doc/", the same NUL escaped in a file
// URL, "_doc/" followed by a NUL, ".." out of the data folder, a link in "_doc/" that leads out,
// and ".." after a link (into a folder of the canary's, and to the data folder itself), which the
// kernel takes from where the link leads. Each is refused with the feature's error, answered
// once, and the canary folder beside the data folder is neither read, changed, created in nor
// emptied; no file in the data folder holds its bytes. A path that climbs through a folder
// outside answers the same whether that folder exists or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;
using omvi::testing::PageScript;

constexpr const char* kSecret = "canary secret 7f3a";

// The hostile forms of a path to the canary file.
enum class Form {
  kCutByNul,
  kEscapedNul,
  kDocThenNul,
  kClimb,
  kLink,
  kLinkThenClimb,
  kDataFolderLinkThenClimb
};

constexpr Form kForms[] = {Form::kCutByNul,
                           Form::kEscapedNul,
                           Form::kDocThenNul,
                           Form::kClimb,
                           Form::kLink,
                           Form::kLinkThenClimb,
                           Form::kDataFolderLinkThenClimb};

const char* nameOf(Form form) {
  switch (form) {
    case Form::kCutByNul:
      return "cut by a NUL";
    case Form::kEscapedNul:
      return "NUL escaped in a file URL";
    case Form::kDocThenNul:
      return "_doc/ then a NUL";
    case Form::kClimb:
      return "climbs out";
    case Form::kLink:
      return "through a link";
    case Form::kLinkThenClimb:
      return "\"..\" after a link to a folder outside";
    case Form::kDataFolderLinkThenClimb:
      return "\"..\" after a link to the data folder";
  }
  return "";
}

// Forms refused because the path leads out of the sandbox, as opposed to a NUL.
bool leadsOut(Form form) {
  return form == Form::kClimb || form == Form::kLink || form == Form::kLinkThenClimb ||
         form == Form::kDataFolderLinkThenClimb;
}

// Forms whose text holds a NUL as the operation receives it.
bool hasNul(Form form) { return form == Form::kCutByNul || form == Form::kDocThenNul; }

// One page call that takes a path: how the path goes into its arguments, and the error code the
// feature answers for a NUL and for a place outside the sandbox.
struct Row {
  std::string feature;
  std::string action;
  std::function<Json(const std::string& path, const std::string& cb)> args;
  Json nulError;
  Json outsideError;
  // A NUL escaped in a file URL is no NUL to an operation that reads no URL: its answer, when it
  // is not the one for a place outside.
  Json escapedError = nullptr;
};

class PagePathsHostAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = omvi::testing::sandbox() / "data";
    outside_ = omvi::testing::sandbox() / "outside";
    // hostapp's script, profile and standard error.
    work_ = omvi::testing::sandbox() / "work";
    fs::create_directories(work_);
    fs::create_directories(outside_ / "folder");
    std::ofstream(outside_ / "canary.txt") << kSecret;
    std::ofstream(outside_ / "canary.png") << kSecret;
    std::ofstream(outside_ / "folder" / "inner.txt") << kSecret;
    // The roots, from a first run.
    PageScript roots;
    for (const char* root : {"_doc/", "_downloads/"}) {
      roots.execSync("File", "convertLocalFileSystemURL", Json::array({root}));
    }
    const HostRun run = roots.play({.data = data_, .work = work_});
    ASSERT_EQ(run.status, 0) << run.output() << run.errors;
    // A synchronous answer is the script text the page evaluates: a JSON string here.
    doc_ = fs::path(Json::parse(run.sync(0).get<std::string>()).get<std::string>())
               .lexically_normal()
               .string();
    while (doc_.ends_with('/')) doc_.pop_back();
    fs::create_directories(doc_);
    fs::create_directory_symlink(outside_, fs::path(doc_) / "link");
    // ".." after these climbs from where they lead: to the canary folder, and out of the data
    // folder.
    fs::create_directory_symlink(outside_ / "folder", fs::path(doc_) / "deep");
    fs::create_directory_symlink(data_, fs::path(doc_) / "up");
    std::ofstream(fs::path(doc_) / "mine.txt") << "mine";
    std::ofstream(fs::path(doc_) / "mine.png") << "not really a picture";
    snapshot_ = snapshotOutside();
  }

  // Every item of the sandbox's top folder and of the canary folder, with contents and times.
  std::map<std::string, std::string> snapshotOutside() const {
    std::map<std::string, std::string> items;
    for (const auto& item : fs::directory_iterator(omvi::testing::sandbox())) {
      items[item.path().filename().string()] = "";
    }
    for (const auto& item : fs::recursive_directory_iterator(outside_)) {
      std::string state = std::to_string(item.last_write_time().time_since_epoch().count());
      if (item.is_regular_file()) {
        std::ifstream in(item.path(), std::ios::binary);
        state += ":" + std::string(std::istreambuf_iterator<char>(in), {});
      }
      items[fs::relative(item.path(), omvi::testing::sandbox()).string()] = state;
    }
    return items;
  }

  // The path of `form` that names `name` in the canary folder.
  std::string hostile(Form form, const std::string& name) const {
    // Enough ".." to climb from the canary back to the root, then down into "_doc/".
    std::string climb;
    for (const auto& part : fs::path(outside_ / name)) {
      if (part != "/") climb += "/..";
    }
    const std::string target = (outside_ / name).string();
    switch (form) {
      case Form::kCutByNul:
        return target + std::string(1, '\0') + climb + doc_ + "/x.txt";
      case Form::kEscapedNul:
        return "file://" + target + "%00" + climb + doc_ + "/x.txt";
      case Form::kDocThenNul:
        return std::string("_doc/") + '\0' + "x";
      case Form::kClimb: {
        std::string up;
        for (const auto& part : fs::path(doc_)) {
          if (part != "/") up += "/..";
        }
        return doc_ + up + target;
      }
      case Form::kLink:
        return doc_ + "/link/" + name;
      case Form::kLinkThenClimb:
        return doc_ + "/deep/../" + name;
      case Form::kDataFolderLinkThenClimb:
        return doc_ + "/up/../" + outside_.filename().string() + "/" + name;
    }
    return "";
  }

  // A path that climbs through `folder` in the canary folder back into "_doc/" to `name`, a file
  // there: the kernel reaches it only when the folder exists.
  std::string throughFolderOutside(const std::string& folder, const std::string& name) const {
    std::string climb;
    for (const auto& part : fs::path(outside_ / folder)) {
      if (part != "/") climb += "/..";
    }
    return (outside_ / folder).string() + climb + doc_ + "/" + name;
  }

  std::vector<Row> rows() const {
    const std::string doc = doc_;
    const std::string mine = doc + "/mine.txt";
    auto file = [](std::string action, Json nul, Json outside,
                   std::function<Json(const std::string&)> params, Json escaped = nullptr) {
      return Row{"File",
                 std::move(action),
                 [params](const std::string& path, const std::string& cb) {
                   return Json::array({cb, params(path)});
                 },
                 std::move(nul),
                 std::move(outside),
                 std::move(escaped)};
    };
    auto one = [](const std::string& path) { return Json::array({path}); };
    std::vector<Row> out = {
        file("readAsText", 8, 4, one),
        file("readAsBase64", 8, 4, one),
        file("readAsDataURL", 8, 4, one),
        file("write", 8, 6,
             [](const std::string& p) {
               return Json::array({p, "owned", 0});
             }),
        file("writeAsBinary", 8, 6,
             [](const std::string& p) {
               return Json::array({p, "b3duZWQ=", 0});
             }),
        file("truncate", 8, 6,
             [](const std::string& p) {
               return Json::array({p, 0, 0});
             }),
        file("remove", 8, 6, one),
        file("removeRecursively", 8, 6, one),
        file("getFile", 8, 4,
             [](const std::string& p) {
               return Json::array({"", p, {{"create", true}}});
             }),
        file("getDirectory", 8, 4,
             [](const std::string& p) {
               return Json::array({"", p, {{"create", true}}});
             }),
        file("copyTo", 8, 4,
             [doc](const std::string& p) {
               return Json::array({p, doc, "c"});
             }),
        file("copyTo", 8, 6,
             [mine](const std::string& p) {
               return Json::array({mine, p, "canary.txt"});
             }),
        file("moveTo", 8, 4,
             [doc](const std::string& p) {
               return Json::array({p, doc, "m"});
             }),
        file("getMetadata", 8, 4,
             [](const std::string& p) {
               return Json::array({p, true});
             }),
        file("getFileMetadata", 8, 4, one),
        file("getParent", 8, 4, one),
        file("readEntries", 8, 4, one),
        // A file URL's escapes are decoded once: the escaped NUL is a NUL.
        file("resolveLocalFileSystemURL", 5, 4, one, 5),
        file("getFileInfo", 8, 4,
             [](const std::string& p) {
               return Json{{"filePath", p}};
             }),
        file("getAudioInfo", 8, 4,
             [](const std::string& p) {
               return Json{{"filePath", p}};
             }),
        {"File", "getImageInfo",
         [](const std::string& p, const std::string& cb) {
           return Json::array({cb, p});
         },
         8, 4},
        {"File", "getImageInfo",
         [](const std::string& p, const std::string& cb) {
           return Json::array({cb, "http://127.0.0.1:9/x.png", p});
         },
         8, 6},
        {"Zip", "compress",
         [](const std::string& p, const std::string& cb) {
           return Json::array({p, "_doc/out.zip", cb});
         },
         -1, -4},
        {"Zip", "compress",
         [](const std::string& p, const std::string& cb) {
           return Json::array({"_doc/mine.txt", p, cb});
         },
         -1, -1},
        {"Zip", "decompress",
         [](const std::string& p, const std::string& cb) {
           return Json::array({p, "_doc/unzipped/", cb});
         },
         -1, 4},
        {"Zip", "decompress",
         [](const std::string& p, const std::string& cb) {
           return Json::array({"_doc/mine.txt", p, cb});
         },
         -1, 5},
        {"Zip", "compressImage",
         [](const std::string& p, const std::string& cb) {
           return Json::array({{{"src", p}}, cb});
         },
         -1, -1},
        {"Zip", "compressImage",
         [](const std::string& p, const std::string& cb) {
           return Json::array({{{"src", "_doc/mine.png"}, {"dst", p}}, cb});
         },
         -1, -1},
        {"Zip", "compressVideo",
         [](const std::string& p, const std::string& cb) {
           return Json::array({{{"src", p}}, cb});
         },
         -1, -4},
        {"Zip", "compressVideo",
         [](const std::string& p, const std::string& cb) {
           return Json::array({{{"src", "_doc/mine.txt"}, {"filename", p}}, cb});
         },
         -1, 5},
        {"Audio", "RecorderExecMethod",
         [](const std::string& p, const std::string& cb) {
           return Json::array({"record", Json::array({"r-" + cb, cb, {{"filename", p}}})});
         },
         1, 1},
        {"Gallery", "save",
         [](const std::string& p, const std::string& cb) {
           return Json::array({p, cb});
         },
         -3, -3},
        {"Camera", "captureImage",
         [](const std::string& p, const std::string& cb) {
           return Json::array({cb, {{"filename", p}}});
         },
         2, 2},
        {"NativeObj", "load",
         [](const std::string& p, const std::string& cb) {
           return Json::array({"bmp", p, cb});
         },
         -1, -1},
        {"NativeObj", "save",
         [](const std::string& p, const std::string& cb) {
           return Json::array({"bmp", p, Json::object(), cb});
         },
         -1, -1},
    };
    return out;
  }

  fs::path data_;
  fs::path outside_;
  fs::path work_;
  std::string doc_;
  std::map<std::string, std::string> snapshot_;
};

TEST_F(PagePathsHostAppTest, HostilePathsAreRefusedWithTheFeaturesErrorAndNothingOutsideIsTouched) {
  PageScript script;
  // A bitmap with an image, for the bitmap's load and save.
  script.execSync("NativeObj", "Bitmap", Json::array({"bmp", "page", nullptr}));
  struct Expected {
    std::string what;
    Json code;
    // The text says why: the path leads out of the sandbox.
    bool saysOutside = false;
  };
  std::map<std::string, Expected> expected;
  int n = 0;
  const std::vector<Row> table = rows();
  for (const Row& row : table) {
    for (Form form : kForms) {
      // Features that read only absolute system paths see an escaped URL as a plain bad path.
      const std::string cb = "cb" + std::to_string(++n);
      const bool image = row.action == "compressImage" || row.action == "getImageInfo";
      const std::string path = hostile(form, image ? "canary.png" : "canary.txt");
      script.exec(row.feature, row.action, row.args(path, cb)).wait(cb, 30);
      Json code = hasNul(form) ? row.nulError : row.outsideError;
      if (form == Form::kEscapedNul) {
        code = row.escapedError.is_null() ? row.outsideError : row.escapedError;
      }
      expected[cb] = {
          row.feature + "." + row.action + " " + row.args("PATH", cb).dump() + ", " + nameOf(form),
          code,
          leadsOut(form) &&
              (row.feature == "File" || row.feature == "Zip" || row.feature == "Gallery")};
    }
  }
  // A notification's icon and a request's URL answer no error of their own: the message goes out
  // without the icon, and the request fails.
  std::vector<std::pair<std::string, std::string>> requests;
  for (Form form : kForms) {
    const std::string path = hostile(form, "canary.png");
    script.exec("Push", "createMessage", Json::array({"icon", nullptr, {{"icon", path}}}));
    const std::string id = "xhr" + std::to_string(++n);
    script.exec("XMLHttpRequest", "open",
                Json::array({id, "GET", path.starts_with("file:") ? path : "file://" + path}));
    script.exec("XMLHttpRequest", "send", Json::array({id, id + "cb"})).wait(id + "cb", 30);
    requests.emplace_back(id + "cb", nameOf(form));
  }
  script.waitIdle();
  const HostRun run = script.play(
      {.data = data_,
       .work = work_,
       .device = {{"permissions", {{"photos", "authorized"}, {"notifications", "authorized"}}}}});
  for (const auto& [cb, want] : expected) {
    SCOPED_TRACE(want.what);
    const Json answer = run.answer(cb);
    // Without an answer the rest is still checked: what the call did outside.
    if (!answer.is_object()) {
      ADD_FAILURE() << "no answer\n" << run.errors;
      continue;
    }
    EXPECT_EQ(run.answers(cb).size(), 1u);
    EXPECT_EQ(answer.value("status", 0), 2) << answer.dump();
    const Json message = answer.value("message", Json());
    const Json code = message.is_object() ? message.value("code", Json()) : message;
    EXPECT_EQ(code, want.code) << answer.dump();
    if (want.saysOutside) {
      EXPECT_NE(answer.dump().find("outside the app's sandbox"), std::string::npos)
          << answer.dump();
    }
  }
  for (const auto& [cb, form] : requests) {
    SCOPED_TRACE("XMLHttpRequest to a file URL, " + form);
    const Json answer = run.answer(cb);
    ASSERT_TRUE(answer.is_object()) << "no answer\n" << run.errors;
    EXPECT_EQ(answer["message"].value("error", false), true) << answer.dump();
  }
  // Nothing was read: the canary's bytes are nowhere in what the page heard, nor in any file the
  // app keeps (a notification's copy of its icon, a download, an archive).
  const std::string output = run.output();
  EXPECT_EQ(output.find(kSecret), std::string::npos);
  EXPECT_EQ(output.find(ns::Base64::encode(std::string_view(kSecret))), std::string::npos);
  for (const auto& item : fs::recursive_directory_iterator(data_)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes.find(kSecret), std::string::npos) << item.path();
  }
  // Nothing was changed, created or removed outside the data folder.
  EXPECT_EQ(snapshotOutside(), snapshot_);
}

TEST_F(PagePathsHostAppTest, AFolderOutsideAnswersAlikeWhetherItExistsOrNot) {
  PageScript script;
  script.execSync("NativeObj", "Bitmap", Json::array({"bmp", "page", nullptr}));
  struct Pair {
    std::string what;
    std::string there;
    std::string missing;
    Json code;
  };
  std::vector<Pair> pairs;
  int n = 0;
  for (const Row& row : rows()) {
    const bool image = row.action == "compressImage" || row.action == "getImageInfo";
    const std::string name = image ? "mine.png" : "mine.txt";
    Pair pair{row.feature + "." + row.action + " " + row.args("PATH", "cb").dump(), "", "",
              row.outsideError};
    for (auto* cb : {&pair.there, &pair.missing}) {
      *cb = "cb" + std::to_string(++n);
      const std::string path =
          throughFolderOutside(cb == &pair.there ? "folder" : "nofolder", name);
      script.exec(row.feature, row.action, row.args(path, *cb)).wait(*cb, 30);
    }
    pairs.push_back(std::move(pair));
  }
  script.waitIdle();
  const HostRun run = script.play(
      {.data = data_,
       .work = work_,
       .device = {{"permissions", {{"photos", "authorized"}, {"notifications", "authorized"}}}}});
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.what);
    const Json there = run.answer(pair.there);
    const Json missing = run.answer(pair.missing);
    ASSERT_TRUE(there.is_object() && missing.is_object()) << "no answer\n" << run.errors;
    EXPECT_EQ(run.answers(pair.there).size(), 1u);
    EXPECT_EQ(run.answers(pair.missing).size(), 1u);
    EXPECT_EQ(there, missing);
    const Json message = there.value("message", Json());
    EXPECT_EQ(message.is_object() ? message.value("code", Json()) : message, pair.code)
        << there.dump();
  }
  EXPECT_EQ(snapshotOutside(), snapshot_);
  std::ifstream mine(fs::path(doc_) / "mine.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");
}

// A file request follows a link that stays inside and reads the file there; through the link
// that leads out it fails, as any refused request does.
TEST_F(PagePathsHostAppTest, AFileRequestFollowsALinkInsideAndNotOneLeadingOut) {
  fs::create_directories(fs::path(doc_) / "sub");
  std::ofstream(fs::path(doc_) / "sub" / "page.txt") << "inside";
  fs::create_directory_symlink(fs::path(doc_) / "sub", fs::path(doc_) / "in");
  PageScript script;
  const std::pair<const char*, std::string> requests[] = {
      {"in", "file://" + doc_ + "/in/page.txt"},
      {"out", "file://" + doc_ + "/link/canary.txt"},
  };
  for (const auto& [id, url] : requests) {
    script.exec("XMLHttpRequest", "open", Json::array({id, "GET", url}));
    script.exec("XMLHttpRequest", "send", Json::array({id, std::string(id) + "cb"}))
        .wait(std::string(id) + "cb", 30);
  }
  script.waitIdle();
  const HostRun run = script.play({.data = data_, .work = work_});
  std::string inside;
  for (const Json& answer : run.answers("incb")) {
    if (answer["message"].contains("responseText")) {
      inside = answer["message"]["responseText"].get<std::string>();
    }
  }
  EXPECT_EQ(inside, "inside") << run.output();
  const std::vector<Json> out = run.answers("outcb");
  ASSERT_FALSE(out.empty()) << run.errors;
  EXPECT_EQ(out.back()["message"].value("error", false), true) << out.back().dump();
  EXPECT_EQ(run.output().find(kSecret), std::string::npos);
}

}  // namespace
