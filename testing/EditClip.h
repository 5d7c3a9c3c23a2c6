#pragma once

// Clips for the video export engine's tests, written and read back with the FFmpeg libraries:
// each frame carries its index in binary (eight blocks across the top, bit 0 leftmost, bright
// for 1) or is one grey that steps up every second, sound is silence with short 1 kHz bursts at
// given times (or a steady tone), and a display transform may be set. Readers give frames with
// their luma and the sound's loudness. Header-only, on the writer of MediaClip.h.

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "testing/MediaClip.h"

namespace omvi::testing::edit {

struct ClipOptions {
  int width = 160;
  int height = 90;
  int fps = 30;
  double seconds = 2.0;
  bool video = true;
  // a, b, c, d of the display transform.
  std::optional<std::array<double, 4>> transform{};
  enum class Sound { None, Tone, Bursts } sound = Sound::Tone;
  std::vector<double> bursts{};  // start times of 0.25 s bursts
  // Whole frames of one grey, secondLuma(s) through second s, instead of the index.
  bool secondSteps = false;
  // H.264 High with B-frames, as phones record, instead of MPEG-4 part 2.
  bool h264 = false;
};

// The grey of second `s` of a clip written with `secondSteps`.
inline int secondLuma(int s) { return 40 + 15 * s; }

inline constexpr int kIndexBits = 8;

// The amplitude of the sound at sample `n` of a clip.
inline float soundAt(const ClipOptions& options, std::int64_t n, int rate) {
  const double t = static_cast<double>(n) / rate;
  if (options.sound == ClipOptions::Sound::Tone) {
    return 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * t));
  }
  for (double start : options.bursts) {
    if (t >= start && t < start + 0.25) {
      return 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * (t - start)));
    }
  }
  return 0.f;
}

inline void writeClip(const std::filesystem::path& path, const ClipOptions& options) {
  using namespace media::detail;
  Output out;
  open(out, path, "mp4", {});
  Encoder video, audio;
  const int frames = static_cast<int>(std::lround(options.seconds * options.fps));
  if (options.video) {
    openVideo(out, video, options.width, options.height, options.fps, 400000, options.fps,
              options.h264);
    if (options.transform) {
      const auto& t = *options.transform;
      addDisplayMatrix(video.stream, {t[0], t[1], t[2], t[3], 0, 0});
    }
  }
  const bool withSound = options.sound != ClipOptions::Sound::None;
  if (withSound) openAudio(out, audio, "aac", 44100, 128000, 2);
  start(out, path);
  if (options.video) {
    const int block = options.width / kIndexBits;
    const int band = options.height / 3;
    writeFrames(out, video, frames, [&](AVFrame& frame, int n) {
      for (int y = 0; y < options.height; ++y) {
        for (int x = 0; x < options.width; ++x) {
          std::uint8_t v = 128;
          if (options.secondSteps) {
            v = static_cast<std::uint8_t>(std::min(235, secondLuma(n / options.fps)));
          } else if (y < band) {
            const int bit = std::min(x / block, kIndexBits - 1);
            v = (n >> bit) & 1 ? 235 : 16;
          }
          frame.data[0][y * frame.linesize[0] + x] = v;
        }
      }
      for (int p = 1; p <= 2; ++p) {
        for (int y = 0; y < options.height / 2; ++y) {
          for (int x = 0; x < options.width / 2; ++x)
            frame.data[p][y * frame.linesize[p] + x] = 128;
        }
      }
    });
  }
  if (withSound) {
    const std::int64_t total = static_cast<std::int64_t>(options.seconds * 44100);
    writeSamples(out, audio, total,
                 [&](int, std::int64_t n) { return n < total ? soundAt(options, n, 44100) : 0.f; });
  }
  check(av_write_trailer(out.format), "trailer");
}

struct Frame {
  double time = 0;
  int width = 0, height = 0;
  std::vector<std::uint8_t> luma;  // width × height
  int lumaAt(int x, int y) const { return luma[static_cast<std::size_t>(y) * width + x]; }
};

