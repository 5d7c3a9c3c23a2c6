/*
 * Drives the speech plug-in through a plugin harness with a scripted microphone and a recording
 * speech event manager. The tests check how startRecognize options become recogniser parameters,
 * how the engine is picked from the feature table, how volume listeners and the listening overlay
 * behave, and how results and errors reach callbacks and listeners. SetUp writes the service
 * configuration, grants record permission and silences the microphone before building the harness
 * and registering the speech classes. This order means every plug-in created later sees that
 * setup. TearDown dismisses the shared overlay view so each test's overlayShown starts from a
 * detached view.
 */
#include "plugins/speech/PGSpeech.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/speech/SpeechEventManager.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Renderer.h"
#include "plugins/speech/PGBaiduSpeech.h"
#include "plugins/speech/PGBaiduSplash.h"
#include "plugins/speech/PGSpeechImp.h"
#include "plugins/speech/Registration.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "testing/PluginHarness.h"
#include "testing/SpeechClip.h"
#include "tests/support/TestSandbox.h"

namespace {

using namespace std::chrono_literals;
using omvi::testing::PluginHarness;

// Writes the speech section under the speech key of App.app/Info.plist in the home directory,
// creating the folder first. ASSERT_TRUE inside a void helper returns only from this helper on
// failure, so the calling SetUp goes on even when the write failed.
void writeConfiguration(const Json& speech) {
  auto info = ns::homeDirectory() / "App.app" / "Info.plist";
  std::filesystem::create_directories(info.parent_path());
  ASSERT_TRUE(ns::PropertyList::writeFile(Json{{"baiduspeech", speech}}, info,
                                          ns::PropertyList::Format::kXml)
                  .ok());
}

// The harness owns the plug-ins; speech() looks the plug-in up by service name on each call, so it
// returns the instance an earlier exec created, or null if none exists.
class PGSpeechTest : public ::testing::Test {
 protected:
  // Configuration, permission and microphone are set before the harness exists, and the classes
  // are registered after it, so the first startRecognize finds all of them in place.
  void SetUp() override {
    writeConfiguration({{"API_KEY", "key"}, {"SECRET_KEY", "secret"}, {"APP_ID", "42"}});
    av::AudioSession::sharedInstance()->setRecordPermission(
        av::AudioSessionRecordPermission::Granted);
    av::Microphone::shared()->useSilence();
    harness = std::make_unique<PluginHarness>();
    plugins::speech::registerClasses();
  }
  void TearDown() override {
    // The overlay is dismissed while the harness is still alive. The microphone goes back to
    // silence afterwards because tests switch it to a tone or a file.
    PGBaiduSplash::dismiss();
    harness.reset();
    av::Microphone::shared()->useSilence();
  }
  std::shared_ptr<PGSpeech> speech() { return harness->plugin<PGSpeech>("Speech"); }
  // "Shown" means the shared overlay view has a superview; dismissing it detaches the view and
  // makes this false.
  bool overlayShown() { return PGBaiduSplash::sharedView()->superview() != nullptr; }

