// Misspelt names in page calls and script lines, end to end in hostapp: an option key, a window
// sub-operation, a feature, an operation and an event spelt near a known one are told on standard
// error with the script line and the nearest known name, and the calls answer as they did; the
// same calls spelt right, and keys meant for other systems, are told nothing. What the app logs
// while a line plays names that line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;
using omvi::testing::PageScript;

// Every path here hangs off the test sandbox. The page's "_doc/" paths end up in nearestDoc, as
// the checks on "named.wav" and "not.zip" rely on.
fs::path nearestData() { return omvi::testing::sandbox() / "data"; }
fs::path nearestDoc() { return nearestData() / "apps" / "omviapp" / "doc"; }

// If the callback's answer is an object, this returns its "code", or a null Json when there is
// none. Any other answer, such as a bare number, is returned as it is. For example, {"code": -1,
// ...} gives -1.
Json errorCode(const HostRun& run, const std::string& callbackId) {
  const Json message = run.message(callbackId);
  return message.is_object() ? message.value("code", Json()) : message;
}

// Every row writes its lines into one script, which plays once. Each row's standard-error lines
// are then found by the script line number recorded before that row was written.
TEST(NearestNameHostAppTest, AMisspeltNameIsToldWithTheNearestAndTheAnswerStaysAsItWas) {
  // A row is one misspelling: a title for the trace, the lines that make it, the expected tellings
  // in order, and an optional check of the answers.
  struct Row {
    const char* what;
    // The first line written is the one told about.
    std::function<void(PageScript&)> lines;
    // What standard error says of that line, each after "line N: ", in order.
    std::vector<std::string> told;
    // The answers, as without the warning.
    std::function<void(const HostRun&)> answered;
  };
  // This is the shared middle of every unknown-key warning. A whole expected text reads, for
  // example, key "fileName" + ignored + "filename".
  const std::string ignored = ", which is ignored; the nearest known key is ";
  // Row order matters beyond the tellings. run.sync(n) counts synchronous answers across the whole
  // script, and run.with("exec") lists the refusals in script order. Adding or moving a row that
  // makes a synchronous call or a refusal shifts those indices.
  const std::vector<Row> rows = {
      {"the recorder's file name and sample rate",
       [](PageScript& s) {
         // The known keys are all lower case, so "fileName" and "sampleRate" differ from them only
         // in the case of one letter. Both keys are told, and the expected tellings keep that
         // order.
         s.exec("Audio", "RecorderExecMethod",
                {"record", {"r1", "rec", {{"fileName", "_doc/named.wav"}, {"sampleRate", 16000}}}});
         // The recording is given one unit of script time before it is stopped, so there is
         // something to write.
         s.advance(1);
         s.exec("Audio", "RecorderExecMethod", {"stop", {"r1"}});
         // Holds the script until "rec" is answered, so run.message("rec") holds the recorded
         // path.
         s.wait("rec");
       },
       {"warning: Audio.RecorderExecMethod: argument 1, element 2 (record's options) has the "
        "unknown key \"fileName\"" +
            ignored + "\"filename\"",
        "warning: Audio.RecorderExecMethod: argument 1, element 2 (record's options) has the "
        "unknown key \"sampleRate\"" +
            ignored + "\"samplerate\""},
       [](const HostRun& run) {
         // The recording goes where it goes without a name.
         const std::string path = run.message("rec").get<std::string>();
         // The default "_doc/Recorder_….wav" name shows that the misspelt fileName took no part.
         EXPECT_TRUE(path.starts_with("_doc/Recorder_") && path.ends_with(".wav")) << path;
         // Nothing was written under the name the misspelt key asked for.
         EXPECT_FALSE(fs::exists(nearestDoc() / "named.wav"));
       }},
      {"the camera's resolution",
       [](PageScript& s) {
         // "resulution" is one letter away from "resolution".
         s.exec("Camera", "captureImage", {"shot", {{"resulution", "640*480"}}});
         // Lets the capture answer before the next row's line, so its warning stays on this row's
         // script line.
         s.waitIdle();
       },
       {"warning: Camera.captureImage: argument 1 (options) has the unknown key \"resulution\"" +
        ignored + "\"resolution\""},
       [](const HostRun& run) {
         // The answer is the same code 2 "no support" that the camera gives for a call without the
         // misspelt key.
         EXPECT_EQ(run.message("shot"), (Json{{"code", 2}, {"message", "no support"}}));
       }},
      {"the toast's duration",
       [](PageScript& s) {
         // Argument 0 is null, so the toast has no callback to answer and the row has no answer
         // check.
         s.exec("NativeUI", "toast", {nullptr, {"Saved", {{"duraton", "long"}}}});
       },
       {"warning: NativeUI.toast: argument 1, element 1 (options) has the unknown key "
        "\"duraton\"" +
        ignored + "\"duration\""},
       nullptr},
      {"compressImage's source, far from \"src\" but in an object of no other keys",
       [](PageScript& s) {
         // "source" is several edits from "src". The options object has no other keys, and the
         // nearest key is still named.
         s.exec("Zip", "compressImage", {{{"source", "_doc/a.png"}}, "small"});
         // The wait puts the compressImage answer in the run, so errorCode can read its -1.
         s.wait("small");
       },
       {"warning: Zip.compressImage: argument 0 (options) has the unknown key \"source\"" +
        ignored + "\"src\""},
       [](const HostRun& run) { EXPECT_EQ(errorCode(run, "small"), -1); }},
      {"a window sub-operation",
       [](PageScript& s) {
         // execMethod answers nothing, so only the warning is checked.
         s.exec("UI", "execMethod", {"NWindow", "sho", {"w1", Json::array()}});
       },
       {"warning: UI.execMethod: argument 1 (sub-operation) \"sho\" names no sub-operation of "
        "execMethod: the call does nothing; the nearest is \"show\""},
       nullptr},
      {"a synchronous window sub-operation",
       [](PageScript& s) {
         // This is the first synchronous call in the script, which is why its null answer is
         // run.sync(0).
         s.execSync("UI", "syncExecMethod", {"NWindow", "getUrll", {"w1", Json::array()}});
       },
       {"warning: UI.syncExecMethod: argument 1 (sub-operation) \"getUrll\" names no "
        "sub-operation of syncExecMethod: the call does nothing; the nearest is \"getUrl\""},
       [](const HostRun& run) { EXPECT_EQ(run.sync(0), Json()); }},
      {"a feature",
       [](PageScript& s) {
         // Feature and operation refusals carry no "warning:" prefix. The run records them as
         // "exec" messages, and this one is at index 0.
         s.exec("Zipp", "compress", {"_doc/a.txt", "_doc/a.zip", "zipped"});
       },
       {"Zipp.compress: feature \"Zipp\" not found; the nearest is \"Zip\""},
       [](const HostRun& run) {
         // The runtime's refusal, as the page gets it.
         EXPECT_EQ(run.with("exec").at(0)["error"],
                   (Json{{"code", -3}, {"message", "feature \"Zipp\" not found"}}));
       }},
      {"an operation",
       [](PageScript& s) {
         // This is the second refusal in script order, so it is at index 1. Swapping this row with
         // the feature row swaps the two indices.
         s.exec("Zip", "compres", {"_doc/a.txt", "_doc/a.zip", "zipped"});
       },
       {"Zip.compres: operation \"compres\" of feature \"Zip\" not found; the nearest is "
        "\"compress\""},
       [](const HostRun& run) {
         EXPECT_EQ(run.with("exec").at(1)["error"],
                   (Json{{"code", -3},
                         {"message", "operation \"compres\" of feature \"Zip\" not found"}}));
       }},
      {"an event",
       [](PageScript& s) {
         // The event name is misspelt by swapping two letters.
         s.event("netwrok", {{"type", "none"}});
       },
       {"unknown event \"netwrok\"; the nearest is \"network\""},
       nullptr},
      {"a rotation's orientation",
       [](PageScript& s) {
         // Here the event is known and its value is misspelt. Only the case of one letter differs
         // from "landscapeLeft".
         s.event("rotate", {{"orientation", "landscapeleft"}});
       },
       {"unknown orientation \"landscapeleft\"; the nearest is \"landscapeLeft\""},
       nullptr},
      {"a selector of a native class",
       [](PageScript& s) {
         // The synchronous answer is a string holding JSON, so it is parsed before it is compared.
         // It is the second synchronous answer, at index 1.
         s.execSync("Invocation", "invoke", {"UILabel", "allco", Json::array()});
       },
       {"warning: Invocation.invoke: argument 1 (selector) \"allco\" names no method of UILabel: "
        "the call answers error -3; the nearest is \"alloc\""},
       [](const HostRun& run) {
         EXPECT_EQ(
             Json::parse(run.sync(1).get<std::string>(), nullptr, false),
             (Json{{"code", -3},
                   {"message", "UILabel has no method \"allco\"; the nearest is \"alloc\""}}));
       }},
      // A class name no class has: each operation that names one answers the same error.
      {"a class to call",
       [](PageScript& s) {
         // This one and the next three rows are the Invocation operations that take a class name.
         // Their answers are run.sync(2) through run.sync(5), in row order.
         s.execSync("Invocation", "invoke", {"UILabl", "alloc", Json::array()});
       },
       {"warning: Invocation.invoke: argument 0 (class name) \"UILabl\" names no class: the "
        "call answers error -3; the nearest is \"UILabel\""},
       [](const HostRun& run) {
         // Here the answer's message names the nearest class, as the warning does.
         EXPECT_EQ(
             Json::parse(run.sync(2).get<std::string>(), nullptr, false),
             (Json{{"code", -3}, {"message", "no class \"UILabl\"; the nearest is \"UILabel\""}}));
       }},
      {"a class to make",
       [](PageScript& s) { s.execSync("Invocation", "__newObject", {"UIVeiw"}); },
       {"warning: Invocation.__newObject: argument 0 (class name) \"UIVeiw\" names no class: the "
        "call answers error -3; the nearest is \"UIView\""},
       [](const HostRun& run) {
         // The misspelling in "UIVeiw" swaps two letters of "UIView".
         EXPECT_EQ(
             Json::parse(run.sync(3).get<std::string>(), nullptr, false),
             (Json{{"code", -3}, {"message", "no class \"UIVeiw\"; the nearest is \"UIView\""}}));
       }},
      {"a class to list",
       [](PageScript& s) { s.execSync("Invocation", "import", {"UILabl"}); },
       {"warning: Invocation.import: argument 0 (class name) \"UILabl\" names no class: the "
        "call answers error -3; the nearest is \"UILabel\""},
       [](const HostRun& run) {
         // The same misspelt class as the invoke row gives the same error text.
         EXPECT_EQ(
             Json::parse(run.sync(4).get<std::string>(), nullptr, false),
             (Json{{"code", -3}, {"message", "no class \"UILabl\"; the nearest is \"UILabel\""}}));
       }},
      {"a class chain",
       [](PageScript& s) { s.execSync("Invocation", "__inheritList", {"UILabl"}); },
       {"warning: Invocation.__inheritList: argument 0 (class name) \"UILabl\" names no class: "
        "the call answers error -3; the nearest is \"UILabel\""},
       [](const HostRun& run) {
         // This is the last synchronous answer the rows make, index 5.
         EXPECT_EQ(
             Json::parse(run.sync(5).get<std::string>(), nullptr, false),
             (Json{{"code", -3}, {"message", "no class \"UILabl\"; the nearest is \"UILabel\""}}));
       }},
      {"what the log feature writes",
       [](PageScript& s) {
         // What the Log feature writes is expected under this script line, like any telling.
         s.exec("Log", "logLevel", {"WARN", "careful"});
       },
       {"[WARN] : careful"},
       nullptr},
      {"what a feature logs while the line plays",
       [](PageScript& s) {
         // The Push feature's own message about the refused call is tied to the line that played.
         s.exec("Push", "createMessage", {"", nullptr, Json::object()});
       },
       {"push: createMessage refused"},
       nullptr},
  };
  // nextLine is read before each row writes, so lines[i] is the number of the row's first line,
  // the one its tellings name.
  PageScript script;
  std::vector<int> lines;
  for (const Row& row : rows) {
    lines.push_back(script.nextLine());
    row.lines(script);
  }
  // The script plays once for all rows, with the sandbox's data folder.
  const HostRun run = script.play({.data = nearestData()});
  // The feature, the operation and the event fail their lines, as they did.
  EXPECT_EQ(run.status, 1) << run.errors;
  // Each row is checked on its own. SCOPED_TRACE names the row in any failure.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const auto told = run.errorsOfLine(lines[i]);
    // The count is compared separately, and the loop below stops at the shorter list, so a missing
    // or extra telling fails without reading past either vector.
    EXPECT_EQ(told.size(), rows[i].told.size()) << run.errors;
    for (std::size_t j = 0; j < std::min(told.size(), rows[i].told.size()); ++j) {
      const std::string expected = "line " + std::to_string(lines[i]) + ": " + rows[i].told[j];
      // Only the start of each telling is fixed, so text after the expected part, such as a
      // trailing hint, does not fail the row.
      EXPECT_TRUE(told[j].starts_with(expected)) << told[j] << "\nexpected " << expected;
    }
    // Rows whose answer is left unchecked hold nullptr here.
    if (rows[i].answered) rows[i].answered(run);
  }
}

