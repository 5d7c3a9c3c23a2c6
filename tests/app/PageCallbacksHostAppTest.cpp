// How calls and their callback ids meet, end to end in hostapp: a call without a usable callback
// id still does its work, answers nowhere and is told once; two calls in flight under one id each
// get their answers; calls that take no callback open none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;
using omvi::testing::PageScript;

// As in the nearest-name tests, the page's "_doc/" paths land in callbacksDoc.
fs::path callbacksData() { return omvi::testing::sandbox() / "data"; }
fs::path callbacksDoc() { return callbacksData() / "apps" / "omviapp" / "doc"; }

// Reads the whole file as bytes. A file that cannot be read gives an empty string, so a "done"
// check fails instead of throwing.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of standard error that warn about script line `line`.
std::vector<std::string> warningsOfLine(const HostRun& run, int line) {
  std::vector<std::string> out;
  const std::string mark = "line " + std::to_string(line) + ": warning: ";
  // errorsOfLine returns a temporary vector that lives through the loop, so its strings can be
  // moved out.
  for (std::string& text : run.errorsOfLine(line)) {
    if (text.starts_with(mark)) out.push_back(std::move(text));
  }
  return out;
}

// A 2 x 2 PNG as a data URL.
constexpr const char* kTinyPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwH4QZ"
    "YAwAR8oH+WdZbrcAAAAASUVORK5CYII=";

