/*
 * Runs the built hostapp on page scripts and checks what it prints and how it exits. Most tests
 * build a PageScript, play it through playScript with a data folder and command-line options in
 * the test sandbox, and then read the HostRun: its exit status, its JSON output lines picked out
 * by key with with(), and the text it wrote to standard error. The statuses tested are 0 when
 * every line played, 1 when some line failed but the run went on, and 2 when a bad option,
 * profile, launch options, data folder or script stopped the run before anything played. Helpers
 * for device profiles and data folders wrap playScript and PageScript::play, and the last test
 * keeps one hostapp running across two batches of calls to compare its peak memory.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/PngCodec.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;
using omvi::testing::PageScript;

// Plays `script` in hostapp on the wall clock with the data folder `data`, adding no wait; every
// output line must be JSON.
HostRun playScript(const PageScript& script, const fs::path& data,
                   const std::string& arguments = {}) {
  // Runs on the real clock with no idle wait at the end, so the run finishes when the script's own
  // lines are done.
  HostRun run = script.play(
      {.data = data, .manualClock = false, .arguments = arguments, .waitForIdle = false});
  // gtest evaluates the streamed message only when the check fails, so front() is reached only
  // when unparsed holds at least one line.
  EXPECT_TRUE(run.unparsed.empty()) << "not a JSON line: " << run.unparsed.front();
  return run;
}

// Plays an empty script on the device profile `text`, written to `file`.
HostRun playProfile(const fs::path& file, const std::string& text) {
  // The temporary stream is flushed and closed at the end of this statement, before hostapp is
  // started on the file.
  std::ofstream(file) << text;
  return playScript(PageScript(), omvi::testing::sandbox() / "data",
                    "--device '" + file.string() + "'");
}

TEST(HostAppTest, AnEmptyScriptRunsCleanlyAndKeepsTheSandboxInTheDataFolder) {
  const fs::path data = omvi::testing::sandbox() / "data";
  // A comment line and an empty line should both be skipped without failing the run.
  HostRun run = playScript(PageScript().raw("# nothing to do").raw(""), data);
  EXPECT_EQ(run.status, 0) << run.errors;
  // The app's www and doc folders are made under apps/omviapp inside the data folder, not in the
  // working directory.
  EXPECT_TRUE(fs::is_directory(data / "apps" / "omviapp" / "www"));
  EXPECT_TRUE(fs::is_directory(data / "apps" / "omviapp" / "doc"));
}

TEST(HostAppTest, FailedLinesAreAnsweredAndSetTheExitStatus) {
  const fs::path data = omvi::testing::sandbox() / "data";
  HostRun run = playScript(PageScript()
                               .exec("NoSuchFeature", "go", Json::array({"cb1"}))
                               .exec("Log", "noSuchOperation", Json::array({"cb2"}))
                               .raw("this is not JSON")
                               .waitIdle(),
                           data);
  // Status 1 means at least one line failed and the later lines were still played.
  EXPECT_EQ(run.status, 1) << run.errors;
  auto failedCalls = run.with("exec");
  ASSERT_EQ(failedCalls.size(), 2u);
  EXPECT_EQ(failedCalls[0]["exec"], "NoSuchFeature");
  // An unknown feature should give this exact error code, and the answer should name the page that
  // made the call.
  EXPECT_EQ(failedCalls[0]["error"]["code"], -3);
  EXPECT_EQ(failedCalls[0]["page"], "omviapp");
  EXPECT_EQ(failedCalls[1]["exec"], "Log");
  const std::string message = failedCalls[1]["error"]["message"].get<std::string>();
  // An unknown operation is reported in the message, with the operation named in quotes.
  EXPECT_NE(message.find("operation \"noSuchOperation\""), std::string::npos) << message;
  auto badLines = run.with("line");
  ASSERT_EQ(badLines.size(), 1u);
  EXPECT_EQ(badLines[0]["line"], 3);
  EXPECT_NE(run.errors.find("line 3"), std::string::npos);
}

// A number a double cannot hold, in an argument or under a line's key, fails its line saying
// where; the answers made before it and the lines after it all come out.
TEST(HostAppTest, ALineWithANumberBeyondADoublesRangeFailsAloneAndTheRunGoesOn) {
  const fs::path data = omvi::testing::sandbox() / "data";
  // Four hundred digits is far more than a double can hold, since the largest finite double has
  // 309 digits before the point.
  const std::string digits(400, '4');
  HostRun run =
      playScript(PageScript()
                     .execSync("Storage", "setItem", Json::array({"greeting", "hello"}))
                     .raw(R"({"execSync": "Storage", "action": "setItem", "args": ["big", 1e400]})")
                     .execSync("Storage", "setItem", Json::array({"after", "yes"}))
                     .raw(R"({"execSync": "Storage", "action": "getItem", "args": ["greeting"], )"
                          R"("timeout": )" +
                          digits + "}")
                     .execSync("Storage", "getItem", Json::array({"after"}))
                     .execSync("Storage", "getItem", Json::array({"big"})),
                 data);
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{"true", "true", "string:yes", "null:"}));
  const std::vector<Json> failed = run.with("line");
  ASSERT_EQ(failed.size(), 2u) << run.errors;
  EXPECT_EQ(failed[0], (Json{{"line", 2},
                             {"error", R"("args" [1] at column 62: 1e400 is beyond a double's )"
                                       R"(range)"}}));
  // A long number is quoted by its first 24 characters and its full length, so a 400-digit value
  // takes 44 characters in the message.
  const std::string cut = digits.substr(0, 24) + "... (400 characters)";
  EXPECT_EQ(failed[1],
            (Json{{"line", 4},
                  {"error", R"("timeout" at column 79: )" + cut + " is beyond a double's range"}}));
  // In the order played: the answer before each failed line came out before it.
  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_EQ(run.lines[0]["sync"], "true");
  EXPECT_EQ(run.lines[1]["line"], 2);
  EXPECT_EQ(run.lines[3]["line"], 4);
  EXPECT_NE(run.errors.find("line 4: \"timeout\" at column 79: " + cut), std::string::npos)
      << run.errors;
}

// Answers of a megabyte or more are written by the output's own thread, their head and text
// apart: each comes out as one whole line, in the order printed, before the lines after it.
TEST(HostAppTest, LargeReadAnswersAreWholeLinesInOrder) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  // 3 << 19 is 1,572,864 bytes, one and a half mebibytes, which is above the one-megabyte size
  // given above.
  std::string text(std::size_t{3} << 19, '\0');
  // Every third byte is a letter, 'a' + i % 26, and the rest are zero bytes, so the text read back
  // must keep its NULs and letters exactly as written.
  for (std::size_t i = 0; i < text.size(); i += 3) text[i] = static_cast<char>('a' + i % 26);
  std::ofstream(doc / "big.txt", std::ios::binary) << text;
  const std::string path = (doc / "big.txt").string();
  // The sync call sits between the two large reads, so the order of the three lines checks that no
  // output overtakes a large answer or is mixed into it.
  HostRun run = playScript(PageScript()
                               .exec("File", "readAsText", Json::array({"t", Json::array({path})}))
                               .wait("t")
                               .execSync("Storage", "getItem", Json::array({"never-set"}))
                               .exec("File", "readAsText", Json::array({"u", Json::array({path})}))
                               .wait("u"),
                           data);
  EXPECT_EQ(run.status, 0) << run.errors;
  // Exactly three lines: each large answer must be a single whole line rather than pieces.
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines[0]["callback"], "t");
  EXPECT_EQ(run.lines[0]["result"]["message"], text);
  EXPECT_TRUE(run.lines[1].contains("sync"));
  EXPECT_EQ(run.lines[2]["callback"], "u");
  EXPECT_EQ(run.lines[2]["result"]["message"], text);
}

TEST(HostAppTest, ALineNestedAHundredThousandDeepIsALineErrorAndTheNextLineRuns) {
  const fs::path data = omvi::testing::sandbox() / "data";
  // 100,000 opening brackets and 100,000 closing brackets make well-formed JSON that is far deeper
  // than the parser's limit of 256 levels.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  HostRun run =
      playScript(PageScript()
                     .raw("{\"exec\": \"Log\", \"action\": \"log\", \"args\": " + deep + "}")
                     .execSync("Navigator", "isFullScreen", Json::array()),
                 data);
  EXPECT_EQ(run.status, 1) << run.errors;
  auto badLines = run.with("line");
  ASSERT_EQ(badLines.size(), 1u);
  // The depth error stands for the whole line: only the line number and the message are given,
  // without a column.
  EXPECT_EQ(badLines[0], (Json{{"line", 1}, {"error", "nested deeper than 256 levels"}}));
  // The next line still runs and answers "false".
  EXPECT_EQ(run.syncAnswers(), std::vector<std::string>{"false"});
}

TEST(HostAppTest, SystemEventsReachThePageAndAScreenshotShowsTheWindow) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path shot = omvi::testing::sandbox() / "shot.png";
  // --verbose is what makes the push registration log lines appear on standard error; the next to
  // last test checks that they are missing without it.
  HostRun run = playScript(
      PageScript()
          .event("background")
          .event("foreground")
          .event("openURL", {{"url", "omvi://hello?x=1"}})
          .event("deviceToken", {{"token", "0a0b0c0d"}})
          .event("remoteNotification", {{"payload", {{"aps", {{"alert", "hi"}}}}}, {"fetch", true}})
          .event("memoryWarning")
          .event("rotate", {{"orientation", "landscapeLeft"}})
          .event("shortcut", {{"type", "scan"}, {"title", "Scan"}})
          .event("registerFailed", {{"code", 3010}, {"message", "no push here"}})
          .screenshot(shot),
      data, "--verbose");
  ASSERT_EQ(run.status, 0) << run.errors;

  std::vector<std::string> evals;
  for (const auto& line : run.with("eval")) evals.push_back(line["eval"].get<std::string>());
  // Only the first three events become JavaScript evals: background as "pause", foreground as
  // "resume", and openURL as "newintent" with an empty options object.
  ASSERT_EQ(evals.size(), 3u);
  EXPECT_EQ(evals[0], R"(omvi.bridge.fireEvent("pause"))");
  EXPECT_EQ(evals[1], R"(omvi.bridge.fireEvent("resume"))");
  EXPECT_EQ(evals[2],
            R"(omvi.bridge.fireEvent("newintent", {"url":"omvi://hello?x=1","options":{}}))");
  auto answers = run.with("event");
  // Three events get an answer back from the app: openURL, remoteNotification and shortcut.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], (Json{{"event", "openURL"}, {"answer", true}}));
  EXPECT_EQ(answers[1], (Json{{"event", "remoteNotification"}, {"answer", "newData"}}));
  EXPECT_EQ(answers[2], (Json{{"event", "shortcut"}, {"answer", true}}));
  // The registration failure is logged with the error's full description.
  EXPECT_NE(run.errors.find("didFailToRegisterForRemoteNotificationsWithError[Error "
                            "Domain=NSCocoaErrorDomain Code=3010 \"no push here\" UserInfo="),
            std::string::npos)
      << run.errors;
  // The token "0a0b0c0d" is logged as its bytes in angle brackets.
  EXPECT_NE(run.errors.find("didRegisterForRemoteNotificationsWithDeviceToken[<0a0b0c0d>]"),
            std::string::npos);

  auto shots = run.with("screenshot");
  ASSERT_EQ(shots.size(), 1u);
  std::ifstream in(shot, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ns::Error error;
  auto image = ns::valueOr(cg::PngCodec::decode(bytes), cg::ImageRef(), &error);
  // When decoding fails, valueOr returns the empty image and fills error, so the assertion can
  // report why.
  ASSERT_TRUE(image) << error.localizedDescription();
  // The default device: 375 x 812 points at scale 3, still upright (portrait only).
  EXPECT_EQ(image->width(), 1125);
  // 375 x 812 points at scale 3 gives 1125 x 2436 pixels, and the screenshot line must report the
  // same size as the decoded file.
  EXPECT_EQ(image->height(), 2436);
  EXPECT_EQ(shots[0]["width"], 1125);
  EXPECT_EQ(shots[0]["height"], 2436);
  const cg::Pixel white{255, 255, 255, 255};
  // (562, 1218) is the middle pixel, 1125 / 2 and 2436 / 2 rounded down, and the other two points
  // sample the lower left and upper right; all three must be white.
  EXPECT_EQ(image->pixelAt(562, 1218), white);
  EXPECT_EQ(image->pixelAt(10, 2400), white);
  EXPECT_EQ(image->pixelAt(1100, 300), white);
}

TEST(HostAppTest, ADeviceProfileSetsTheScreen) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path profile = omvi::testing::sandbox() / "pad.json";
  const fs::path shot = omvi::testing::sandbox() / "pad.png";
  // A profile that gives only some keys, with idiom "pad" and one permission, must still be
  // accepted.
  std::ofstream(profile) << R"({"screen": {"width": 400, "height": 300, "scale": 1},
                                "idiom": "pad", "permissions": {"tracking": "authorized"}})";
  HostRun run =
      playScript(PageScript().screenshot(shot), data, "--device '" + profile.string() + "'");
  ASSERT_EQ(run.status, 0) << run.errors;
  auto shots = run.with("screenshot");
  ASSERT_EQ(shots.size(), 1u);
  // With scale 1 the screenshot's pixel size is the profile's 400 x 300 points.
  EXPECT_EQ(shots[0]["width"], 400);
  EXPECT_EQ(shots[0]["height"], 300);
}

// Plays an empty script with the data folder `data`, through `hostapp` when given.
HostRun playOnDataFolder(const fs::path& data, const std::string& hostapp = {}) {
  // The comment line gives the run one line to read without any call.
  return PageScript()
      .raw("# nothing to do")
      .play({.hostapp = hostapp, .data = data, .manualClock = false, .waitForIdle = false});
}

void expectDataFolderRefused(const HostRun& run, const fs::path& data, const std::string& reason) {
  // Status 2 means nothing was played, so no output lines may appear, only the reason on standard
  // error.
  EXPECT_EQ(run.status, 2) << run.errors;
  // The message starts with the folder's full path, followed by the reason the caller expects.
  const std::string told = "cannot use " + data.string() + " as the data folder: " + reason;
  EXPECT_NE(run.errors.find(told), std::string::npos) << "want: " << told << "\n" << run.errors;
  EXPECT_TRUE(run.lines.empty()) << run.output();
}

TEST(HostAppTest, ADataFolderThatCannotBeMadeStopsTheRunWithStatusTwoAndTheReason) {
  const fs::path file = omvi::testing::sandbox() / "taken";
  // A regular file where the data folder should be.
  std::ofstream(file) << "a file where the folder should be";
  expectDataFolderRefused(playOnDataFolder(file), file, "it is not a folder");
  // A folder under the file cannot be made because the file is in the way, so the system's "Not a
  // directory" text is added in parentheses.
  expectDataFolderRefused(playOnDataFolder(file / "data"), file / "data",
                          "it cannot be made (Not a directory)");
}

// A folder the run cannot write, made so as the machine allows: a read-only bind mount (root
// with mount rights), the folder of another user (root running hostapp as nobody with setpriv),
// or a folder without write permission (any other user). Each way that works here is tried.
TEST(HostAppTest, ADataFolderItCannotWriteStopsTheRunWithStatusTwoAndTheReason) {
  int tried = 0;
  const fs::path hostapp = OMVI_HOSTAPP_PATH;
  // Root is not held back by permission bits, so clearing the write bit is a test only when not
  // running as root; root needs a read-only mount or another user.
  if (::geteuid() != 0) {
    const fs::path data = omvi::testing::sandbox() / "read-only";
    fs::create_directories(data);
    // Owner read and enter only: the folder exists, but hostapp cannot make anything inside it.
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    expectDataFolderRefused(playOnDataFolder(data), data,
                            "it cannot be written (Permission denied)");
    // Gives the owner write permission back after the check, so the folder can be changed again.
    fs::permissions(data, fs::perms::owner_all);
    ++tried;
  } else {
    const fs::path data = omvi::testing::sandbox() / "bound";
    fs::create_directories(data);
    // A folder bound onto itself becomes a mount point whose flags can then be changed by itself.
    if (::mount(data.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      // On Linux a bind mount is made read-only only by remounting it with MS_BIND and MS_RDONLY,
      // since the first bind ignores MS_RDONLY.
      if (::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
        SCOPED_TRACE("read-only bind mount");
        expectDataFolderRefused(playOnDataFolder(data), data,
                                "it cannot be written (Read-only file system)");
        ++tried;
      }
      ::umount2(data.c_str(), MNT_DETACH);
    }
    // setpriv lets the root test start hostapp as another user.
    if (::access("/usr/bin/setpriv", X_OK) == 0) {
      SCOPED_TRACE("another user's folder");
      const fs::path owned = omvi::testing::sandbox() / "roots-own";
      fs::create_directories(owned);
      // Mode 755 lets other users read and enter the folder, but only its root owner can write.
      fs::permissions(owned, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
      const fs::path nobody = omvi::testing::sandbox() / "as-nobody.sh";
      // The wrapper runs hostapp with uid and gid 65534 and no extra groups, and passes on every
      // argument the harness gives it through "$@".
      std::ofstream(nobody) << "#!/bin/sh\nexec /usr/bin/setpriv --reuid=65534 --regid=65534 "
                               "--clear-groups '"
                            << hostapp.string() << "' \"$@\"\n";
      fs::permissions(nobody,
                      fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
      expectDataFolderRefused(playOnDataFolder(owned, nobody.string()), owned,
                              "it cannot be written (Permission denied)");
      ++tried;
    }
  }
  // The test is skipped, not passed, when none of the ways to make an unwritable folder worked
  // here.
  if (tried == 0) GTEST_SKIP() << "no way to make an unwritable folder here";
}

TEST(HostAppTest, ABadDeviceProfileStopsTheRun) {
  const fs::path profile = omvi::testing::sandbox() / "bad.json";
  // The text is valid JSON but an array, not an object, so reading the profile fails instead of
  // parsing.
  HostRun run = playProfile(profile, "[1, 2]");
  // Exits with the profile's failure, not a crash (-1).
  EXPECT_EQ(run.status, 2) << run.errors;
  EXPECT_NE(run.errors.find(profile.string()), std::string::npos) << run.errors;
}

TEST(HostAppTest, AMisspeltProfileKeyStopsTheRunNamingTheFileTheKeyAndTheNearestKnownOne) {
  struct Case {
    const char* profile;
    const char* key;
    const char* nearest;
  };
  // Each case misspells one key, at the top level or inside permissions or permissionAnswers. The
  // last case differs only in case, "Camera" for "camera", and must still find its nearest key.
  const Case cases[] = {
      {R"({"permisions": {"photos": "authorized"}})", "\"permisions\"", "\"permissions\""},
      {R"({"screen": {"width": 400}, "photoLibary": {"seed": "x"}})", "\"photoLibary\"",
       "\"photoLibrary\""},
      {R"({"permissions": {"photo": "authorized"}})", "\"photo\"", "\"photos\""},
      {R"({"permissionAnswers": {"Camera": "denied"}})", "\"Camera\"", "\"camera\""},
  };
  const fs::path profile = omvi::testing::sandbox() / "typo.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    HostRun run = playProfile(profile, c.profile);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(profile.string()), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(std::string("unknown key ")), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.key), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(std::string("nearest known key is ") + c.nearest), std::string::npos)
        << run.errors;
  }
}

// Each value a profile key cannot take stops the run before the app starts, with one line naming
// the file, the key, the value and what it may be.
TEST(HostAppTest, AProfileValueErrorNamesTheFileTheKeyAndTheValidValues) {
  struct Case {
    const char* profile;
    const char* error;
  };
  // Each case holds one bad value, with the exact message expected after the file name; the
  // accepted values change by key, as photos also takes "limited" and notifications "provisional".
  const Case cases[] = {
      {R"({"idiom": "tablet"})", R"("idiom": "tablet" is not "phone" or "pad")"},
      {R"({"orientation": 90})",
       R"("orientation": 90 is not "portrait", "portraitUpsideDown", "landscapeLeft" or )"
       R"("landscapeRight")"},
      {R"({"screen": {"widht": 300}})",
       R"(unknown key "screen" "widht"; the nearest known key is "width")"},
      {R"({"screen": {"width": -3}})", R"("screen.width": -3 is not a number of 0 or more)"},
      {R"({"statusBarHeight": {"portrait": "44"}})",
       R"("statusBarHeight.portrait": "44" is not a number of 0 or more)"},
      {R"({"safeAreaInsets": {"upright": {"top": 1}}})",
       R"(unknown key "safeAreaInsets" "upright"; the nearest known key is "portrait")"},
      {R"({"permissions": {"tracking": "yes"}})",
       R"("permissions": "tracking": "yes" is not "notDetermined", "restricted", "denied" or )"
       R"("authorized")"},
      {R"({"permissions": {"photos": "all"}})",
       R"("permissions": "photos": "all" is not "notDetermined", "restricted", "denied", )"
       R"("authorized" or "limited")"},
      {R"({"permissionAnswers": {"camera": "granted"}})",
       R"("permissionAnswers": "camera": "granted" is not "notDetermined", "restricted", )"
       R"("denied" or "authorized")"},
      {R"({"permissions": {"notifications": "on"}})",
       R"("permissions": "notifications": "on" is not "notDetermined", "restricted", "denied", )"
       R"("authorized" or "provisional")"},
      {R"({"permissionAnswers": {"tracking": "denied"}})",
       R"("permissionAnswers" has no "tracking": the user is never asked for it; it takes )"
       R"("photos", "camera", "microphone" or "notifications")"},
      {R"({"network": "5g"})", R"("network": "5g" is not "none", "wifi" or "cellular")"},
      {R"({"streamApp": "yes"})", R"("streamApp": "yes" is not true or false)"},
      {"{\n  \"idiom\": \"pad\",\n  \"model\" \"iPad\"\n}",
       "not JSON: line 3, column 16: syntax error"},
  };
  const fs::path profile = omvi::testing::sandbox() / "values.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    HostRun run = playProfile(profile, c.profile);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("device profile " + profile.string() + ": " + c.error),
              std::string::npos)
        << run.errors;
    // Profile errors are found before the app starts, so not even the empty script gives output.
    EXPECT_TRUE(run.lines.empty()) << "nothing played";
  }
}

// A number a double cannot hold in a device profile or launch options stops the run before the
// app starts, naming the keys that lead to it.
TEST(HostAppTest, ANumberBeyondADoublesRangeInAProfileOrLaunchOptionsNamesItsKey) {
  const std::string digits(400, '4');
  const fs::path file = omvi::testing::sandbox() / "numbers.json";
  struct Case {
    const char* option;
    std::string content;
    std::string error;
  };
  // The error names the whole path of keys down to the number, one quoted name after another, as
  // with the three keys before badge in the last case.
  const Case cases[] = {
      {"--device", R"({"screen": {"width": 1e400}})",
       "device profile " + file.string() +
           R"(: "screen" "width": 1e400 is beyond a double's range)"},
      {"--device", R"({"idiom": "pad", "statusBarHeight": {"portrait": )" + digits + "}}",
       "device profile " + file.string() + R"(: "statusBarHeight" "portrait": )" +
           digits.substr(0, 24) + "... (400 characters) is beyond a double's range"},
      {"--launch-options",
       R"({"UIApplicationLaunchOptionsRemoteNotificationKey": {"aps": {"alert": "\u00e9", )"
       R"("badge": -1e309}}})",
       "launch options " + file.string() +
           R"(: "UIApplicationLaunchOptionsRemoteNotificationKey" "aps" "badge": -1e309 is )"
           R"(beyond a double's range)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    std::ofstream(file) << c.content;
    // The script has a call that would give an answer, so an empty output proves the run stopped
    // before it played.
    HostRun run = playScript(PageScript().execSync("Navigator", "isFullScreen", Json::array()),
                             omvi::testing::sandbox() / "data",
                             std::string(c.option) + " '" + file.string() + "'");
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    EXPECT_TRUE(run.lines.empty()) << "nothing played";
  }
}

// Launch options hostapp cannot use stop the run before the app starts, naming the file and why.
TEST(HostAppTest, UnusableLaunchOptionsStopTheRunSayingWhy) {
  const fs::path file = omvi::testing::sandbox() / "launch.json";
  const std::string named = "launch options " + file.string() + ": ";
  struct Case {
    // nullptr cases write no file at all, so the missing-file message is checked.
    const char* content;  // nullptr: no file
    std::string error;
  };
  const Case cases[] = {
      {nullptr, "cannot read the launch options " + file.string() + ": No such file or directory"},
      {"[1]", named + "not a JSON object"},
      {"{\"UIApplicationLaunchOptionsRemoteNotificationKey\": ", named + "not JSON: line 1"},
      {R"({"remoteNotification": {"aps": {"alert": "hi"}}})",
       named + R"(unknown key "remoteNotification"; the nearest known key is )"
               R"("UIApplicationLaunchOptionsRemoteNotificationKey")"},
      {R"({"UIApplicationLaunchOptionsRemoteNotificationKey": 3})",
       named + R"("UIApplicationLaunchOptionsRemoteNotificationKey": 3 is not a push message)"},
      {R"({"UIApplicationLaunchOptionsLocalNotificationKey": {"alertbody": "hi"}})",
       named + R"(unknown key "UIApplicationLaunchOptionsLocalNotificationKey" "alertbody"; )"
               R"(the nearest known key is "alertBody")"},
      {R"({"UIApplicationLaunchOptionsLocalNotificationKey": {"alertBody": 7}})",
       named + R"("UIApplicationLaunchOptionsLocalNotificationKey" "alertBody": 7 is not a text)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Removing the file first keeps the previous case's content from being read by the nullptr
    // case, which needs no file to exist.
    fs::remove(file);
    if (c.content) std::ofstream(file) << c.content;
    HostRun run =
        playScript(PageScript().execSync("Navigator", "isFullScreen", Json::array()),
                   omvi::testing::sandbox() / "data", "--launch-options '" + file.string() + "'");
    // Each kind of bad launch options stops the run with status 2, and the expected text after the
    // file name tells which kind was found.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    EXPECT_TRUE(run.lines.empty()) << "nothing played";
  }
}

TEST(HostAppTest, HelpListsTheExitStatusesAndAWrongOptionIsOneOfThem) {
  const std::string hostapp = OMVI_HOSTAPP_PATH;
  // commandOutput captures what the shell prints, and "echo status $?" adds hostapp's exit status
  // at the end.
  const std::string help = omvi::testing::commandOutput(hostapp + " --help; echo status $?");
  EXPECT_NE(help.find("Exit status:\n  0  every line played\n  1  a line failed"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("  2  nothing could be played: a wrong option"), std::string::npos) << help;
  // --help itself exits with 0.
  EXPECT_TRUE(help.ends_with("status 0\n")) << help;
  const std::string wrong =
      omvi::testing::commandOutput(hostapp + " --no-such-option 2>&1; echo status $?");
  EXPECT_NE(wrong.find("--no-such-option"), std::string::npos) << wrong;
  EXPECT_TRUE(wrong.ends_with("status 2\n")) << wrong;
  // A misspelt option is told by its nearest name alone: standard error holds that line only.
  const std::string misspelt = omvi::testing::commandOutput(
      "{ " + hostapp + " --manual-clok 2>&1 >/dev/null; echo status $?; }");
  // The whole captured text must be the single nearest-option line followed by the status.
  EXPECT_EQ(misspelt, "unknown option --manual-clok; the nearest is --manual-clock\nstatus 2\n");
}

TEST(HostAppTest, AnUnusableDataFolderOrScriptStopsTheRunSayingWhy) {
  const fs::path work = omvi::testing::sandbox();
  const fs::path file = work / "a-file";
  std::ofstream(file) << "not a folder";
  const fs::path script = work / "empty.jsonl";
  // An empty script, so only the data folder can be the cause in the first two cases.
  std::ofstream(script) << "";
  const fs::path missing = work / "none.jsonl";
  struct Case {
    fs::path data;
    fs::path script;
    std::string error;
  };
  // The first case's reason is not fixed, so it is checked by the text after it. The third case
  // uses a data folder that can be made, so only the missing script is at fault.
  const Case cases[] = {
      {file, script, "cannot use " + file.string() + " as the data folder: "},
      {file / "inside", script,
       "cannot use " + (file / "inside").string() +
           " as the data folder: it cannot be made (Not a directory)"},
      {work / "data", missing,
       "cannot read the script " + missing.string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // The folder and script paths are put in single quotes, so a sandbox path with spaces still
    // reaches hostapp as one argument.
    const std::string said = omvi::testing::commandOutput(
        std::string(OMVI_HOSTAPP_PATH) + " --data '" + c.data.string() + "' '" + c.script.string() +
        "' 2>&1; echo status $?");
    const auto at = said.find(c.error);
    ASSERT_NE(at, std::string::npos) << said;
    // A reason follows the colon.
    if (c.error.ends_with(": ")) EXPECT_GT(said.find('\n', at), at + c.error.size() + 2) << said;
    EXPECT_TRUE(said.ends_with("status 2\n")) << said;
  }
}

TEST(HostAppTest, ScriptMistakesAreToldPrecisely) {
  // On the manual clock time moves only when the script says so, so the open Accelerometer call is
  // still open when the script ends.
  HostRun run = playScript(
      // A wait on an id no call passed, a line cut short, and a call left open at the end.
      PageScript()
          .exec("Zip", "compress", {"_doc/none", "_doc/a.zip", "zipped"})
          .wait("zipd", 600)
          .raw(R"({"exec": "Zip", "action": "compress")")
          .exec("Accelerometer", "start", Json::array({"moves"})),
      omvi::testing::sandbox() / "data", "--manual-clock");
  EXPECT_EQ(run.status, 1);
  auto bad = run.with("line");
  ASSERT_EQ(bad.size(), 2u);
  // Waiting on "zipd" fails because the call opened "zipped".
  EXPECT_EQ(bad[0]["line"], 2);
  EXPECT_NE(bad[0]["error"].get<std::string>().find("no call opened callback \"zipd\""),
            std::string::npos);
  EXPECT_EQ(bad[1]["line"], 3);
  // The cut-off line is 36 characters long, so the error names its last column, 36.
  EXPECT_NE(bad[1]["error"].get<std::string>().find("at column 36"), std::string::npos)
      << bad[1]["error"];
  // The summary names the open id, the call that opened it, the script line and that it was never
  // answered.
  EXPECT_NE(run.errors.find("callbacks still open: \"moves\" (Accelerometer.start, line 4, "
                            "never answered)"),
            std::string::npos)
      << run.errors;
}

TEST(HostAppTest, TheCallbacksStillOpenAtTheEndNameTheCallThatOpenedThem) {
  HostRun run = playScript(
      // Ids nested in the arguments (the native UI's), and an audio sub-operation's.
      PageScript()
          .exec("NativeUI", "actionSheet",
                Json::parse(R"([null, [{"title": "Share", "buttons": [{"title": "Mail"}]},
                                       "sheet", "obj1"]])"))
          .exec("NativeUI", "showPicker", Json::parse(R"([{"data": [{"text": "a", "value": "a"}]},
                                "pcancel", "pconfirm", "pchange"])"))
          .exec("Audio", "RecorderExecMethod",
                Json::parse(R"(["record", ["rec1", "recorded", {"format": "mp3"}]])"))
          .advance(1),
      omvi::testing::sandbox() / "data", "--manual-clock");
  // Callbacks still open at the end are reported on standard error but do not fail the run, so the
  // status stays 0.
  EXPECT_EQ(run.status, 0) << run.errors;
  // Ids nested in the argument arrays, and the one in the audio sub-operation's inner array, must
  // each be found and named with their call. The sub-operation's name "record" is added to
  // Audio.RecorderExecMethod.
  for (const char* open : {
           R"("sheet" (NativeUI.actionSheet, line 1, never answered))",
           R"("pcancel" (NativeUI.showPicker, line 2, never answered))",
           R"("pconfirm" (NativeUI.showPicker, line 2, never answered))",
           R"("pchange" (NativeUI.showPicker, line 2, never answered))",
           R"("recorded" (Audio.RecorderExecMethod record, line 3, never answered))",
       }) {
    EXPECT_NE(run.errors.find(open), std::string::npos) << open << "\n" << run.errors;
  }
}

TEST(HostAppTest, ServicesKeepTheirProgressNotesForVerboseRuns) {
  const PageScript script = PageScript().event("deviceToken", {{"token", "0a0b0c0d"}}).waitIdle();
  // Each run gets its own data folder, so the verbose run cannot reuse what the quiet one left.
  HostRun quiet = playScript(script, omvi::testing::sandbox() / "quiet");
  EXPECT_EQ(quiet.status, 0) << quiet.errors;
  // Without --verbose neither the push server's notes nor the registration log line may appear.
  EXPECT_EQ(quiet.errors.find("push server"), std::string::npos) << quiet.errors;
  EXPECT_EQ(quiet.errors.find("didRegisterForRemoteNotificationsWithDeviceToken"),
            std::string::npos)
      << quiet.errors;
  HostRun verbose = playScript(script, omvi::testing::sandbox() / "verbose", "--verbose");
  EXPECT_EQ(verbose.status, 0) << verbose.errors;
  EXPECT_NE(verbose.errors.find("didRegisterForRemoteNotificationsWithDeviceToken"),
            std::string::npos)
      << verbose.errors;
}

TEST(HostAppTest, TheExampleScriptPlays) {
  std::ifstream in(std::string(OMVI_SOURCE_DIR) + "/examples/hello.jsonl");
  ASSERT_TRUE(in);
  std::string script((std::istreambuf_iterator<char>(in)), {});
  // Drops only the file's last newline, so the text passed as one raw block does not end in an
  // extra empty line.
  if (script.ends_with('\n')) script.pop_back();
  HostRun run = playScript(PageScript().raw(script), omvi::testing::sandbox() / "data");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_FALSE(run.lines.empty());
}

// A page that names a fresh callback id at every call: what the app remembers of answered calls
// is bounded, so forty thousand calls cost no more memory than five thousand.
TEST(HostAppTest, FortyThousandFreshCallbackIdsKeepMemoryFlat) {
  omvi::testing::HostAppPage page(OMVI_HOSTAPP_PATH, omvi::testing::sandbox() / "data");
  std::string reason;
  // The page is started once and used for both batches of calls, and a failure to start explains
  // itself through reason.
  ASSERT_TRUE(page.start(reason)) << reason;
  const std::string note = page.doc() + "/note.txt";
  std::ofstream(note) << "note";
  // The address sanitizer's quarantine of freed memory would hide the app's own use.
  const std::string smallQuarantine =
      "export ASAN_OPTIONS=quarantine_size_mb=8:${ASAN_OPTIONS:-}; ";
  auto peakAfter = [&](int calls) -> std::uint64_t {
    int answered = 0;
    auto script = [&](std::ostream& out) {
      for (int n = 0; n < calls; ++n) {
        // Every call uses a new id, "fresh0" up to "fresh39999", so none can take the place of an
        // id the app already remembers.
        const std::string cb = "fresh" + std::to_string(n);
        out << omvi::testing::exec("File", "getFileMetadata", {cb, Json::array({note})})
                   .wait(cb)
                   .text();
      }
    };
    auto take = [&](const Json& line) {
      // Only answers with status 1 are counted as success, and returning true for every callback
      // line tells run that the line was handled.
      if (line.contains("callback") && line["result"].value("status", 0) == 1) ++answered;
      return line.contains("callback");
    };
    EXPECT_TRUE(page.run(smallQuarantine, script, take)) << page.errors();
    // Every call must have been answered, so a smaller peak cannot come from calls that were
    // dropped.
    EXPECT_EQ(answered, calls);
    return page.peakResidentBytes();
  };
  const std::uint64_t few = peakAfter(5'000);
  const std::uint64_t many = peakAfter(40'000);
  // The peaks are unsigned, so the difference is taken only when it is positive; otherwise it
  // would wrap to a huge number instead of 0.
  const std::uint64_t growth = many > few ? many - few : 0;
  RecordProperty("peakAfter5000Calls", std::to_string(few));
  RecordProperty("peakAfter40000Calls", std::to_string(many));
  std::printf("hostapp peak after 5,000 calls %llu bytes, after 40,000 %llu (+%llu)\n",
              static_cast<unsigned long long>(few), static_cast<unsigned long long>(many),
              static_cast<unsigned long long>(growth));
  // Eight times as many calls may add less than 4 MiB to the peak resident size.
  EXPECT_LT(growth, std::uint64_t{4} * 1024 * 1024);
}

}  // namespace