// The index coded in a frame, read along the top (or, for a frame turned a quarter clockwise,
// down the right edge); -1 when a block is neither bright nor dark.
inline int frameIndex(const Frame& f, bool turnedClockwise = false) {
  int index = 0;
  for (int bit = 0; bit < kIndexBits; ++bit) {
    int v;
    if (!turnedClockwise) {
      const int block = f.width / kIndexBits;
      v = f.lumaAt(bit * block + block / 2, f.height / 6);
    } else {
      const int block = f.height / kIndexBits;
      v = f.lumaAt(f.width - 1 - f.width / 6, bit * block + block / 2);
    }
    if (v > 170)
      index |= 1 << bit;
    else if (v > 80)
      return -1;
  }
  return index;
}

// Decodes the file's best stream of `type`, in presentation order: `opened` sees the decoder and
// the stream first, `each` every frame. Nothing happens without such a stream.
template <typename Opened, typename Each>
void forEachDecoded(const std::filesystem::path& path, AVMediaType type, Opened&& opened,
                    Each&& each) {
  using namespace media::detail;
  AVFormatContext* format = nullptr;
  check(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "open");
  check(avformat_find_stream_info(format, nullptr), "info");
  const AVCodec* codec = nullptr;
  int index = av_find_best_stream(format, type, -1, -1, &codec, 0);
  if (index < 0) {
    avformat_close_input(&format);
    return;
  }
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, format->streams[index]->codecpar);
  check(avcodec_open2(decoder, codec, nullptr), "decoder");
  opened(*decoder, *format->streams[index]);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) each(*frame);
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(decoder, packet);
      receive();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
}

// Every video frame of the file, in presentation order.
inline std::vector<Frame> decodeFrames(const std::filesystem::path& path) {
  std::vector<Frame> frames;
  double tb = 0;
  forEachDecoded(
      path, AVMEDIA_TYPE_VIDEO,
      [&](AVCodecContext&, AVStream& stream) { tb = av_q2d(stream.time_base); },
      [&](AVFrame& frame) {
        Frame f;
        f.time = static_cast<double>(frame.best_effort_timestamp) * tb;
        f.width = frame.width;
        f.height = frame.height;
        f.luma.resize(static_cast<std::size_t>(f.width) * f.height);
        SwsContext* sws = sws_getContext(
            frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), f.width, f.height,
            AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr);
        std::uint8_t* dst[4] = {f.luma.data(), nullptr, nullptr, nullptr};
        int stride[4] = {f.width, 0, 0, 0};
        sws_scale(sws, frame.data, frame.linesize, 0, frame.height, dst, stride);
        sws_freeContext(sws);
        frames.push_back(std::move(f));
      });
  return frames;
}

// The first channel of the file's sound as float samples at 44.1 kHz (empty without sound).
inline std::vector<float> decodeSound(const std::filesystem::path& path) {
  std::vector<float> out;
  SwrContext* swr = nullptr;
  forEachDecoded(
      path, AVMEDIA_TYPE_AUDIO,
      [&](AVCodecContext& decoder, AVStream&) {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLTP, 44100, &decoder.ch_layout,
                            decoder.sample_fmt, decoder.sample_rate, 0, nullptr);
        // Only the first channel, unmixed.
        if (decoder.ch_layout.nb_channels > 1) {
          std::vector<double> matrix(static_cast<std::size_t>(decoder.ch_layout.nb_channels), 0.0);
          matrix[0] = 1.0;
          swr_set_matrix(swr, matrix.data(), decoder.ch_layout.nb_channels);
        }
        swr_init(swr);
      },
      [&](AVFrame& frame) {
        const int room = swr_get_out_samples(swr, frame.nb_samples);
        std::vector<float> chunk(static_cast<std::size_t>(std::max(room, 1)));
        std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(chunk.data());
        int got =
            swr_convert(swr, &dst, room, const_cast<const std::uint8_t**>(frame.extended_data),
                        frame.nb_samples);
        if (got > 0) out.insert(out.end(), chunk.begin(), chunk.begin() + got);
      });
  swr_free(&swr);
  return out;
}

inline double rms(const std::vector<float>& sound, double from, double to) {
  const auto a = static_cast<std::size_t>(std::max(0.0, from) * 44100);
  const auto b = std::min(sound.size(), static_cast<std::size_t>(to * 44100));
  if (b <= a) return 0;
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(sound[i]) * sound[i];
  return std::sqrt(sum / static_cast<double>(b - a));
}

}  // namespace omvi::testing::edit
