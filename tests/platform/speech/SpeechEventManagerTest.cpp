/*
 * Tests the speech event manager with a simulated microphone that plays synthesized clips. The
 * fixture grants record permission, plays silence by default, and builds an English manager with
 * credentials. Recorder logs every status callback in order, and tests pump the main loop until a
 * given code appears. The checks cover the order of volume, partial, final and finished codes, the
 * text of the final candidates, error codes in the speech error domain, and silence from managers
 * that were stopped or released. TearDown releases the manager and drains the main queue, which
 * keeps callbacks from one test out of the next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/speech/SpeechEventManager.h"
#include "testing/SpeechClip.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace speech = omvi::testing::speech;
using namespace std::chrono_literals;

struct Status {
  int code;
  sdk::SpeechStatusObject object;
};

class Recorder : public sdk::SpeechRecognizerDelegate {
 public:
  // Callbacks append without locking; tests read statuses only between pumps of the main loop.
  void speechRecognizerStatus(int status, const sdk::SpeechStatusObject& object) override {
    statuses.push_back({status, object});
  }
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const auto& s : statuses) out.push_back(s.code);
    return out;
  }
  // Collects the candidate list from each final result, in arrival order.
  std::vector<Json> finals() const {
    std::vector<Json> out;
    for (const auto& s : statuses)
      if (s.code == sdk::kSpeechStatusFinalResult)
        out.push_back(s.object.value["results_recognition"]);
    return out;
  }
  bool has(int code) const {
    for (const auto& s : statuses)
      if (s.code == code) return true;
    return false;
  }
  std::vector<Status> statuses;
};

class SpeechEventManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    av::AudioSession::sharedInstance()->setRecordPermission(
        av::AudioSessionRecordPermission::Granted);
    av::Microphone::shared()->useSilence();
  }
  // Releases the manager before draining the main queue, and sets the microphone back to silence
  // for the next test.
  void TearDown() override {
    manager.reset();
    dispatch::MainLoopDriver::drain();
    av::Microphone::shared()->useSilence();
  }

  // Stores the new manager in the member and wires it to the current delegate. Long speech is set
  // only when asked for. The punctuation flag is inverted because the parameter disables
  // punctuation, so the default call turns it off.
  std::shared_ptr<sdk::SpeechEventManager> make(bool longSpeech = false, bool punctuation = false) {
    manager = sdk::SpeechEventManager::createEventManagerWithName("ASR");
    manager->setDelegate(delegate);
    manager->setParameter(Json::array({"key", "secret"}), sdk::kSpeechParamCredentials);
    manager->setParameter("app", sdk::kSpeechParamAppCode);
    manager->setParameter(0, sdk::kSpeechParamSampleRate);
    manager->setParameter(sdk::kSpeechLanguageEnglish, sdk::kSpeechParamLanguage);
    if (longSpeech) manager->setParameter(true, sdk::kSpeechParamLongSpeech);
    manager->setParameter(!punctuation, sdk::kSpeechParamDisablePunctuation);
    return manager;
  }
  // Synthesizes the phrase into the sandbox with the chosen voice. A failure is only reported, and
  // the path is returned anyway.
  fs::path say(const std::string& phrase, const std::string& name,
               const std::string& voice = "slt") {
    fs::path path = omvi::testing::sandbox() / name;
    EXPECT_TRUE(speech::synthesize(phrase, path, voice)) << "flite";
    return path;
  }
  bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds bound = 30s) {
    return dispatch::MainLoopDriver::pumpUntil(done, bound);
  }

  std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
  std::shared_ptr<sdk::SpeechEventManager> manager;
};

TEST_F(SpeechEventManagerTest, RecognisesAPhraseWithLevelsPartialsThenOneFinalResultAndTheEnd) {
  const std::string phrase = "open the window and turn on the light";
  av::Microphone::shared()->useFile(say(phrase, "p.wav"));
  make(false, true)->sendCommand(sdk::kSpeechCommandStart);
  ASSERT_TRUE(pumpUntil([&] { return delegate->has(sdk::kSpeechStatusFinished); }));

  const auto codes = delegate->codes();
  EXPECT_EQ(codes.back(), sdk::kSpeechStatusFinished);
  ASSERT_EQ(delegate->finals().size(), 1u);
  // Compares the positions of the first partial and the first final in the log of codes.
  const auto firstPartial = std::find(codes.begin(), codes.end(), sdk::kSpeechStatusPartialResult);
  const auto final = std::find(codes.begin(), codes.end(), sdk::kSpeechStatusFinalResult);
  EXPECT_LT(firstPartial, final) << "partial hypotheses come before the final result";
  for (const auto& s : delegate->statuses) {
    // Each volume report must be an integer from 0 to 100.
    if (s.code != sdk::kSpeechStatusVolume) continue;
    ASSERT_TRUE(s.object.value.is_number_integer());
    EXPECT_GE(s.object.value.get<int>(), 0);
    EXPECT_LE(s.object.value.get<int>(), 100);
  }
  const Json results = delegate->finals()[0];
  ASSERT_FALSE(results.empty());
  const std::string best = results[0];
  // The best candidate must share at least 60% of the words with the spoken phrase.
  EXPECT_GE(speech::wordOverlap(phrase, best), 0.6) << best;
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(best.front()))) << best;
  EXPECT_EQ(best.back(), '.') << "punctuation on ends the text with a full stop";
  // Building a set and comparing sizes detects duplicate candidates.
  std::set<std::string> distinct(results.begin(), results.end());
  EXPECT_EQ(distinct.size(), results.size()) << "candidates are distinct";

  // Ended sessions take no more commands into account.
  manager->sendCommand(sdk::kSpeechCommandStop);
  manager->sendCommand(sdk::kSpeechCommandStop);
  const auto count = delegate->statuses.size();
  dispatch::MainLoopDriver::advanceClock(2s);
  EXPECT_EQ(delegate->statuses.size(), count);
}

TEST_F(SpeechEventManagerTest, LongSpeechGivesOneFinalResultPerUtteranceUntilStopped) {
  const std::vector<std::string> phrases = {"good morning how are you",
                                            "please call my mother tomorrow"};
  fs::path joined = omvi::testing::sandbox() / "two.wav";
  // Joins two voices with a 1.5 s gap, which the recognizer should treat as two utterances.
  ASSERT_TRUE(speech::join({say(phrases[0], "a.wav", "rms"), say(phrases[1], "b.wav", "slt")}, 1.5,
                           joined));
  av::Microphone::shared()->useFile(joined);
  make(true)->sendCommand(sdk::kSpeechCommandStart);
  ASSERT_TRUE(pumpUntil([&] { return delegate->finals().size() >= 2; }));
  // Long speech ends each utterance with a final result but no Finished. Only Stop ends the
  // session, reporting LongSpeechFinished.
  EXPECT_FALSE(delegate->has(sdk::kSpeechStatusFinished));
  manager->sendCommand(sdk::kSpeechCommandStop);
  ASSERT_TRUE(pumpUntil([&] { return delegate->has(sdk::kSpeechStatusLongSpeechFinished); }));
  const auto finals = delegate->finals();
  ASSERT_EQ(finals.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_FALSE(finals[i].empty());
    const std::string text = finals[i][0];
    EXPECT_GE(speech::wordOverlap(phrases[i], text), 0.6) << text;
    // make(true) leaves punctuation off, so no candidate ends with a full stop.
    EXPECT_NE(text.back(), '.') << "punctuation off";
  }
}

TEST_F(SpeechEventManagerTest, RefusesWhatItCannotRecogniseWithItsOwnErrors) {
  struct Case {
    const char* name;
    std::function<void(sdk::SpeechEventManager&)> change;
    long code;
  };
  // Each case changes one setting after make. The silence case changes nothing, and the silent
  // microphone from SetUp produces the no-speech error.
  const std::vector<Case> cases = {
      {"no language", [](auto& m) { m.setParameter(Json(), sdk::kSpeechParamLanguage); },
       sdk::kSpeechErrorLanguage},
      {"Mandarin", [](auto& m) { m.setParameter(0, sdk::kSpeechParamLanguage); },
       sdk::kSpeechErrorLanguage},
      {"empty secret",
       [](auto& m) {
         m.setParameter(Json::array({"key", ""}), sdk::kSpeechParamCredentials);
       },
       sdk::kSpeechErrorCredentials},
      {"no app code", [](auto& m) { m.setParameter(5, sdk::kSpeechParamAppCode); },
       sdk::kSpeechErrorCredentials},
      {"no permission",
       [](auto&) {
         av::AudioSession::sharedInstance()->setRecordPermission(
             av::AudioSessionRecordPermission::Denied);
       },
       sdk::kSpeechErrorNoMicrophone},
      {"silence", [](auto&) {}, sdk::kSpeechErrorNoSpeech},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // make reads the delegate member, so a fresh Recorder per case keeps each case's log separate.
    // Permission is granted again because the no-permission case denies it.
    delegate = std::make_shared<Recorder>();
    av::AudioSession::sharedInstance()->setRecordPermission(
        av::AudioSessionRecordPermission::Granted);
    auto m = make();
    c.change(*m);
    m->sendCommand(sdk::kSpeechCommandStart);
    // Errors are queued rather than reported during sendCommand.
    EXPECT_TRUE(delegate->statuses.empty()) << "reported from the main queue, not inline";
    ASSERT_TRUE(pumpUntil([&] { return delegate->has(sdk::kSpeechStatusError); }));
    const auto& error = delegate->statuses.back();
    ASSERT_TRUE(error.object.error);
    EXPECT_EQ(error.object.error->domain, sdk::kSpeechErrorDomain);
    EXPECT_EQ(error.object.error->code, c.code);
    EXPECT_FALSE(error.object.error->localizedDescription().empty());
    // No final result or Finished may follow an error, even after 6 s.
    dispatch::MainLoopDriver::advanceClock(6s);
    EXPECT_FALSE(delegate->has(sdk::kSpeechStatusFinalResult));
    EXPECT_FALSE(delegate->has(sdk::kSpeechStatusFinished));
  }
  av::AudioSession::sharedInstance()->setRecordPermission(
      av::AudioSessionRecordPermission::Granted);
}

// Inline reporting makes sendCommand call the delegate before it returns. Both settings are
// restored before the asserts, so a failing check cannot leave them changed for later tests.
TEST_F(SpeechEventManagerTest, AMissingModelIsAnErrorAndInlineReportsComeFromTheCommand) {
  const std::string folder = sdk::SpeechEventManager::modelDirectory();
  sdk::SpeechEventManager::setModelDirectory((omvi::testing::sandbox() / "none").string());
  sdk::SpeechEventManager::setReportsInline(true);
  make()->sendCommand(sdk::kSpeechCommandStart);
  sdk::SpeechEventManager::setReportsInline(false);
  sdk::SpeechEventManager::setModelDirectory(folder);
  ASSERT_EQ(delegate->statuses.size(), 1u);
  ASSERT_TRUE(delegate->statuses[0].object.error);
  EXPECT_EQ(delegate->statuses[0].object.error->code, sdk::kSpeechErrorModelMissing);
}

TEST_F(SpeechEventManagerTest, ARecogniserReleasedWhileListeningSendsNothingMore) {
  av::Microphone::shared()->useFile(say("turn off the radio", "r.wav"));
  make()->sendCommand(sdk::kSpeechCommandStart);
  // 300 ms of clock is enough for at least one volume report to arrive.
  dispatch::MainLoopDriver::advanceClock(300ms);
  ASSERT_TRUE(delegate->has(sdk::kSpeechStatusVolume));
  manager->sendCommand(sdk::kSpeechCommandStop);
  // Stopping and then releasing the manager while audio is still playing must cut off every later
  // callback.
  manager.reset();
  const auto count = delegate->statuses.size();
  dispatch::MainLoopDriver::advanceClock(6s);
  EXPECT_EQ(delegate->statuses.size(), count);
}

TEST_F(SpeechEventManagerTest, TheStopCommandEndsTheUtteranceWithWhatWasHeard) {
  const std::string phrase = "the quick brown fox jumps over the lazy dog";
  av::Microphone::shared()->useFile(say(phrase, "f.wav", "awb"));
  make()->sendCommand(sdk::kSpeechCommandStart);
  // Stopping after the first partial still produces exactly one final result, followed by Finished
  // as the last code.
  ASSERT_TRUE(pumpUntil([&] { return delegate->has(sdk::kSpeechStatusPartialResult); }));
  manager->sendCommand(sdk::kSpeechCommandStop);
  ASSERT_TRUE(pumpUntil([&] { return delegate->has(sdk::kSpeechStatusFinished); }));
  ASSERT_EQ(delegate->finals().size(), 1u);
  EXPECT_EQ(delegate->codes().back(), sdk::kSpeechStatusFinished);
}

}  // namespace
