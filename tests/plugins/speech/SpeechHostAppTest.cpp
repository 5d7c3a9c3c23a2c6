// Speech recognition played through hostapp: spoken phrases (flite) reach the page as answers
// and events, with the listening overlay on screen while it listens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "testing/SpeechClip.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace speech = omvi::testing::speech;
using omvi::testing::exec;

// Frame id given to every listener the scripts register, so events are addressed to this page.
constexpr const char* kPage = "omviapp";

using omvi::testing::line;
using omvi::testing::PageScript;

// One addEventListener line per type, with callback id "on-" plus the type, so indexesOf(run,
// "on-start") finds start events.
PageScript listen(const std::vector<std::string>& types) {
  PageScript out;
  for (const auto& type : types) {
    out += exec("Speech", "addEventListener", {type, "on-" + type, kPage});
  }
  return out;
}

PageScript start(const std::string& cb, const Json& options) {
  return exec("Speech", "startRecognize", {cb, options});
}

// Each test works in a "run" folder of the sandbox. It holds the synthesized audio, the
// screenshots and the "data" folder the host app uses as its app data.
class SpeechHostAppTest : public ::testing::Test {
 protected:
  fs::path work = omvi::testing::sandbox() / "run";

  void SetUp() override { fs::create_directories(work); }

  // The app's speech-service configuration; null leaves the Info.plist without one.
  void configure(const Json& speechConfiguration) {
    // Info.plist goes under data/App.app, the app's data path passed to play. A null configuration
    // leaves the speech key out entirely, which the configuration test relies on.
    const auto info = work / "data" / "App.app" / "Info.plist";
    fs::create_directories(info.parent_path());
    Json plist = Json::object();
    if (!speechConfiguration.is_null()) plist["baiduspeech"] = speechConfiguration;
    ASSERT_TRUE(ns::PropertyList::writeFile(plist, info, ns::PropertyList::Format::kXml).ok());
  }
  // Default configuration with APP_ID as the text "7"; the configuration test uses the number 7 to
  // show a non-text id is refused.
  void configure() { configure({{"API_KEY", "key"}, {"SECRET_KEY", "secret"}, {"APP_ID", "7"}}); }

  // EXPECT rather than ASSERT, so the path is still returned when synthesis fails and the test
  // fails later on the missing audio.
  fs::path say(const std::string& phrase, const std::string& name, const std::string& voice) {
    const fs::path path = work / name;
    EXPECT_TRUE(speech::synthesize(phrase, path, voice));
    return path;
  }

  // The device profile carries settings such as "microphone", the audio file the host app plays as
  // microphone input.
  omvi::testing::HostRun play(const PageScript& script, const Json& profile = Json::object()) {
    return script.play({.data = work / "data", .work = work, .device = profile});
  }
};

// Where each kind of output came, by line index.
std::vector<std::size_t> indexesOf(const omvi::testing::HostRun& run, const std::string& cb) {
  // Lines without a "callback" field compare as "", so only this callback's answers and events are
  // collected, in output order, which lets the tests compare orders.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    if (run.lines[i].value("callback", "") == cb) out.push_back(i);
  }
  return out;
}

std::vector<Json> messages(const omvi::testing::HostRun& run, const std::string& cb) {
  std::vector<Json> out;
  // Each result's message, or null when a line has none.
  for (auto i : indexesOf(run, cb)) out.push_back(run.lines[i]["result"].value("message", Json()));
  return out;
}

// The "found" rectangles of the find lines, in order.
std::vector<Json> founds(const omvi::testing::HostRun& run) { return run.with("found"); }

// Null when the file is missing or does not decode, so callers must check before reading pixels.
cg::ImageRef screenshot(const fs::path& path) {
  auto image = ui::Image::imageWithContentsOfFile(path);
  return image ? image->CGImage() : nullptr;
}

// Integer mean of the three channels, 0..255.
int brightness(const cg::Pixel& p) { return (p.r + p.g + p.b) / 3; }

