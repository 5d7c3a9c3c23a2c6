// A recording recognised through the speech-recognition client the way the speech plug-in uses
// it (long-speech mode, statuses on the main queue), with the manual clock moved past the whole
// recording at once so that decoding runs as fast as it goes. The input is the 16 kHz mono WAV
// named by OMVI_SPEECH_BENCH_INPUT (bench/speech/compare_recognition.sh makes it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/speech/SpeechEventManager.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path input() {
  const char* path = std::getenv("OMVI_SPEECH_BENCH_INPUT");
  return path ? fs::path(path) : fs::path();
}

double inputSeconds() {
  const char* seconds = std::getenv("OMVI_SPEECH_BENCH_SECONDS");
  return seconds ? std::atof(seconds) : 60.0;
}

class Listener : public sdk::SpeechRecognizerDelegate {
 public:
  void speechRecognizerStatus(int status, const sdk::SpeechStatusObject& object) override {
    if (status == sdk::kSpeechStatusFinalResult && !object.value["results_recognition"].empty()) {
      text += object.value["results_recognition"][0].get<std::string>() + "\n";
      ++utterances;
    }
    if (status == sdk::kSpeechStatusLongSpeechFinished || status == sdk::kSpeechStatusError) {
      done = true;
    }
  }
  std::string text;
  int utterances = 0;
  bool done = false;
};

void BM_RecogniseRecording(benchmark::State& state) {
  if (input().empty() || !fs::exists(input())) {
    state.SkipWithError("set OMVI_SPEECH_BENCH_INPUT to a WAV file");
    return;
  }
  base::Clock::useManual();
  // The model loads with the first start, inside the timing, as pocketsphinx_continuous loads it.
  sdk::SpeechEventManager::setReportsInline(false);
  for (auto _ : state) {
    av::AudioSession::sharedInstance()->setRecordPermission(
        av::AudioSessionRecordPermission::Granted);
    av::Microphone::shared()->useFile(input());
    auto listener = std::make_shared<Listener>();
    auto manager = sdk::SpeechEventManager::createEventManagerWithName("ASR");
    manager->setDelegate(listener);
    manager->setParameter(Json::array({"key", "secret"}), sdk::kSpeechParamCredentials);
    manager->setParameter("app", sdk::kSpeechParamAppCode);
    manager->setParameter(sdk::kSpeechLanguageEnglish, sdk::kSpeechParamLanguage);
    manager->setParameter(true, sdk::kSpeechParamLongSpeech);
    manager->setParameter(true, sdk::kSpeechParamDisablePunctuation);
    manager->sendCommand(sdk::kSpeechCommandStart);
    // The whole recording, and the quiet after it that ends the session, pass at once: the
    // session decodes everything heard in one go, as fast as it can.
    base::Clock::advance(
        std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(
            inputSeconds() + sdk::SpeechEventManager::kNoSpeechSeconds + 1)));
    dispatch::MainLoopDriver::pumpUntil([&] { return listener->done; }, std::chrono::hours(1),
                                        std::chrono::minutes(10));
    manager.reset();
    state.counters["utterances"] = listener->utterances;
    std::ofstream(input().parent_path() / "ours.txt") << listener->text;
  }
}

BENCHMARK(BM_RecogniseRecording)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
