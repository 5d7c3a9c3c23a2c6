// Whole-file conversions of VoiceConverter on long recordings, beside two references on the same
// input: the encoder alone on samples in memory (the floor), and the pipeline of
// `ffmpeg -c:a libopencore_amrnb` (libavformat demuxing, the PCM decoder, a sample FIFO cut into
// 160-sample frames, the same opencore encoder, the libavformat AMR muxer), which Debian's ffmpeg
// lacks. The inputs are written once into $OMVI_VOICE_BENCH_DIR (default /tmp/omvi-voice-bench)
// and kept, so that compare_with_ffmpeg.sh can time an ffmpeg that has the encoder on the very same
// file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <opencore-amrnb/interf_enc.h>
}

#include "plugins/audio/VoiceConverter.h"

namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset. The folder is created on every call, so callers can write
// into it at once.
fs::path benchFolder() {
  const char* dir = std::getenv("OMVI_VOICE_BENCH_DIR");
  fs::path folder = dir && *dir ? dir : "/tmp/omvi-voice-bench";
  fs::create_directories(folder);
  return folder;
}

// Writes the low `bytes` bytes of value, least significant first, the little-endian order of RIFF
// headers; for example, 16 with 2 bytes gives 0x10 then 0x00.
void put(std::FILE* file, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc((value >> (8 * i)) & 0xFF, file);
}

// A voice-like signal: ten seconds of harmonics of a gliding pitch under a syllable envelope,
// repeated with a changing level and pitch, interleaved on `channels` channels.
fs::path speechWav(const std::string& name, int rate, int channels, int seconds) {
  const fs::path path = benchFolder() / name;
  const uint64_t frames = static_cast<uint64_t>(rate) * seconds;
  const uint64_t dataBytes = frames * channels * 2;
  // A file of the expected size is reused, so synthesis runs once per name. The size is 44 header
  // bytes plus frames*channels*2; for example, 8000 Hz mono for 3600 s gives 57,600,000 data
  // bytes.
  if (fs::exists(path) && fs::file_size(path) == 44 + dataBytes) return path;

  const int clipFrames = rate * 10;
  std::vector<std::vector<int16_t>> clips;
  for (int variant = 0; variant < 4; ++variant) {
    std::vector<int16_t> clip(clipFrames);
    // The four clips get base pitches of 110, 135, 160 and 185 Hz.
    const double pitch = 110 + 25 * variant;
    for (int i = 0; i < clipFrames; ++i) {
      const double t = static_cast<double>(i) / rate;
      // The cosine term makes the pitch glide: the phase's derivative is pitch + 20 sin(2π·0.7t),
      // a ±20 Hz swing at 0.7 Hz.
      const double phase = 2 * std::numbers::pi *
                           (pitch * t - 20 / (2 * std::numbers::pi * 0.7) *
                                            std::cos(2 * std::numbers::pi * 0.7 * t));
      double sum = 0;
      // Ten harmonics with amplitudes 1/k.
      for (int k = 1; k <= 10; ++k) sum += std::sin(k * phase) / k;
      // A squared sine at 3.7 Hz shapes syllables, and the last half second of every 2.5 s is
      // silent.
      const double envelope =
          std::pow(std::sin(std::numbers::pi * 3.7 * t), 2) * (std::fmod(t, 2.5) < 2.0 ? 1.0 : 0.0);
      // The result stays within int16 range: the envelope is at most 1 and the sum at most
      // 1+1/2+…+1/10 ≈ 2.93, so the value is at most about 17,600.
      clip[i] = static_cast<int16_t>(std::lround(6000 * envelope * sum));
    }
    clips.push_back(std::move(clip));
  }

  std::FILE* file = std::fopen(path.c_str(), "wb");
  // The fields follow in order: the RIFF size (36 plus data), a 16-byte fmt chunk, PCM format 1,
  // channels, rate, byte rate, block align and 16 bits, then the data size.
  std::fputs("RIFF", file);
  put(file, static_cast<uint32_t>(36 + dataBytes), 4);
  std::fputs("WAVEfmt ", file);
  put(file, 16, 4);
  put(file, 1, 2);
  put(file, channels, 2);
  put(file, rate, 4);
  put(file, rate * channels * 2, 4);
  put(file, channels * 2, 2);
  put(file, 16, 2);
  std::fputs("data", file);
  put(file, static_cast<uint32_t>(dataBytes), 4);
  std::vector<int16_t> block(clipFrames * channels);
  // Only whole ten-second blocks are written, so `seconds` must be a multiple of ten for the file
  // to match dataBytes; the callers here pass 600 or 3600.
  for (int repeat = 0; repeat < seconds / 10; ++repeat) {
    const std::vector<int16_t>& clip = clips[repeat % clips.size()];
    // Gain steps through (repeat*7)%5 = 0, 2, 4, 1, 3, giving levels 0.5, 0.75, 1.0, 0.625 and
    // 0.875.
    const double gain = 0.5 + 0.5 * ((repeat * 7) % 5) / 4.0;
    for (int i = 0; i < clipFrames; ++i) {
      for (int c = 0; c < channels; ++c) {
        // Each channel reads the clip 37 frames after the previous one, wrapping around, so the
        // channels are not identical.
        block[i * channels + c] = static_cast<int16_t>(clip[(i + 37 * c) % clipFrames] * gain);
      }
    }
    std::fwrite(block.data(), sizeof block[0], block.size(), file);
  }
  std::fclose(file);
  return path;
}