// The order checked is: first partial result before the answer, then answer, recognition, success
// and end. The overlay found while listening is 240 × 160 points, and none remains after the
// answer. At least ten volume reports lie in 0..1 and the loudest exceeds 0.3.
TEST_F(SpeechHostAppTest, APhraseIsHeardWhileTheOverlayListensAndAnsweredWithItsEvents) {
  configure();
  const std::string phrase = "open the window and turn on the light";
  const auto wav = say(phrase, "phrase.wav", "slt");
  // One second of clock lets the overlay appear before the first screenshot and find. The script
  // waits up to 30 s for cb, then for idle, before the second screenshot and find.
  const PageScript script =
      listen({"start", "recognizing", "recognition", "success", "end", "volumeChange", "error"}) +
      start("cb", {{"lang", "en-us"}}) + line({{"advance", 1}}) +
      line({{"screenshot", (work / "listening.png").string()}}) +
      line({{"find", "PGBaiduSplash"}}) +
      line({{"wait", "callback"}, {"callback", "cb"}, {"timeout", 30}}) + line({{"wait", "idle"}}) +
      line({{"screenshot", (work / "after.png").string()}}) + line({{"find", "PGBaiduSplash"}});
  auto run = play(script, {{"microphone", wav.string()}});
  ASSERT_EQ(run.status, 0) << run.errors;

  const auto answers = indexesOf(run, "cb");
  ASSERT_EQ(answers.size(), 1u);
  const Json answer = run.lines[answers[0]]["result"];
  EXPECT_EQ(answer["status"], 1);
  // A single recognition has nothing more to answer: its result closes the callback.
  EXPECT_EQ(answer["keepCallback"], false);
  const std::string text = answer["message"];
  EXPECT_GE(speech::wordOverlap(phrase, text), 0.6) << text;

  EXPECT_EQ(indexesOf(run, "on-start").size(), 1u);
  const auto partials = indexesOf(run, "on-recognizing");
  ASSERT_FALSE(partials.empty());
  EXPECT_LT(partials.front(), answers[0]) << "partial results come before the answer";
  const auto recognition = indexesOf(run, "on-recognition");
  const auto success = indexesOf(run, "on-success");
  ASSERT_EQ(recognition.size(), 1u);
  ASSERT_EQ(success.size(), 1u);
  EXPECT_LT(answers[0], recognition[0]);
  EXPECT_LT(recognition[0], success[0]);
  EXPECT_EQ(messages(run, "on-success")[0], text);
  const auto end = indexesOf(run, "on-end");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_LT(success[0], end[0]);
  EXPECT_EQ(messages(run, "on-recognition")[0]["result"], text);
  const auto volumes = messages(run, "on-volumeChange");
  ASSERT_GE(volumes.size(), 10u);
  double loudest = 0;
  for (const auto& v : volumes) {
    const double volume = v["volume"];
    EXPECT_GE(volume, 0);
    EXPECT_LE(volume, 1);
    loudest = std::max(loudest, volume);
  }
  EXPECT_GT(loudest, 0.3);
  EXPECT_TRUE(indexesOf(run, "on-error").empty());

  const auto found = founds(run);
  // One entry per find line, in script order.
  ASSERT_EQ(found.size(), 2u);
  ASSERT_EQ(found[0]["found"].size(), 1u) << "one overlay while listening";
  const Json box = found[0]["found"][0];
  EXPECT_EQ(box[2], 240);
  EXPECT_EQ(box[3], 160);
  EXPECT_TRUE(found[1]["found"].empty()) << "the overlay is gone after the answer";

  // The screen is dimmed and the box shows the microphone and its bars while listening.
  auto listening = screenshot(work / "listening.png");
  auto after = screenshot(work / "after.png");
  ASSERT_TRUE(listening && after);
  // Screenshots are in pixels and positions in points of a 375-point-wide screen. A 750-pixel
  // screenshot gives scale 2, so the point (10, 10) is read at pixel (20, 20).
  const double scale = listening->width() / 375.0;
  auto at = [&](const cg::ImageRef& image, double x, double y) {
    return image->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
  };
  // A corner outside the box is darker while listening than after, which shows the dimming layer.
  EXPECT_LT(brightness(at(listening, 10, 10)), brightness(at(after, 10, 10)));
  const double left = box[0], top = box[1];
  EXPECT_LT(brightness(at(listening, left + 10, top + 140)), 80) << "the dark box";
  int white = 0, bars = 0;
  // The scan covers the box from 90 points right and 50 points down. Near-white pixels count as
  // the microphone, and grey within 8 of 0xbf with equal channels counts as bars.
  for (double y = top + 50; y < top + 160; y += 1) {
    for (double x = left + 90; x < left + 240; x += 1) {
      const cg::Pixel p = at(listening, x, y);
      if (p.r > 240 && p.g > 240 && p.b > 240) ++white;
      if (std::abs(p.r - 0xbf) < 8 && p.r == p.g && p.g == p.b) ++bars;
    }
  }
  EXPECT_GT(white, 200) << "the microphone";
  EXPECT_GT(bars, 50) << "the volume bars";
}