// These are the same calls as the first test, spelt right, plus keys no known key is near.
// Standard error must carry no nearest-name hint at all.
TEST(NearestNameHostAppTest, CallsSpeltRightAndKeysForOtherSystemsAreToldNothing) {
  PageScript script;
  // Keys no near miss of the known ones: another system's, passed along by the page.
  script.exec("Audio", "RecorderExecMethod",
              {"record", {"r1", "rec", {{"filename", "_doc/named.wav"}, {"samplerate", 16000}}}});
  // As in the misspelt row, the recording gets one unit of script time before the stop.
  script.advance(1);
  script.exec("Audio", "RecorderExecMethod", {"stop", {"r1"}});
  script.wait("rec");
  // "optimize" and the nested "crop" object are passed through without a telling.
  script.exec("Camera", "captureImage",
              {"shot", {{"resolution", "640*480"}, {"optimize", true}, {"crop", {{"width", 2}}}}});
  // "zIndex" rides along with the known "duration" and is told nothing.
  script.exec("NativeUI", "toast", {nullptr, {"Saved", {{"duration", "long"}, {"zIndex", 3}}}});
  script.exec("Zip", "compressImage", {{{"src", "_doc/a.png"}}, "small"});
  script.wait("small");
  script.exec("UI", "execMethod", {"NWindow", "show", {"w1", Json::array()}});
  script.execSync("UI", "syncExecMethod", {"NWindow", "getUrl", {"w1", Json::array()}});
  script.exec("Zip", "compress", {"_doc/a.txt", "_doc/a.zip", "zipped"});
  // Here the event name is the known "network", so it is told nothing.
  script.event("network", {{"type", "wifi"}});
  const HostRun run = script.play({.data = nearestData()});
  omvi::testing::expectWarning(run, nullptr);
  // With "filename" spelt right, the recording lands under the page's own name.
  EXPECT_EQ(run.message("rec"), "_doc/named.wav");
  // A search of all of standard error, not only one line, shows that no telling offered a nearest
  // name.
  EXPECT_EQ(run.errors.find("the nearest"), std::string::npos) << run.errors;
}

