// Every page script in examples/ played through hostapp as its header says, with its answers
// checked, so that the examples stay true.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;

// Scripts, profiles, launch options and media are read from the source tree's examples folder.
const fs::path kExamples = fs::path(OMVI_SOURCE_DIR) / "examples";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file. A missing file gives an empty string, which the test rejects with
  // ASSERT_FALSE(script.empty()).
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes after the text just inserted (at + to.size()). A replacement that contains
  // from, such as "/tmp/omvi-" becoming "<work>/tmp/omvi-", is therefore not replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Chooses the decoder by extension: .png goes to the PNG codec and anything else is read as JPEG.
// A failed decode yields an empty ImageRef, which callers test as a boolean.
cg::ImageRef decodeExample(const fs::path& path) {
  const auto bytes = readBytes(path);
  if (path.extension() == ".png") return ns::valueOr(cg::PngCodec::decode(bytes), cg::ImageRef());
  return ns::valueOr(cg::JpegCodec::decode(bytes, 0), cg::ImageRef());
}

// What an example run leaves: its output and where its files went.
struct Played {
  // 1, then 2 when the scripts are played again in the same data folder.
  int round = 1;
  // One HostRun per script of the example, in the order of scripts.
  std::vector<HostRun> runs;
  fs::path data;
  fs::path work;
  // The app's document folder inside the data folder, where "_doc/" paths from answers resolve.
  fs::path doc() const { return data / "apps" / "omviapp" / "doc"; }
  // Requires at least one run.
  const HostRun& last() const { return runs.back(); }
};

struct Example {
  // The scripts in the order they run, on one data folder.
  std::vector<std::string> scripts;
  // The device profile in examples/, if any.
  std::string profile;
  // Passed to play as manualClock. The hello, http-request and storage examples set it to false.
  bool manualClock = true;
  // Called once per round, after every script of that round has played.
  std::function<void(const Played&)> check;
  // The launch options in examples/, if any.
  std::string launchOptions{};
};

// gtest prints a parameter through PrintTo, and the first script's name identifies the example.
void PrintTo(const Example& e, std::ostream* os) { *os << e.scripts.front(); }

std::string fileOfURL(const Json& url) {
  std::string text = url.get<std::string>();
  if (text.starts_with("file://")) text = text.substr(7);
  return text;
}

// Requires a successful answer listing exactly count files, each of which decodes as an image. The
// size is checked only when width is nonzero, so the default of 0 skips that check.
void expectPhotoFiles(const Json& answer, std::size_t count, int width = 0, int height = 0) {
  // value("status", 0) reads 0 when the field is absent, so an answer without a status fails.
  ASSERT_EQ(answer.value("status", 0), 1) << answer.dump();
  const Json& files = answer["message"]["files"];
  ASSERT_EQ(files.size(), count) << answer.dump();
  for (const auto& file : files) {
    auto image = decodeExample(fileOfURL(file));
    ASSERT_TRUE(image) << file;
    if (width) {
      EXPECT_EQ(image->width(), width);
      EXPECT_EQ(image->height(), height);
    }
  }
}