// After 1.5 s of a longer phrase, a tap at (20, 20) ends listening. The answer must still succeed,
// but with fewer words than the phrase. The single find after the answer must see no overlay.
TEST_F(SpeechHostAppTest, ATapOnTheOverlayEndsListeningWithWhatWasHeard) {
  configure();
  const std::string phrase = "the quick brown fox jumps over the lazy dog";
  const auto wav = say(phrase, "fox.wav", "awb");
  const PageScript script = listen({"recognizing"}) + start("cb", {{"lang", "en-us"}}) +
                            line({{"advance", 1.5}}) + line({{"tap", {20, 20}}}) +
                            line({{"wait", "callback"}, {"callback", "cb"}, {"timeout", 10}}) +
                            line({{"find", "PGBaiduSplash"}});
  auto run = play(script, {{"microphone", wav.string()}});
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json answer = run.answer("cb");
  ASSERT_EQ(answer["status"], 1) << answer.dump();
  const std::string text = answer["message"];
  EXPECT_FALSE(text.empty());
  EXPECT_LT(speech::words(text).size(), speech::words(phrase).size())
      << "only what was heard before the tap: " << text;
  EXPECT_FALSE(indexesOf(run, "on-recognizing").empty());
  ASSERT_EQ(founds(run).size(), 1u);
  EXPECT_TRUE(founds(run)[0]["found"].empty());
}

// Two phrases in different voices joined with a 1.5 s gap play while listening continues for 15 s.
// Each gets its own cb answer and recognition event. The single end event must come after the last
// cb line.
TEST_F(SpeechHostAppTest, ContinuousListeningAnswersEachPhrase) {
  configure();
  const std::vector<std::string> phrases = {"good morning how are you",
                                            "please call my mother tomorrow"};
  const auto joined = work / "two.wav";
  ASSERT_TRUE(speech::join({say(phrases[0], "a.wav", "rms"), say(phrases[1], "b.wav", "slt")}, 1.5,
                           joined));
  const PageScript script = listen({"end", "recognition"}) +
                            start("cb", {{"lang", "en-us"}, {"continue", 1}}) +
                            line({{"advance", 15}}) + line({{"wait", "idle"}});
  auto run = play(script, {{"microphone", joined.string()}});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto answers = messages(run, "cb");
  ASSERT_EQ(answers.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_GE(speech::wordOverlap(phrases[i], answers[i]), 0.6) << answers[i];
  }
  EXPECT_EQ(indexesOf(run, "on-recognition").size(), 2u);
  const auto ends = indexesOf(run, "on-end");
  ASSERT_EQ(ends.size(), 1u) << "the session ends once the input has gone quiet";
  EXPECT_GT(ends[0], indexesOf(run, "cb").back());
}