// Each row's call lacks its callback id, given as null or as "". The row checks on disk, or
// through later reads, that the work was done, and that exactly one warning names that call's
// script line.
TEST(PageCallbacksHostAppTest, ACallWithoutAUsableCallbackIdDoesItsWorkAnswersNowhereAndWarnsOnce) {
  // These files are seeded so each row's work is visible afterwards. w.txt is overwritten, t.txt
  // is cut down, r.txt is removed, b.bin is filled, and the quiet folder receives the recording.
  const fs::path doc = callbacksDoc();
  fs::create_directories(doc / "quiet");
  std::ofstream(doc / "w.txt") << "old text";
  std::ofstream(doc / "t.txt") << "abcdef";
  std::ofstream(doc / "r.txt") << "remove me";
  std::ofstream(doc / "b.bin") << "";

  struct Row {
    const char* what;
    // The warning's text after "line N: warning: ".
    std::string warning;
    std::function<void(PageScript&)> call;
    // Whether the work was done, after the run.
    std::function<bool(const HostRun&)> done;
  };
  // Rows whose id is null expect "is missing", and rows whose id is "" expect "is empty".
  const std::string missing = " is missing: the call is done, but its answer goes nowhere";
  const std::string empty = " is empty: the call is done, but its answer goes nowhere";
  const std::vector<Row> rows = {
      {"File.getFile {create: true}", "File.getFile: argument 0 (callback id)" + missing,
       [&](PageScript& s) {
         // Done when the requested file exists, since the answer that would say so goes nowhere.
         s.exec("File", "getFile",
                Json::array({nullptr, {doc.string(), "made.txt", {{"create", true}}}}));
       },
       [&](const HostRun&) { return fs::exists(doc / "made.txt"); }},
      {"File.write", "File.write: argument 0 (callback id)" + missing,
       [&](PageScript& s) {
         // Done only when the whole file reads "hello", with no trace of "old text" left.
         s.exec("File", "write", Json::array({nullptr, {(doc / "w.txt").string(), "hello", 0}}));
       },
       [&](const HostRun&) { return fileText(doc / "w.txt") == "hello"; }},
      {"File.writeAsBinary", "File.writeAsBinary: argument 0 (callback id)" + empty,
       [&](PageScript& s) {
         s.exec("File", "writeAsBinary",
                Json::array({"", {(doc / "b.bin").string(), "Ynl0ZXM=", 0}}));
       },
       [&](const HostRun&) { return fileText(doc / "b.bin") == "bytes"; }},
      {"File.truncate", "File.truncate: argument 0 (callback id)" + missing,
       [&](PageScript& s) {
         // The expected "cde" is the three bytes of "abcdef" that start at offset 2.
         s.exec("File", "truncate", Json::array({nullptr, {(doc / "t.txt").string(), 3, 2}}));
       },
       [&](const HostRun&) { return fileText(doc / "t.txt") == "cde"; }},
      {"File.remove", "File.remove: argument 0 (callback id)" + missing,
       [&](PageScript& s) {
         s.exec("File", "remove", Json::array({nullptr, {(doc / "r.txt").string()}}));
       },
       [&](const HostRun&) { return !fs::exists(doc / "r.txt"); }},
      {"Storage.setItemAsync", "Storage.setItemAsync: argument 0 (callback id)" + missing,
       [](PageScript& s) {
         // There is no answer to read, so the getItem of "kept" at the end of the script must
         // answer "string:yes".
         s.exec("Storage", "setItemAsync", Json::array({nullptr, "kept", "yes"}));
       },
       [](const HostRun& run) {
         const auto answers = run.syncAnswers();
         return std::find(answers.begin(), answers.end(), "string:yes") != answers.end();
       }},
      {"Storage.removeItemAsync", "Storage.removeItemAsync: argument 0 (callback id)" + empty,
       [](PageScript& s) {
         // The key is set synchronously first, so the later getItem answering "null:" proves the
         // removal happened.
         s.execSync("Storage", "setItem", Json::array({"gone", "soon"}));
         s.exec("Storage", "removeItemAsync", Json::array({"", "gone"}));
       },
       [](const HostRun& run) {
         const auto answers = run.syncAnswers();
         return std::find(answers.begin(), answers.end(), "null:") != answers.end();
       }},
      {"NativeObj.save", "NativeObj.save: argument 3 (callback id)" + missing,
       [](PageScript& s) {
         // These setup calls make and load a bitmap. Only save lacks its id, and save's line is
         // the one the warning names.
         s.exec("NativeObj", "Bitmap", Json::array({"bmp", "page-bmp", nullptr}));
         s.exec("NativeObj", "loadBase64Data", Json::array({"bmp", kTinyPng, "loaded"}));
         s.wait("loaded");
         // save gets no argument 3, so its callback id is missing.
         s.exec("NativeObj", "save", Json::array({"bmp", "_doc/saved.png", {{"format", "png"}}}));
       },
       [&](const HostRun&) {
         std::error_code ec;
         // Any file whose name starts with "saved" counts, whatever suffix the save adds.
         for (const auto& entry : fs::directory_iterator(doc, ec)) {
           if (entry.path().filename().string().starts_with("saved")) return true;
         }
         return false;
       }},
      {"Audio record", "Audio.RecorderExecMethod: argument 1, element 1 (callback id)" + missing,
       [](PageScript& s) {
         // Element 1, the callback id, is null. The record is stopped below, and the row is done
         // when the quiet folder is no longer empty.
         s.exec("Audio", "RecorderExecMethod",
                Json::array({"record", {"quiet", nullptr, {{"filename", "_doc/quiet/"}}}}));
         s.advance(1);
         s.exec("Audio", "RecorderExecMethod", Json::array({"stop", {"quiet"}}));
       },
       [&](const HostRun&) {
         std::error_code ec;
         return !fs::is_empty(doc / "quiet", ec);
       }},
      {"Zip.compress", "Zip.compress: argument 2 (callback id)" + missing,
       [](PageScript& s) {
         // With only two arguments, the callback id at argument 2 is missing.
         s.exec("Zip", "compress", Json::array({"_doc/w.txt", "_doc/w.zip"}));
       },
       [&](const HostRun&) { return fs::exists(doc / "w.zip"); }},
      {"NativeUI.alert", "NativeUI.alert: argument 1, element 1 (callback id)" + missing,
       [](PageScript& s) {
         // The alert's callback id is null. Tapping "Hush" ends it, and the run exits 0 only if
         // the button was there to tap.
         s.exec("NativeUI", "alert", Json::array({nullptr, {"Quiet", nullptr, "Note", "Hush"}}));
         s.advance(0.5);
         s.tap("Hush");
       },
       // The alert was there to tap.
       [](const HostRun& run) { return run.status == 0; }},
  };

  PageScript script;
  std::vector<int> lines;
  // Each row first plays into a scratch script so its text can be searched. The operation comes
  // from the warning's text before the first ":" and after the ".". For example, "NativeObj.save:
  // …" gives "\"action\":\"save\"".
  for (const Row& row : rows) {
    // The call that lacks its id is the row's first of the operation the warning names; setup
    // calls of other operations may come before it.
    PageScript call;
    row.call(call);
    const std::string named = row.warning.substr(0, row.warning.find(':'));
    const std::string action = "\"action\":\"" + named.substr(named.find('.') + 1) + "\"";
    std::istringstream text(call.text());
    int found = 0, at = 0;
    // The loop stops at the first match, so for the recorder the record line is chosen, not the
    // stop.
    for (std::string line; std::getline(text, line) && !found;) {
      ++at;
      if (line.find(action) != std::string::npos) found = at;
    }
    ASSERT_NE(found, 0) << row.what << ": no " << action << " in\n" << call.text();
    // found is 1-based within the scratch script. Adding it to the main script's next line, minus
    // one, gives the call's own line number there.
    lines.push_back(script.nextLine() + found - 1);
    script += call;
    // A wait after each row keeps later rows' tellings off this row's lines.
    script.waitIdle();
  }
  // These two reads give the answers that the Storage rows' "done" checks search for.
  script.execSync("Storage", "getItem", Json::array({"kept"}));
  script.execSync("Storage", "getItem", Json::array({"gone"}));
  const HostRun run = script.play({.data = callbacksData()});
  ASSERT_EQ(run.status, 0) << run.errors;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_TRUE(rows[i].done(run));
    const auto warnings = warningsOfLine(run, lines[i]);
    // The warning must be told exactly once, not once per try or per answer.
    ASSERT_EQ(warnings.size(), 1u) << run.errors;
    EXPECT_EQ(warnings[0], "line " + std::to_string(lines[i]) + ": warning: " + rows[i].warning);
  }
  // Only the setup's callback was answered.
  for (const Json& answer : run.with("callback")) EXPECT_EQ(answer["callback"], "loaded");
  // No callback is reported as still open at the end of the run.
  EXPECT_EQ(run.errors.find("still open"), std::string::npos) << run.errors;
}