// Built once, on the first call. Both the parameterized suite and the table test below read it.
const std::vector<Example>& examples() {
  static const std::vector<Example> all = {
      {{"hello.jsonl"},
       "",
       false,
       [](const Played& p) {
         EXPECT_EQ(p.last().syncAnswers(), (std::vector<std::string>{"true", "string:hello"}));
         EXPECT_EQ(p.last().answer("cb1")["message"]["code"], -4);
       }},
      {{"audio.jsonl"},
       "",
       true,
       [](const Played& p) {
         // The recorder never writes over a file: a second run's recording gets a "(1)".
         const std::string name = p.round == 1 ? "hello.wav" : "hello(1).wav";
         EXPECT_EQ(p.last().answer("recorded")["message"], "_doc/" + name);
         EXPECT_TRUE(fs::file_size(p.doc() / name) > 44);
       }},
      {{"push.jsonl"},
       "",
       true,
       [](const Played& p) {
         EXPECT_EQ(p.last().answer("info")["status"], 1);
         // No Info.plist: the push service's client has no credentials.
         EXPECT_EQ(p.last().answer("info")["message"]["appid"], "");
         EXPECT_FALSE(p.last().with("notifications").empty());
       }},
      {{"tapped-notification.jsonl"},
       "",
       true,
       [](const Played& p) {
         // The page's click listener hears the message the app was started with.
         const auto evals = p.last().with("eval");
         ASSERT_EQ(evals.size(), 1u);
         // The payload is the text between "execCallback_Push('clicked','click', " and the next "
         // )". It is parsed as JSON, so key order and spacing in the evaluated script do not
         // matter.
         const std::string script = evals[0]["eval"].get<std::string>();
         const std::string call = "execCallback_Push('clicked','click', ";
         const auto at = script.find(call);
         ASSERT_NE(at, std::string::npos) << script;
         const auto from = at + call.size();
         EXPECT_EQ(Json::parse(script.substr(from, script.find(" )", from) - from)),
                   Json::parse(R"({"title": "", "content": "Your parcel is on its way",
                                   "payload": {"parcel": 42},
                                   "aps": {"alert": "Your parcel is on its way"},
                                   "type": "click"})"));
       },
       "tapped-notification.json"},
      {{"gallery-pick.jsonl"},
       "gallery.json",
       true,
       [](const Played& p) {
         const Json answer = p.last().answer("pick");
         expectPhotoFiles(answer, 2);
         EXPECT_EQ(answer["message"]["multiple"], true);
       }},
      {{"gallery-crop.jsonl"},
       "gallery.json",
       true,
       [](const Played& p) { expectPhotoFiles(p.last().answer("crop"), 1, 600, 400); }},
      {{"camera-capture.jsonl"},
       "camera.json",
       true,
       [](const Played& p) {
         const Json answer = p.last().answer("photo");
         ASSERT_EQ(answer["status"], 1) << answer.dump();
         const std::string path = answer["message"].get<std::string>();
         ASSERT_TRUE(path.starts_with("_doc/camera/")) << path;
         // substr(5) drops "_doc/", so "_doc/camera/x.jpg" is read from doc() / "camera/x.jpg".
         auto image = decodeExample(p.doc() / path.substr(5));
         ASSERT_TRUE(image);
         // The camera saw the purple picture.
         const cg::Pixel centre = image->pixelAt(image->width() / 2, image->height() / 2);
         // The centre pixel counts as purple when red and blue are above 100 and green is below
         // 40.
         EXPECT_GT(centre.r, 100);
         EXPECT_LT(centre.g, 40);
         EXPECT_GT(centre.b, 100);
       }},
      {{"record-and-play.jsonl"},
       "",
       true,
       [](const Played& p) {
         const std::string name = p.round == 1 ? "voice.mp3" : "voice(1).mp3";
         EXPECT_EQ(p.last().answer("recorded")["message"], "_doc/" + name);
         const auto mp3 = readBytes(p.doc() / name);
         ASSERT_GT(mp3.size(), 1000u);
         // Accepts either an ID3 tag at the start or an MPEG frame sync: a first byte of 0xFF and
         // the top three bits of the second byte set.
         EXPECT_TRUE((mp3[0] == 'I' && mp3[1] == 'D' && mp3[2] == '3') ||
                     (mp3[0] == 0xFF && (mp3[1] & 0xE0) == 0xE0));
         EXPECT_EQ(p.last().answer("ended")["status"], 1);
         const auto answers = p.last().syncAnswers();
         ASSERT_EQ(answers.size(), 2u);
         // The second synchronous answer is read as seconds and must be within 0.2 of 3.
         EXPECT_NEAR(std::stod(answers[1]), 3.0, 0.2) << "three seconds were recorded";
       }},
      {{"http-request.jsonl"},
       "",
       false,
       [](const Played& p) {
         Json text;
         Json last;
         // last keeps the result of the final "fetched" callback. text keeps the latest
         // responseText seen in any of them, so the check does not depend on which callback
         // carries the body.
         for (const auto& line : p.last().lines) {
           if (line.value("callback", "") != "fetched") continue;
           last = line["result"];
           if (last["message"].contains("responseText")) text = last["message"]["responseText"];
         }
         EXPECT_EQ(last["message"]["readyState"], 4) << last.dump();
         ASSERT_TRUE(text.is_string());
         EXPECT_EQ(Json::parse(text.get<std::string>())["greeting"], "hello");
       }},
      {{"storage-set.jsonl", "storage-get.jsonl"},
       "",
       false,
       [](const Played& p) {
         // Both runs share one data folder. The first run stores a value, and the second reads it
         // back as "string:hello", then reads a key that is absent as "null:".
         EXPECT_EQ(p.runs[0].syncAnswers(), (std::vector<std::string>{"true"}));
         EXPECT_EQ(p.runs[1].syncAnswers(), (std::vector<std::string>{"string:hello", "null:"}));
         EXPECT_EQ(p.runs[1].answer("count")["message"], (Json{{"data", "3"}}));
       }},
      {{"action-sheet.jsonl"},
       "",
       true,
       [](const Played& p) {
         EXPECT_EQ(p.last().answer("sheet")["message"], 2);
         EXPECT_EQ(p.last().with("found").at(0)["found"].size(), 1u);
       }},
      {{"native-view.jsonl"},
       "",
       true,
       [](const Played& p) {
         auto shot = decodeExample(p.work / "omvi-native-view.png");
         ASSERT_TRUE(shot);
         const cg::Pixel red{255, 0, 0, 255};
         const cg::Pixel green{0, 255, 0, 255};
         // Samples the shot at 10% across and 10% down for red, and at 90% across and 40% down for
         // green.
         EXPECT_EQ(shot->pixelAt(shot->width() / 10, shot->height() / 10), red);
         EXPECT_EQ(shot->pixelAt(shot->width() * 9 / 10, shot->height() * 4 / 10), green);
         EXPECT_EQ(p.last().syncAnswers(), (std::vector<std::string>{"true"}));
         const Json saved = p.last().answer("saved");
         ASSERT_EQ(saved["status"], 1) << saved.dump();
         // The page's window as the bitmap captured it, at the screen's scale.
         auto page = decodeExample(fileOfURL(saved["message"]["path"]));
         ASSERT_TRUE(page) << saved.dump();
         // The captured page is expected at 1125 by 2436 pixels.
         EXPECT_EQ(page->width(), 1125);
         EXPECT_EQ(page->height(), 2436);
       }},
      {{"window.jsonl"},
       "",
       true,
       [](const Played& p) {
         EXPECT_EQ(p.last().answer("shown")["status"], 1);
         EXPECT_EQ(p.last().syncAnswers(), (std::vector<std::string>{"\"Second\"", "\"Hello\""}));
         std::vector<std::string> evaluated;
         // Keeps only the scripts evaluated in the page named w1.
         for (const auto& line : p.last().with("eval")) {
           if (line["page"] == "w1") evaluated.push_back(line["eval"].get<std::string>());
         }
         EXPECT_NE(std::find(evaluated.begin(), evaluated.end(), "document.title = 'Changed'"),
                   evaluated.end());
       }},
      {{"zip.jsonl"},
       "",
       true,
       [](const Played& p) {
         // Compress never writes over an archive: the second run keeps the first one's.
         if (p.round == 1) {
           // Round 1 writes the archive. Round 2 finds it already present and gets an error code
           // of 1.
           EXPECT_EQ(p.last().answer("zipped")["status"], 1);
         } else {
           EXPECT_EQ(p.last().answer("zipped")["message"]["code"], 1);
         }
         EXPECT_EQ(p.last().answer("unzipped")["message"], 0);
         // The recording came back out of the archive byte for byte.
         ASSERT_TRUE(fs::exists(p.doc() / "unzipped" / "voice.wav"));
         EXPECT_EQ(readBytes(p.doc() / "unzipped" / "voice.wav"),
                   readBytes(p.doc() / "notes" / "voice.wav"));
       }},
      {{"video-editor.jsonl"},
       "gallery.json",
       true,
       [](const Played& p) {
         const Json answer = p.last().answer("edited");
         ASSERT_EQ(answer["status"], 1) << answer.dump();
         EXPECT_EQ(answer["message"]["file"], "_doc/edited.mp4");
         // The first of three seconds trimmed away.
         EXPECT_EQ(p.last().with("found").at(0)["found"].size(), 1u) << "the start reads 00:01";
         // Trimming one second from a three-second clip leaves about 2, within 0.1.
         EXPECT_NEAR(answer["message"]["duration"].get<double>(), 2.0, 0.1);
         EXPECT_EQ(answer["message"]["width"], 320);
         ASSERT_TRUE(fs::exists(p.doc() / "edited.mp4"));
         EXPECT_GT(fs::file_size(p.doc() / "edited.mp4"), 1000u);
       }},
  };
  return all;
}

