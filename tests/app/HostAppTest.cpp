#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/PngCodec.h"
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
  HostRun run = script.play(
      {.data = data, .manualClock = false, .arguments = arguments, .waitForIdle = false});
  EXPECT_TRUE(run.unparsed.empty()) << "not a JSON line: " << run.unparsed.front();
  return run;
}

TEST(HostAppTest, AnEmptyScriptRunsCleanlyAndKeepsTheSandboxInTheDataFolder) {
  const fs::path data = omvi::testing::sandbox() / "data";
  HostRun run = playScript(PageScript().raw("# nothing to do").raw(""), data);
  EXPECT_EQ(run.status, 0) << run.errors;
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
  EXPECT_EQ(run.status, 1) << run.errors;
  auto failedCalls = run.with("exec");
  ASSERT_EQ(failedCalls.size(), 2u);
  EXPECT_EQ(failedCalls[0]["exec"], "NoSuchFeature");
  EXPECT_EQ(failedCalls[0]["error"]["code"], -3);
  EXPECT_EQ(failedCalls[0]["page"], "omviapp");
  EXPECT_EQ(failedCalls[1]["exec"], "Log");
  const std::string message = failedCalls[1]["error"]["message"].get<std::string>();
  EXPECT_NE(message.find("operation \"noSuchOperation\""), std::string::npos) << message;
  auto badLines = run.with("line");
  ASSERT_EQ(badLines.size(), 1u);
  EXPECT_EQ(badLines[0]["line"], 3);
  EXPECT_NE(run.errors.find("line 3"), std::string::npos);
}

TEST(HostAppTest, ALineNestedAHundredThousandDeepIsALineErrorAndTheNextLineRuns) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  HostRun run =
      playScript(PageScript()
                     .raw("{\"exec\": \"Log\", \"action\": \"log\", \"args\": " + deep + "}")
                     .execSync("Navigator", "isFullScreen", Json::array()),
                 data);
  EXPECT_EQ(run.status, 1) << run.errors;
  auto badLines = run.with("line");
  ASSERT_EQ(badLines.size(), 1u);
  EXPECT_EQ(badLines[0], (Json{{"line", 1}, {"error", "nested deeper than 256 levels"}}));
  EXPECT_EQ(run.syncAnswers(), std::vector<std::string>{"false"});
}

TEST(HostAppTest, SystemEventsReachThePageAndAScreenshotShowsTheWindow) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path shot = omvi::testing::sandbox() / "shot.png";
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
  ASSERT_EQ(evals.size(), 3u);
  EXPECT_EQ(evals[0], R"(omvi.bridge.fireEvent("pause"))");
  EXPECT_EQ(evals[1], R"(omvi.bridge.fireEvent("resume"))");
  EXPECT_EQ(evals[2],
            R"(omvi.bridge.fireEvent("newintent", {"url":"omvi://hello?x=1","options":{}}))");
  auto answers = run.with("event");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], (Json{{"event", "openURL"}, {"answer", true}}));
  EXPECT_EQ(answers[1], (Json{{"event", "remoteNotification"}, {"answer", "newData"}}));
  EXPECT_EQ(answers[2], (Json{{"event", "shortcut"}, {"answer", true}}));
  // The registration failure is logged with the error's full description.
  EXPECT_NE(run.errors.find("didFailToRegisterForRemoteNotificationsWithError[Error "
                            "Domain=NSCocoaErrorDomain Code=3010 \"no push here\" UserInfo="),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("didRegisterForRemoteNotificationsWithDeviceToken[<0a0b0c0d>]"),
            std::string::npos);

  auto shots = run.with("screenshot");
  ASSERT_EQ(shots.size(), 1u);
  std::ifstream in(shot, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ns::Error error;
  auto image = ns::valueOr(cg::PngCodec::decode(bytes), cg::ImageRef(), &error);
  ASSERT_TRUE(image) << error.localizedDescription();
  // The default device: 375 x 812 points at scale 3, still upright (portrait only).
  EXPECT_EQ(image->width(), 1125);
  EXPECT_EQ(image->height(), 2436);
  EXPECT_EQ(shots[0]["width"], 1125);
  EXPECT_EQ(shots[0]["height"], 2436);
  const cg::Pixel white{255, 255, 255, 255};
  EXPECT_EQ(image->pixelAt(562, 1218), white);
  EXPECT_EQ(image->pixelAt(10, 2400), white);
  EXPECT_EQ(image->pixelAt(1100, 300), white);
}