// The script runs five scenarios in one host run. The codes are compared per callback. "second"
// gets the stop's message exactly once. "first" is never answered because the restart replaced it.
// The two finds see one overlay before the stop and none after it.
TEST_F(SpeechHostAppTest, FailuresReachTheCallbackAndTheErrorListeners) {
  configure();
  const PageScript script =
      listen({"error"}) +
      // The default language is not one the recogniser knows.
      start("lang", Json::object()) + line({{"wait", "idle"}}) +
      // Nothing is said.
      start("silent", {{"lang", "en-us"}}) + line({{"advance", 6}}) +
      // A restart while listening leaves one overlay; the page's stop ends it.
      start("first", {{"lang", "en-us"}}) + line({{"advance", 0.5}}) +
      start("second", {{"lang", "en-us"}}) + line({{"find", "PGBaiduSplash"}}) +
      exec("Speech", "stopRecognize", Json::array()) + line({{"find", "PGBaiduSplash"}}) +
      line({{"advance", 6}}) +
      // A stop with nothing running answers nothing.
      exec("Speech", "stopRecognize", Json::array()) +
      // No permission to record.
      line({{"event", "permission"}, {"microphone", "denied"}}) +
      start("denied", {{"lang", "en-us"}}) + line({{"wait", "idle"}});
  auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  // A missing answer or code reads as 0, so a wrong path fails with a readable value.
  auto code = [&](const std::string& cb) { return run.answer(cb)["message"].value("code", 0L); };
  EXPECT_EQ(code("lang"), 4002);
  EXPECT_EQ(code("silent"), 3101);
  EXPECT_EQ(code("denied"), 3001);
  EXPECT_EQ(run.answer("second")["message"],
            (Json{{"code", 61001}, {"message", "Users turn off voice"}}));
  EXPECT_EQ(indexesOf(run, "second").size(), 1u) << "nothing after the stop";
  EXPECT_TRUE(indexesOf(run, "first").empty()) << "the first recognition ended with the restart";
  const auto found = founds(run);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["found"].size(), 1u) << "one overlay after a restart";
  EXPECT_TRUE(found[1]["found"].empty());
  std::vector<long> errors;
  for (const auto& m : messages(run, "on-error")) {
    errors.push_back(m["code"]);
    EXPECT_FALSE(m.value("message", "").empty());
  }
  // Error listeners receive exactly the failures of "lang", "silent" and "denied", in script
  // order; the user stop of "second" is not among them.
  EXPECT_EQ(errors, (std::vector<long>{4002, 3101, 3001}));
}

// A missing configuration and a numeric APP_ID must both give the same "not configured" answer and
// leave no overlay.
TEST_F(SpeechHostAppTest, TheServiceConfigurationMustHoldTexts) {
  const std::vector<Json> configurations = {
      nullptr, {{"API_KEY", "key"}, {"SECRET_KEY", "secret"}, {"APP_ID", 7}}};
  for (const auto& configuration : configurations) {
    SCOPED_TRACE(configuration.dump());
    configure(configuration);
    auto run = play(start("cb", {{"lang", "en-us"}}) + line({{"find", "PGBaiduSplash"}}));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.answer("cb")["message"],
              (Json{{"code", 61009}, {"message", "Appid not configured"}}));
    EXPECT_TRUE(founds(run)[0]["found"].empty()) << "nothing started";
  }
}

// Asking for zero candidates fails the callback with status 2 even though speech was heard.
TEST_F(SpeechHostAppTest, NoCandidatesWantedAnswersNoText) {
  configure();
  const auto wav = say("turn off the radio", "radio.wav", "slt");
  auto run = play(start("cb", {{"lang", "en-us"}, {"nbest", 0}}) +
                      line({{"wait", "callback"}, {"callback", "cb"}, {"timeout", 20}}),
                  {{"microphone", wav.string()}});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("cb")["status"], 2);
  EXPECT_EQ(run.answer("cb")["message"]["code"], 61010);
}

}  // namespace