// A misspelt name of a megabyte is far longer than every name it could mean: it is told without a
// nearest name, and the calls around it answer as a short misspelling's do.
TEST(NearestNameHostAppTest, AMegabyteNameIsToldWithoutANearestAndAnswered) {
  // Appends 1 << 20 = 1,048,576 copies of the letter. "Zip" with 'p' becomes "Zippp…", which is
  // 1,048,579 characters.
  const auto longer = [](const std::string& start, char letter) {
    return start + std::string(std::size_t{1} << 20, letter);
  };
  // A row fixes how its single telling starts and ends. A null toldStart means the row expects no
  // telling at all.
  struct Row {
    const char* what;
    std::function<void(PageScript&)> lines;
    // What standard error says of the line, after "line N: ", and how it ends; nullptr: nothing.
    const char* toldStart;
    std::string toldEnd;
  };
  // Each misspelling is the short misspelling from the first test or a near miss, padded to a
  // megabyte. The tellings must still echo the whole name and offer no nearest one.
  const std::vector<Row> rows = {
      {"a feature",
       [&](PageScript& s) {
         // The refusal's text echoes the whole padded feature name and ends at "not found".
         s.exec(longer("Zip", 'p'), "compress", {"_doc/a", "_doc/a.zip", "z"});
       },
       "Zippp", "\" not found"},
      {"an operation",
       [&](PageScript& s) {
         s.exec("Zip", longer("compres", 's'), {"_doc/a", "_doc/a.zip", "z"});
       },
       "Zip.compresss", "of feature \"Zip\" not found"},
      {"a key of an object of no other keys",
       [&](PageScript& s) {
         // Unlike the short "source", this key of an options object with no other keys is told
         // with no nearest key.
         s.exec("Zip", "compressImage", {{{longer("sr", 'c'), "_doc/a.png"}}, "small"});
         s.wait("small");
       },
       "warning: Zip.compressImage: argument 0 (options) has the unknown key \"srccc",
       "\", which is ignored"},
      {"a key of an object that passes other keys",
       [&](PageScript& s) {
         // The camera's options take other keys, and a megabyte key there is told nothing at all.
         s.exec("Camera", "captureImage", {"shot", {{longer("resulution", 'n'), "640*480"}}});
         s.waitIdle();
       },
       nullptr, ""},
      {"a window selector",
       [&](PageScript& s) {
         // The trailing ":" makes the padded text a selector, passed as argument 2.
         s.execSync("UI", "NViewsyncExecMethod",
                    {"UI", nullptr, longer("JSWindow_findViewByI", 'd') + ":", Json::array()});
       },
       "warning: UI.NViewsyncExecMethod: argument 2 (selector) \"JSWindow_findViewByIdd",
       "names no operation: the call answers null"},
      {"a window sub-operation",
       [&](PageScript& s) {
         s.exec("UI", "execMethod", {"NWindow", longer("sho", 'o'), {"w1", Json::array()}});
       },
       "warning: UI.execMethod: argument 1 (sub-operation) \"shooo",
       "names no sub-operation of execMethod: the call does nothing"},
      {"a recorder sub-operation",
       [&](PageScript& s) {
         // The padded sub-operation name takes argument 0's place, with its inputs given as an
         // empty options object.
         s.exec("Audio", "RecorderExecMethod",
                {longer("recor", 'd'), {"r1", "rec", Json::object()}});
       },
       "warning: Audio.RecorderExecMethod: argument 0 (sub-operation) \"recordd",
       "names no sub-operation: the call does nothing"},
      {"an event", [&](PageScript& s) { s.event(longer("netwrok", 'k')); },
       "unknown event \"netwrokk", "kk\""},
      {"a window event",
       [&](PageScript& s) {
         s.line({{"windowEvent", longer("popGestureStar", 't')}});
       },
       "unknown window event \"popGestureStartt", "tt\""},
      {"a command word",
       [&](PageScript& s) {
         // The command word is the line's own key, so the telling comes from reading the script
         // and not from any feature.
         s.line({{longer("wia", 't'), "idle"}});
       },
       "no command in the line: \"wiatt", "tt\" is not a command word"},
  };
  PageScript script;
  std::vector<int> lines;
  for (const Row& row : rows) {
    lines.push_back(script.nextLine());
    row.lines(script);
  }
  // This synchronous call comes after the rows. It and the window selector's call make the two
  // answers that syncAnswers is compared with below, in script order.
  script.execSync("Storage", "getItem", {"greeting"});
  const HostRun run = script.play({.data = nearestData()});
  // Only the rows that are refused fail their lines, which makes the status 1.
  EXPECT_EQ(run.status, 1) << "the feature, the operation and the events fail their lines";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const auto told = run.errorsOfLine(lines[i]);
    if (!rows[i].toldStart) {
      // The streamed text runs only when the check fails, and then told is not empty, so front()
      // has an element.
      EXPECT_TRUE(told.empty()) << told.front().substr(0, 200);
      continue;
    }
    // ASSERT stops the test here, so the checks below never index an empty list.
    ASSERT_EQ(told.size(), 1u) << run.errors.substr(0, 2000);
    const std::string start = "line " + std::to_string(lines[i]) + ": " + rows[i].toldStart;
    EXPECT_TRUE(told[0].starts_with(start)) << told[0].substr(0, 200);
    EXPECT_TRUE(told[0].ends_with(rows[i].toldEnd)) << told[0].substr(told[0].size() - 200);
    // No telling of a megabyte name offers a nearest one.
    EXPECT_EQ(told[0].find("nearest"), std::string::npos);
  }
  // The runtime's refusals, as the page gets them.
  const auto refused = run.with("exec");
  // Only the feature row and the operation row are refused by the runtime.
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0]["error"]["code"], -3);
  // The page gets the full megabyte name back in the refusal.
  EXPECT_EQ(refused[0]["error"]["message"], "feature \"" + longer("Zip", 'p') + "\" not found");
  EXPECT_EQ(refused[1]["error"]["message"],
            "operation \"" + longer("compres", 's') + "\" of feature \"Zip\" not found");
  // These answers match the short misspellings in the first test.
  EXPECT_EQ(errorCode(run, "small"), -1);
  EXPECT_EQ(run.message("shot"), (Json{{"code", 2}, {"message", "no support"}}));
  EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{"<nil>", "null:"}));
}

TEST(NearestNameHostAppTest, AnUnzipThatFailsInTheBackgroundNamesTheLineThatPlayed) {
  // The doc folder may not exist yet in a fresh sandbox.
  fs::create_directories(nearestDoc());
  // The file has a zip name but holds plain text, so decompressing it must fail.
  std::ofstream(nearestDoc() / "not.zip") << "plain text, no archive";
  PageScript script;
  script.exec("Zip", "decompress", {"_doc/not.zip", "_doc/out/", "unzipped"});
  script.wait("unzipped");
  const HostRun run = script.play({.data = nearestData()});
  // The failed unzip answers code 4.
  EXPECT_EQ(errorCode(run, "unzipped"), 4);
  // Told while the call's line settles or while its wait plays, as the worker ends.
  std::vector<std::string> told = run.errorsOfLine(1);
  for (const auto& line : run.errorsOfLine(2)) told.push_back(line);
  EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const std::string& line) {
    return line.find("cannot be unzipped: not a zip archive") != std::string::npos;
  })) << run.errors;
}

}  // namespace