// Parameterized over the examples table, so each Example becomes its own test.
class ExamplesHostAppTest : public ::testing::TestWithParam<Example> {};

// Played twice in one data folder, as a user tries an example again: the second run must not
// trip over what the first one left (a coach mark seen, files written).
TEST_P(ExamplesHostAppTest, PlaysAndAnswersAsItsHeaderSaysTwiceInOneDataFolder) {
  const Example& example = GetParam();
  // One sandbox per test, shared by both rounds, so the second round sees the files the first one
  // wrote.
  const fs::path work = omvi::testing::sandbox();
  omvi::testing::LoopbackServer server;
  // A local HTTP server serves examples/media at its root for the examples that fetch over the
  // network.
  server.server().set_mount_point("/", (kExamples / "media").string());
  server.start();

  // Built once for both rounds. The profile and launch-options paths are wrapped in single quotes,
  // and an empty profile adds no --device option.
  std::string arguments =
      example.profile.empty() ? "" : "--device '" + (kExamples / example.profile).string() + "'";
  if (!example.launchOptions.empty()) {
    arguments += " --launch-options '" + (kExamples / example.launchOptions).string() + "'";
  }
  for (int round : {1, 2}) {
    SCOPED_TRACE(round == 1 ? "first run" : "second run in the same data folder");
    // Each round starts a fresh Played, but data points at the same folder both times.
    Played played;
    played.round = round;
    played.work = work;
    played.data = work / "data";
    for (const auto& name : example.scripts) {
      SCOPED_TRACE(name);
      std::string script = readText(kExamples / name);
      ASSERT_FALSE(script.empty());
      // Files the examples write to /tmp go to the test's own folder; the HTTP example's server
      // is this test's.
      replaceAll(script, "/tmp/omvi-", (played.work / "omvi-").string());
      replaceAll(script, "http://127.0.0.1:8765/", server.url("/"));
      // Each script gets its own work subfolder named after it, for example
      // work/storage-set.jsonl.
      fs::create_directories(played.work / name);
      if (script.ends_with('\n')) script.pop_back();
      // waitForIdle is false, so a run is not held back until the app goes idle.
      played.runs.push_back(
          omvi::testing::PageScript().raw(script).play({.data = played.data,
                                                        .work = played.work / name,
                                                        .manualClock = example.manualClock,
                                                        .arguments = arguments,
                                                        .waitForIdle = false}));
      const HostRun& run = played.runs.back();
      ASSERT_EQ(run.status, 0) << run.errors;
      // The message is built only when the expectation fails, and at that point the error list has
      // a first entry.
      EXPECT_TRUE(run.with("error").empty()) << run.with("error").front().dump();
      EXPECT_TRUE(run.unparsed.empty());
    }
    // The check reads the Played of this round, so it can expect different answers on round 2.
    example.check(played);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExamplesHostAppTest, ::testing::ValuesIn(examples()),
                         [](const auto& info) {
                           // A test name comes from the first script, with the extension and
                           // hyphens removed: "tapped-notification.jsonl" becomes
                           // "tappednotification".
                           std::string name = info.param.scripts.front();
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

// A new page script in examples/ joins the table above.
TEST(ExamplesTableTest, EveryExampleScriptIsPlayed) {
  // Compares the set of scripts named in the table with the .jsonl files directly in examples/.
  // The iteration does not recurse, so subfolders such as media are not scanned.
  std::set<std::string> played;
  for (const auto& example : examples()) {
    for (const auto& script : example.scripts) played.insert(script);
  }
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() == ".jsonl") present.insert(entry.path().filename().string());
  }
  // A script missing from the table fails this test, and so does a listed script with no file.
  EXPECT_EQ(present, played);
}

}  // namespace