// Each row puts two calls in flight under one callback id. Each row plays on its own, and both
// calls must get a final answer.
TEST(PageCallbacksHostAppTest, TwoCallsInFlightUnderOneCallbackIdEachGetTheirAnswers) {
  omvi::testing::LoopbackServer server;
  server.server().Get("/text", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("some text", "text/plain");
  });
  server.start();
  const fs::path doc = callbacksDoc();
  fs::create_directories(doc);
  // z.txt is zipped first in the unzip row, so that there is an archive to decompress twice.
  std::ofstream(doc / "z.txt") << "zipped";

  struct Row {
    const char* what;
    std::string cb;
    std::function<void(PageScript&)> calls;
  };
  const std::vector<Row> rows = {
      {"two XHR sends", "same-xhr",
       [&](PageScript& s) {
         // Two requests are opened, then both are sent under the same callback id.
         for (const char* id : {"x1", "x2"}) {
           s.exec("XMLHttpRequest", "open", Json::array({id, "GET", server.url("/text")}));
         }
         s.exec("XMLHttpRequest", "send", Json::array({"x1", "same-xhr"}));
         s.exec("XMLHttpRequest", "send", Json::array({"x2", "same-xhr"}));
       }},
      {"two pending client infos", "same-push",
       [](PageScript& s) {
         s.exec("Push", "getClientInfoAsync", Json::array({"same-push"}));
         s.exec("Push", "getClientInfoAsync", Json::array({"same-push"}));
         // Both client-info calls stay pending until this event supplies the token.
         s.event("deviceToken", {{"token", "0a0b0c0d"}});
       }},
      {"two metadata reads", "same-file",
       [&](PageScript& s) {
         for (int i = 0; i < 2; ++i) {
           // The same metadata read is made twice under one id.
           s.exec("File", "getMetadata", Json::array({"same-file", {doc.string(), 1}}));
         }
       }},
      {"two unzips", "same-zip",
       [](PageScript& s) {
         s.exec("Zip", "compress", Json::array({"_doc/z.txt", "_doc/z.zip", "zipped"}));
         // The archive must exist before either decompress starts. The two unzips write to
         // different folders.
         s.wait("zipped");
         s.exec("Zip", "decompress", Json::array({"_doc/z.zip", "_doc/out1/", "same-zip"}));
         s.exec("Zip", "decompress", Json::array({"_doc/z.zip", "_doc/out2/", "same-zip"}));
       }},
      {"two alerts", "same-alert",
       [](PageScript& s) {
         s.exec("NativeUI", "alert", Json::array({nullptr, {"One", "same-alert", "A", "First"}}));
         s.exec("NativeUI", "alert", Json::array({nullptr, {"Two", "same-alert", "B", "Second"}}));
         s.advance(0.5);
         // The alerts are tapped in the opposite order to the one they were opened in.
         s.tap("Second");
         s.advance(0.5);
         s.tap("First");
       }},
      {"two recordings", "same-rec",
       [](PageScript& s) {
         for (const char* id : {"ra", "rb"}) {
           // Each recording has its own id, and both share "same-rec".
           s.exec("Audio", "RecorderExecMethod", Json::array({"record", {id, "same-rec"}}));
         }
         s.advance(1);
         for (const char* id : {"ra", "rb"}) {
           s.exec("Audio", "RecorderExecMethod", Json::array({"stop", {id}}));
         }
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PageScript script;
    row.calls(script);
    // The time and the wait let every answer in flight arrive before the run ends.
    script.advance(1);
    script.waitIdle();
    const HostRun run = script.play({.data = callbacksData()});
    ASSERT_EQ(run.status, 0) << run.errors;
    int finals = 0;
    for (const Json& answer : run.answers(row.cb)) {
      // An answer counts as final when keepCallback is absent or false. Each row expects exactly
      // two, one for each call.
      if (answer.value("keepCallback", false) == false) ++finals;
    }
    EXPECT_EQ(finals, 2) << run.output();
    EXPECT_EQ(run.errors.find("dropped a second answer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("still open"), std::string::npos) << run.errors;
  }
}

// Only Accelerometer.start opens a callback here. The other ids are given to calls that take none,
// and none of those ids may show up in standard error.
TEST(PageCallbacksHostAppTest, CallsThatTakeNoCallbackOpenNone) {
  PageScript script;
  // This stream stays open to the end, so it is the one callback reported as still open.
  script.exec("Accelerometer", "start", Json::array({"acc"}));
  script.exec("Accelerometer", "stop", Json::array({"x"}));
  script.exec("Proximity", "stop", Json::array({"y"}));
  script.exec("Camera", "stopVideoCapture", Json::array({"z"}));
  script.exec("File", "convertLocalFileSystemURL", Json::array({"_doc/"}));
  script.exec("Speech", "stopRecognize", Json::array({"w"}));
  script.waitIdle();
  const HostRun run = script.play({.data = callbacksData()});
  ASSERT_EQ(run.status, 0) << run.errors;
  // The one call that takes a callback, a stream, is the only one left open.
  for (const char* text : {"\"x\"", "\"y\"", "\"z\"", "\"_doc/\"", "\"w\""}) {
    EXPECT_EQ(run.errors.find(text), std::string::npos) << text << "\n" << run.errors;
  }
  // The open stream is reported with its id and its operation.
  EXPECT_NE(run.errors.find("\"acc\" (Accelerometer.start"), std::string::npos) << run.errors;
  // Giving an id to a call that takes none draws no warning.
  EXPECT_EQ(run.errors.find("warning: "), std::string::npos) << run.errors;
}

// Each row is a raw script line in a shape the call does not expect. Each must draw exactly its
// warning, or two warnings when two arguments are wrong.
TEST(PageCallbacksHostAppTest, ShapesThatUsedToDoNothingSilentlyAreToldOnce) {
  struct Row {
    Json call;
    std::string warning;
    // A second warning of the same line, when two arguments are wrong.
    std::string also = {};
  };
  const std::vector<Row> rows = {
      {{{"exec", "NativeUI"}, {"action", "alert"}, {"args", {"Hello", "cb-flat"}}},
       "NativeUI.alert: argument 1 (inputs) is not an array: this operation takes its inputs as an "
       "array at argument 1, \"args\": [null, [...]]; the call goes on without them"},
      {{{"exec", "NativeUI"}, {"action", "toast"}, {"args", Json::array()}},
       "NativeUI.toast: argument 1 (inputs) is missing: this operation takes its inputs as an "
       "array at argument 1, \"args\": [null, [...]]; the call goes on without them"},
      {{{"exec", "Audio"}, {"action", "RecorderExecMethod"}, {"args", {"record"}}},
       "Audio.RecorderExecMethod: argument 1 (record's arguments) is missing: the call does "
       "nothing; they go in an array after the name: [\"record\", [ID, ...]]"},
      {{{"exec", "Audio"}, {"action", "AudioExecMethod"}, {"args", {"plya", {"p1"}}}},
       "Audio.AudioExecMethod: argument 0 (sub-operation) \"plya\" names no sub-operation: the "
       "call does nothing; the nearest is \"play\""},
      {{{"exec", "Audio"},
        {"action", "AudioExecMethod"},
        {"args", {"addEventListener", {"p1", "play"}}}},
       "Audio.AudioExecMethod: argument 1, element 2 (callback id) is not a string: no listener "
       "is added"},
      {{{"exec", "Zip"}, {"action", "compress"}, {"args", {"cb-zip", "_doc/a.txt", "_doc/a.zip"}}},
       "Zip.compress: argument 2 (callback id) \"_doc/a.zip\" looks like a path: the arguments "
       "are [source, zip file, callback id]"},
      {{{"exec", "Zip"},
        {"action", "compressImage"},
        {"args", {"cb-image", {{"src", "_doc/a.png"}}}}},
       // Both places say what they got.
       "Zip.compressImage: argument 1 (callback id) is an object, not a string: the call is done, "
       "but its answer goes nowhere",
       "Zip.compressImage: argument 0 (options) is a string, not an object"},
      {{{"execSync", "Invocation"},
        {"action", "invoke"},
        {"args", {"NSNumber", "numberWithInt:", {{{"type", "float"}, {"value", 1}}}}}},
       "Invocation.invoke: argument 2, element 0 (typed argument) has no type the bridge takes "
       "(\"string\", \"number\", \"boolean\", \"object\", \"jsonObject\", \"null\", \"CGRect\", "
       "\"@selector\", \"struct\", \"block\"): that argument stays unset"},
      {{{"exec", "Storage"}, {"action", "clearAsync"}, {"args", {"cb-clear"}}},
       "Storage.clearAsync: argument 1 (any value) is missing: the operation takes 2 arguments, "
       "and a call with fewer answers -1 and does nothing"},
  };
  PageScript script;
  for (const Row& row : rows) {
    script.line(row.call);
    script.waitIdle();
  }
  const HostRun run = script.play({.data = callbacksData()});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].call.dump());
    // Each call is followed by its wait: line 2i + 1.
    std::vector<std::string> expected;
    // An empty "also" is skipped, so most rows expect a single warning.
    for (const std::string& warning : {rows[i].warning, rows[i].also}) {
      if (!warning.empty()) {
        expected.push_back("line " + std::to_string(2 * i + 1) + ": warning: " + warning);
      }
    }
    auto warnings = warningsOfLine(run, static_cast<int>(2 * i + 1));
    // Both lists are sorted, so the two compressImage warnings may be told in either order.
    std::sort(warnings.begin(), warnings.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warnings, expected) << run.errors;
  }
}

}  // namespace