  std::unique_ptr<PluginHarness> harness;
};

// A null expected value means the key must be absent, because p.value(key, Json()) falls back to
// null. For example, "fr-fr" sets neither language nor product. "en-us" with punctuation 0 drops
// the product id and disables punctuation, while plain "en-us" gives "1737". Every case must also
// carry sample rate 0, the configured key pair, APP_ID "42" as text, the VAD model, and no
// long-speech flag, since no case asks to continue.
TEST_F(PGSpeechTest, LanguageAndPunctuationBecomeRecogniserParameters) {
  struct Case {
    Json options;
    Json language;   // null: not set
    Json productId;  // null: not set
    bool disablePunctuation;
  };
  const std::vector<Case> cases = {
      {{{"lang", "zh-cn"}}, 0, "15372", false},
      {{{"lang", "zh-cantonese"}}, 1, "16372", false},
      {{{"lang", "en-us"}, {"punctuation", 0}}, 2, nullptr, true},
      {{{"lang", "en-us"}}, 2, "1737", false},
      {{{"lang", "fr-fr"}}, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    // The parameters are read right after exec, so they are the ones recorded for this start.
    harness->exec("Speech", "startRecognize", {"cb", c.options});
    const Json p = sdk::SpeechEventManager::recordedParameters();
    EXPECT_EQ(p.value(sdk::kSpeechParamLanguage, Json()), c.language);
    EXPECT_EQ(p.value(sdk::kSpeechParamProductId, Json()), c.productId);
    EXPECT_EQ(p.value(sdk::kSpeechParamDisablePunctuation, Json()), c.disablePunctuation);
    EXPECT_EQ(p.value(sdk::kSpeechParamSampleRate, Json()), 0);
    EXPECT_EQ(p.value(sdk::kSpeechParamCredentials, Json()), Json::array({"key", "secret"}));
    EXPECT_EQ(p.value(sdk::kSpeechParamAppCode, Json()), "42");
    EXPECT_EQ(p.value(sdk::kSpeechParamEnableVadModel, Json()), true);
    EXPECT_FALSE(p.contains(sdk::kSpeechParamLongSpeech));
    // Stop and drain before the next case, so each start begins with no recognition running and no
    // queued work from the last one.
    harness->exec("Speech", "stopRecognize", Json::array());
    harness->drain();
  }
}

// The options are read by type. nbest "3" is a text read as 3, continue 1 counts as true, and
// punctuation "0" counts as false. A numeric engine name is not a text, so the default name is
// used, and the engine created from the feature table reports "baidu". Asking to continue is what
// sets the long-speech parameter.
TEST_F(PGSpeechTest, OptionsAreReadByTypeAndTheEngineIsChosenByName) {
  harness->exec("Speech", "startRecognize",
                {"cb", {{"nbest", "3"}, {"continue", 1}, {"punctuation", "0"}, {"engine", 5}}});
  auto engine = speech()->speechEngine();
  ASSERT_TRUE(engine) << "a non-text engine name asks for \"ifly\"";
  EXPECT_EQ(engine->className(), "PGBaiduSpeech");
  EXPECT_EQ(engine->nbest(), 3);
  EXPECT_TRUE(engine->recognizeContinue());
  EXPECT_FALSE(engine->punctuation());
  EXPECT_EQ(engine->engine(), "baidu");
  EXPECT_EQ(
      sdk::SpeechEventManager::recordedParameters().value(sdk::kSpeechParamLongSpeech, Json()),
      true);
  harness->exec("Speech", "stopRecognize", Json::array());

  // Not an options object.
  auto answer = harness->call("Speech", "startRecognize", {"cb2", "en-us"}, "cb2");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 2);
  EXPECT_EQ(answer->message()["code"], 61000);

  // A table entry that is not an engine counts as none: the call is dropped.
  harness->app()->featureList()->setPuginInfo("Speech", "PGSpeech", {{"ifly", "PGSpeech"}});
  harness->exec("Speech", "startRecognize", {"cb3", {{"lang", "en-us"}}});
  EXPECT_FALSE(speech()->speechEngine());
  harness->drain();
  EXPECT_TRUE(harness->answers("cb3").empty());
}

// Listener types are matched without regard to letter case, so "VolumeChange" on this page and
// "VOLUMECHANGE" on the other page both hear levels. The empty type and the numeric callback id
// are registered only to show they disturb nothing. A 440 Hz tone at half amplitude over 550 ms of
// fake time must give at least five kept answers, each in 0..1, with the last above 0.5.
TEST_F(PGSpeechTest, ListenersOfAnyLetterCaseHearTheLevelsAndAClosingFrameStopsTheEngine) {
  // The other page is held for the whole test so its listener stays reachable; the (void) at the
  // end keeps it from being flagged as unused.
  auto other = harness->openPage("other");
  const std::string page = harness->page()->frameID();
  harness->exec("Speech", "addEventListener", {"VolumeChange", "v1", page});
  harness->exec("Speech", "addEventListener", {"VOLUMECHANGE", "v2", "other"});
  harness->exec("Speech", "addEventListener", {"", "bad", page});
  harness->exec("Speech", "addEventListener", {"end", 5, page});
  av::Microphone::shared()->useTone(440, 0.5);
  harness->exec("Speech", "startRecognize", {"cb", {{"lang", "en-us"}}});
  EXPECT_TRUE(overlayShown());
  // advanceClock moves the fake main-loop clock; the level reports fire inside this call.
  dispatch::MainLoopDriver::advanceClock(550ms);
  const auto v1 = harness->answers("v1");
  ASSERT_GE(v1.size(), 5u);
  for (const auto& a : v1) {
    EXPECT_TRUE(a.keepCallback());
    const double volume = a.message()["volume"];
    EXPECT_GE(volume, 0);
    EXPECT_LE(volume, 1);
  }
  EXPECT_GT(v1.back().message()["volume"].get<double>(), 0.5) << "a loud tone";
  // The other page's listener is reached in its own page.
  bool otherHeard = false;
  for (const auto& a : harness->answers("v2")) otherHeard |= a.page == "other";
  EXPECT_TRUE(otherHeard);

  // The plug-in's page closes: the recognition stops and the overlay goes.
  harness->page()->close();
  harness->drain();
  EXPECT_FALSE(overlayShown());
  // Total answers after the close and drain; two more seconds of clock must add none, which shows
  // the engine stopped rather than merely hiding the overlay.
  const auto heard = harness->answers().size();
  dispatch::MainLoopDriver::advanceClock(2s);
  EXPECT_EQ(harness->answers().size(), heard) << "nothing after the engine stopped";
  (void)other;
}

// setReportsInline makes the event manager report status synchronously inside startRecognize. The
// unsupported "fr-fr" fails during the start command itself, so cb is answered once before exec
// returns. The start and error events arrive only after drain. Inline reporting is turned off
// again right after the call so later steps run queued as usual.
TEST_F(PGSpeechTest, AStatusReportedDuringTheStartCommandIsAnsweredAndTheStartEventFollows) {
  const std::string page = harness->page()->frameID();
  harness->exec("Speech", "addEventListener", {"start", "on-start", page});
  harness->exec("Speech", "addEventListener", {"error", "on-error", page});
  sdk::SpeechEventManager::setReportsInline(true);
  harness->exec("Speech", "startRecognize", {"cb", {{"lang", "fr-fr"}}});
  sdk::SpeechEventManager::setReportsInline(false);
  const auto answers = harness->answers("cb");
  ASSERT_EQ(answers.size(), 1u) << "answered from inside the start";
  EXPECT_EQ(answers[0].status(), 2);
  EXPECT_EQ(answers[0].message()["code"], sdk::kSpeechErrorLanguage);
  harness->drain();
  EXPECT_EQ(harness->answers("on-error").size(), 1u);
  EXPECT_EQ(harness->answers("on-start").size(), 1u);
  EXPECT_FALSE(overlayShown()) << "a recognition that failed at once shows no overlay";
  // A later stop has no callback to answer.
  harness->exec("Speech", "stopRecognize", Json::array());
  harness->drain();
  EXPECT_EQ(harness->answers("cb").size(), 1u);
}

// Rows of bar colour in the column just right of the microphone, counted as separate bars.
int barsDrawn(const cg::ImageRef& image, int column) {
  int bars = 0;
  bool inBar = false;
  for (int y = 0; y < image->height(); ++y) {
    const cg::Pixel p = image->pixelAt(column, y);
    const bool bar = p.a == 255 && p.r == 0xbf && p.g == 0xbf && p.b == 0xbf;
    if (bar && !inBar) ++bars;
    inBar = bar;
  }
  return bars;
}

// The probe column is the microphone's left edge, centred in a 240-point box as (240 − w) / 2,
// plus its width, a 5-point gap and one more pixel. For w = 60 that gives 90 + 60 + 5 + 1 = 156.
// The render uses scale 1, so points equal pixels. Each level must give the same count from
// barCount() and from the pixels, including 95 giving fewer bars than 80.
TEST_F(PGSpeechTest, VolumeLevelsDrawTheirBars) {
  auto box = PGBaiduSplash::sharedView();
  auto microphone = ui::Image::imageNamed("SolluxApi.bundle/listening_microphone");
  ASSERT_TRUE(microphone) << "the runtime's resource bundle";
  const int column =
      static_cast<int>((240 - microphone->size().width) / 2 + microphone->size().width + 5) + 1;
  const std::vector<std::pair<long, int>> cases = {{5, 2}, {10, 1}, {45, 4}, {80, 8}, {95, 7}};
  for (const auto& [level, expected] : cases) {
    SCOPED_TRACE(level);
    PGBaiduSplash::resultVoiceVolume(level);
    EXPECT_EQ(PGBaiduSplash::barCount(), expected);
    auto image = ui::Renderer::imageOfView(*box, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(barsDrawn(image->CGImage(), column), expected);
  }
}

// A synthesized phrase is played from a file through the microphone with nbest 2. The answer must
// match at least 60 % of the words. The recognition event's "result" must equal the first of its
// "results", and the success event must repeat the callback's message. The end event, the
// overlay's removal and the release of the recogniser all happen only after drain.
TEST_F(PGSpeechTest, ARecognitionAnswersTheCallbackAndItsListeners) {
  const std::string phrase = "open the window and turn on the light";
  const auto wav = omvi::testing::sandbox() / "p.wav";
  ASSERT_TRUE(omvi::testing::speech::synthesize(phrase, wav));
  av::Microphone::shared()->useFile(wav);
  const std::string page = harness->page()->frameID();
  for (const char* type : {"start", "recognizing", "recognition", "success", "end"}) {
    harness->exec("Speech", "addEventListener", {type, std::string("on-") + type, page});
  }
  harness->exec("Speech", "startRecognize", {"cb", {{"lang", "en-us"}, {"nbest", 2}}});
  auto answer = harness->waitForAnswer("cb", 30s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 1);
  // A single recognition has nothing more to answer: its result closes the callback.
  EXPECT_FALSE(answer->keepCallback());
  EXPECT_GE(omvi::testing::speech::wordOverlap(phrase, answer->message()), 0.6)
      << answer->message();
  EXPECT_EQ(harness->answers("on-start").size(), 1u);
  EXPECT_FALSE(harness->answers("on-recognizing").empty());
  ASSERT_EQ(harness->answers("on-recognition").size(), 1u);
  const Json recognition = harness->answers("on-recognition")[0].message();
  EXPECT_EQ(recognition["result"], recognition["results"][0]);
  ASSERT_EQ(harness->answers("on-success").size(), 1u);
  EXPECT_EQ(harness->answers("on-success")[0].message(), answer->message());
  harness->drain();
  EXPECT_EQ(harness->answers("on-end").size(), 1u) << "a single recognition ends after its answer";
  EXPECT_FALSE(overlayShown());
  auto engine = std::dynamic_pointer_cast<PGBaiduSpeech>(speech()->speechEngine());
  ASSERT_TRUE(engine);
  EXPECT_FALSE(engine->asrEventManager()) << "the recogniser is released";
}

}  // namespace