// As a rate counter, x_realtime is the total audio seconds divided by elapsed time, which says how
// many times faster than real time the work ran.
void reportRealtime(benchmark::State& state, int seconds) {
  state.counters["audio_s"] = seconds;
  state.counters["x_realtime"] = benchmark::Counter(
      seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WavToAmr(benchmark::State& state, int rate, int channels, int seconds) {
  const fs::path wav = speechWav("speech-" + std::to_string(rate) + "-" + std::to_string(channels) +
                                     "ch-" + std::to_string(seconds) + "s.wav",
                                 rate, channels, seconds);
  const fs::path amr = benchFolder() / "out.amr";
  for (auto _ : state) {
    // Every iteration writes to the same output path.
    if (!VoiceConverter::wavToAmr(wav, amr)) state.SkipWithError("conversion failed");
  }
  reportRealtime(state, seconds);
}

void BM_AmrToWav(benchmark::State& state, int seconds) {
  const fs::path wav =
      speechWav("speech-8000-1ch-" + std::to_string(seconds) + "s.wav", 8000, 1, seconds);
  const fs::path amr = benchFolder() / ("speech-" + std::to_string(seconds) + "s.amr");
  // The AMR input is made once by the converter itself; an existing file is used as it is.
  if (!fs::exists(amr) && !VoiceConverter::wavToAmr(wav, amr)) {
    state.SkipWithError("no AMR input");
    return;
  }
  const fs::path out = benchFolder() / "out.wav";
  for (auto _ : state) {
    if (!VoiceConverter::amrToWav(amr, out)) state.SkipWithError("conversion failed");
  }
  reportRealtime(state, seconds);
}

void BM_EncoderAloneOnSamplesInMemory(benchmark::State& state) {
  const int seconds = 3600;
  const fs::path wav = speechWav("speech-8000-1ch-3600s.wav", 8000, 1, seconds);
  // One hour at 8 kHz mono is 28,800,000 samples, read from just past the 44-byte header.
  std::vector<int16_t> samples(8000 * seconds);
  std::FILE* file = std::fopen(wav.c_str(), "rb");
  std::fseek(file, 44, SEEK_SET);
  if (std::fread(samples.data(), 2, samples.size(), file) != samples.size()) {
    state.SkipWithError("short input");
  }
  std::fclose(file);
  // The output buffer is reused for every frame, and its contents are discarded.
  unsigned char frame[32];
  for (auto _ : state) {
    void* encoder = Encoder_Interface_init(0);
    // There are 50 frames of 160 samples per second at 8 kHz, so 3600 s gives 180,000 frames,
    // which covers the buffer exactly.
    for (int f = 0; f < seconds * 50; ++f) {
      benchmark::DoNotOptimize(
          Encoder_Interface_Encode(encoder, MR122, samples.data() + f * 160, frame, 0));
    }
    Encoder_Interface_exit(encoder);
  }
  reportRealtime(state, seconds);
}

// What ffmpeg does for `-i in.wav -c:a libopencore_amrnb -ar 8000 -ac 1 -b:a 12.2k out.amr` on an
// input that is already 8 kHz mono, without its threads and filter graph.
bool ffmpegPipeline(const fs::path& wav, const fs::path& amr) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, wav.c_str(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(in, nullptr);
  // Only stream 0 is used; the generated WAV has one stream.
  const AVCodecParameters* par = in->streams[0]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, par);
  avcodec_open2(decoder, codec, nullptr);

  AVFormatContext* out = nullptr;
  avformat_alloc_output_context2(&out, nullptr, "amr", amr.c_str());
  AVStream* stream = avformat_new_stream(out, nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_AMR_NB;
  stream->codecpar->sample_rate = 8000;
  av_channel_layout_default(&stream->codecpar->ch_layout, 1);
  // The time base is one sample, so the pts and duration set below count samples.
  stream->time_base = {1, 8000};
  avio_open(&out->pb, amr.c_str(), AVIO_FLAG_WRITE);
  if (avformat_write_header(out, nullptr) < 0) return false;

  // The FIFO grows on write; 4096 is only its starting capacity.
  AVAudioFifo* fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, 1, 4096);
  void* encoder = Encoder_Interface_init(0);
  AVPacket* packet = av_packet_alloc();
  AVFrame* decoded = av_frame_alloc();
  int16_t samples[160];
  int64_t pts = 0;
  // Encodes every complete 160-sample frame in the FIFO; a remainder shorter than a frame stays
  // for the next decoded frame.
  auto drain = [&] {
    while (av_audio_fifo_size(fifo) >= 160) {
      void* planes[] = {samples};
      av_audio_fifo_read(fifo, planes, 160);
      AVPacket* frame = av_packet_alloc();
      av_new_packet(frame, 32);
      // The packet is allocated at 32 bytes, then its size is set to what the encoder reports.
      frame->size = Encoder_Interface_Encode(encoder, MR122, samples, frame->data, 0);
      frame->pts = frame->dts = pts;
      frame->duration = 160;
      // Each frame advances pts by 160 samples, which is 20 ms at 8 kHz.
      pts += 160;
      av_write_frame(out, frame);
      av_packet_free(&frame);
    }
  };
  while (av_read_frame(in, packet) >= 0) {
    // A packet the decoder refuses is skipped; an accepted one may yield several frames.
    if (avcodec_send_packet(decoder, packet) == 0) {
      while (avcodec_receive_frame(decoder, decoded) == 0) {
        // Mono S16 is packed, so extended_data[0] holds every sample, in the format the FIFO was
        // made for.
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(decoded->extended_data),
                            decoded->nb_samples);
        drain();
      }
    }
    av_packet_unref(packet);
  }
  av_write_trailer(out);

  av_frame_free(&decoded);
  av_packet_free(&packet);
  Encoder_Interface_exit(encoder);
  av_audio_fifo_free(fifo);
  // The output's I/O context is closed here because avformat_free_context does not close pb.
  avio_closep(&out->pb);
  avformat_free_context(out);
  avcodec_free_context(&decoder);
  avformat_close_input(&in);
  return true;
}

void BM_FfmpegPipeline(benchmark::State& state) {
  const int seconds = 3600;
  const fs::path wav = speechWav("speech-8000-1ch-3600s.wav", 8000, 1, seconds);
  const fs::path amr = benchFolder() / "ffmpeg-pipeline.amr";
  for (auto _ : state) {
    if (!ffmpegPipeline(wav, amr)) state.SkipWithError("pipeline failed");
  }
  reportRealtime(state, seconds);
}

}  // namespace

// Each benchmark runs three iterations timed on the wall clock, so file I/O counts.
BENCHMARK(BM_EncoderAloneOnSamplesInMemory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_FfmpegPipeline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_WavToAmr, 8kMonoHour, 8000, 1, 3600)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
// The 44.1 kHz stereo input covers a source that is neither 8 kHz nor mono.
BENCHMARK_CAPTURE(BM_WavToAmr, 44kStereoTenMinutes, 44100, 2, 600)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AmrToWav, Hour, 3600)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK_MAIN();
