// One hour of 44.1 kHz stereo heard by the microphone, recorded on the manual clock the way the
// audio plug-in records it: to MP3 (16-bit CAF written by the recorder while LAME encodes it) and
// to ADTS AAC (FFmpeg's encoder, 64 kbit/s a channel). The clock moves the whole hour at once, so
// the recording runs as fast as the machine allows. The input is the WAV named by
// OMVI_RECORD_BENCH_INPUT (bench/audio/compare_recording.sh makes it); outputs go beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/avfoundation/AudioRecorder.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/base/Clock.h"
#include "plugins/audio/Mp3Encoder.h"

using omvi::audio::Mp3Encoder;

namespace {

namespace fs = std::filesystem;

fs::path input() {
  const char* path = std::getenv("OMVI_RECORD_BENCH_INPUT");
  return path ? fs::path(path) : fs::path();
}

double inputSeconds() {
  const char* seconds = std::getenv("OMVI_RECORD_BENCH_SECONDS");
  return seconds ? std::atof(seconds) : 3600.0;
}

// Records the input into `file`; with `mp3` the MP3 encoder reads the CAF as it grows.
void record(benchmark::State& state, const fs::path& file, const fs::path* mp3) {
  if (input().empty() || !fs::exists(input())) {
    state.SkipWithError("set OMVI_RECORD_BENCH_INPUT to a WAV file");
    return;
  }
  for (auto _ : state) {
    base::Clock::useManual();
    av::AudioSession::sharedInstance()->setCategory(av::kAudioSessionCategoryPlayAndRecord);
    av::Microphone::shared()->useFile(input());
    Json settings = {{av::kAVSampleRateKey, 44100.0}, {av::kAVNumberOfChannelsKey, 2}};
    settings[av::kAVFormatIDKey] = mp3 ? av::kAudioFormatLinearPCM : av::kAudioFormatMPEG4AAC;
    auto recorder = av::AudioRecorder::create(file, settings).value();
    if (!recorder->record()) {
      state.SkipWithError("the recorder did not start");
      return;
    }
    auto job = std::make_shared<Mp3Encoder::Job>();
    std::thread encoder;
    if (mp3) encoder = std::thread([&] { Mp3Encoder::encode(file, *mp3, 44100, 2, job); });
    base::Clock::advance(std::chrono::duration_cast<base::Clock::Duration>(
        std::chrono::duration<double>(inputSeconds())));
    recorder->stop();
    if (mp3) {
      job->stop(false);
      job->waitUntilFinished();
      encoder.join();
    }
    state.counters["recorded_s"] = recorder->currentTime();
  }
}

void BM_RecordHourMp3(benchmark::State& state) {
  const fs::path mp3 = input().parent_path() / "recorded.mp3";
  const fs::path caf = input().parent_path() / "recorded.mp3.caf";
  record(state, caf, &mp3);
}

void BM_RecordHourAac(benchmark::State& state) {
  record(state, input().parent_path() / "recorded.aac", nullptr);
}

BENCHMARK(BM_RecordHourMp3)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordHourAac)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