TEST(HostAppTest, ADeviceProfileSetsTheScreen) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path profile = omvi::testing::sandbox() / "pad.json";
  const fs::path shot = omvi::testing::sandbox() / "pad.png";
  std::ofstream(profile) << R"({"screen": {"width": 400, "height": 300, "scale": 1},
                                "idiom": "pad", "permissions": {"tracking": "authorized"}})";
  HostRun run =
      playScript(PageScript().screenshot(shot), data, "--device '" + profile.string() + "'");
  ASSERT_EQ(run.status, 0) << run.errors;
  auto shots = run.with("screenshot");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]["width"], 400);
  EXPECT_EQ(shots[0]["height"], 300);
}

TEST(HostAppTest, ABadDeviceProfileStopsTheRun) {
  const fs::path profile = omvi::testing::sandbox() / "bad.json";
  std::ofstream(profile) << "[1, 2]";
  HostRun run = playScript(PageScript(), omvi::testing::sandbox() / "data",
                           "--device '" + profile.string() + "'");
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
    std::ofstream(profile) << c.profile;
    HostRun run = playScript(PageScript(), omvi::testing::sandbox() / "data",
                             "--device '" + profile.string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(profile.string()), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(std::string("unknown key ")), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.key), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(std::string("nearest known key is ") + c.nearest), std::string::npos)
        << run.errors;
  }
}

TEST(HostAppTest, ScriptMistakesAreToldPrecisely) {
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
  EXPECT_EQ(bad[0]["line"], 2);
  EXPECT_NE(bad[0]["error"].get<std::string>().find("no call opened callback \"zipd\""),
            std::string::npos);
  EXPECT_EQ(bad[1]["line"], 3);
  EXPECT_NE(bad[1]["error"].get<std::string>().find("at column 36"), std::string::npos)
      << bad[1]["error"];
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
  EXPECT_EQ(run.status, 0) << run.errors;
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
  HostRun quiet = playScript(script, omvi::testing::sandbox() / "quiet");
  EXPECT_EQ(quiet.status, 0) << quiet.errors;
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
        const std::string cb = "fresh" + std::to_string(n);
        out << omvi::testing::exec("File", "getFileMetadata", {cb, Json::array({note})})
                   .wait(cb)
                   .text();
      }
    };
    auto take = [&](const Json& line) {
      if (line.contains("callback") && line["result"].value("status", 0) == 1) ++answered;
      return line.contains("callback");
    };
    EXPECT_TRUE(page.run(smallQuarantine, script, take)) << page.errors();
    EXPECT_EQ(answered, calls);
    return page.peakResidentBytes();
  };
  const std::uint64_t few = peakAfter(5'000);
  const std::uint64_t many = peakAfter(40'000);
  const std::uint64_t growth = many > few ? many - few : 0;
  RecordProperty("peakAfter5000Calls", std::to_string(few));
  RecordProperty("peakAfter40000Calls", std::to_string(many));
  std::printf("hostapp peak after 5,000 calls %llu bytes, after 40,000 %llu (+%llu)\n",
              static_cast<unsigned long long>(few), static_cast<unsigned long long>(many),
              static_cast<unsigned long long>(growth));
  EXPECT_LT(growth, std::uint64_t{4} * 1024 * 1024);
}

}  // namespace
