#pragma once

// Test clips for the export engine, written and read back with the FFmpeg libraries: noisy
// frames (so an encoder spends the bits it is given) with a bright top-left quadrant (so turns
// show), an optional stereo tone and display transform; and a probe of what an export wrote.
// Header-only, on the writer of MediaClip.h.

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

#include "testing/MediaClip.h"

namespace omvi::testing::clip {

struct ClipOptions {
  int width = 320;
  int height = 240;
  int fps = 60;
  int frames = 120;
  bool withAudio = true;
  // a, b, c, d of the display transform (the device's row-vector form); none when absent.
  std::optional<std::array<double, 4>> transform;
};

// An MPEG-4 (part 2) video at a high bit rate in an MP4 file, with AAC audio when asked.
inline void writeClip(const std::filesystem::path& path, const ClipOptions& options) {
  using namespace media::detail;
  Output out;
  open(out, path, "mp4", {});
  Encoder video;
  openVideo(out, video, options.width, options.height, options.fps, 40'000'000, options.fps);
  if (options.transform) {
    const auto& t = *options.transform;
    addDisplayMatrix(video.stream, {t[0], t[1], t[2], t[3], 0, 0});
  }
  Encoder audio;
  if (options.withAudio) openAudio(out, audio, "aac", 48000, 128000, 2);
  start(out, path);

  std::mt19937 rng(1234);
  writeFrames(out, video, options.frames, [&](AVFrame& frame, int) {
    for (int y = 0; y < options.height; ++y) {
      for (int x = 0; x < options.width; ++x) {
        bool marker = x < options.width / 2 && y < options.height / 2;
        frame.data[0][y * frame.linesize[0] + x] =
            marker ? 230 : static_cast<std::uint8_t>(16 + rng() % 112);
      }
    }
    for (int p = 1; p <= 2; ++p) {
      for (int y = 0; y < options.height / 2; ++y) {
        for (int x = 0; x < options.width / 2; ++x) {
          frame.data[p][y * frame.linesize[p] + x] = static_cast<std::uint8_t>(112 + rng() % 32);
        }
      }
    }
  });

  if (options.withAudio) {
    const std::int64_t total = static_cast<std::int64_t>(options.frames) * 48000 / options.fps;
    writeSamples(out, audio, total, [](int c, std::int64_t n) {
      return 0.3f * static_cast<float>(
                        std::sin(2 * M_PI * (440.0 + 220 * c) * static_cast<double>(n) / 48000));
    });
  }
  check(av_write_trailer(out.format), "trailer");
}

// What an exported file holds.
struct Probe {
  std::string videoCodec;
  int width = 0;
  int height = 0;
  double frameRate = 0;  // the stream's average rate
  int videoFrames = 0;
  double videoBitRate = 0;  // payload bits over the video's duration
  double duration = 0;      // of the file, seconds
  bool hasDisplayMatrix = false;
  double rotation = 0;  // degrees, as FFmpeg reports the display matrix
  std::string audioCodec;
  int sampleRate = 0;
  int channels = 0;
  // Mean luma of the first frame's quadrants: top-left, top-right, bottom-left, bottom-right.
  std::array<double, 4> quadrantLuma{};
};

inline Probe probe(const std::filesystem::path& path) {
  using media::detail::check;
  Probe out;
  AVFormatContext* format = nullptr;
  check(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "open");
  check(avformat_find_stream_info(format, nullptr), "stream info");
  out.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
  int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVCodecContext* decoder = nullptr;
  if (videoIndex >= 0) {
    AVStream* stream = format->streams[videoIndex];
    out.videoCodec = avcodec_get_name(stream->codecpar->codec_id);
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    out.frameRate = av_q2d(stream->avg_frame_rate);
    std::size_t size = 0;
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (matrix) {
      out.hasDisplayMatrix = true;
      out.rotation = av_display_rotation_get(matrix);
    }
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    check(avcodec_open2(decoder, codec, nullptr), "decoder");
  }
  if (audioIndex >= 0) {
    AVStream* stream = format->streams[audioIndex];
    out.audioCodec = avcodec_get_name(stream->codecpar->codec_id);
    out.sampleRate = stream->codecpar->sample_rate;
    out.channels = stream->codecpar->ch_layout.nb_channels;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::int64_t bytes = 0;
  bool haveFrame = false;
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == videoIndex) {
      ++out.videoFrames;
      bytes += packet->size;
      if (!haveFrame && avcodec_send_packet(decoder, packet) >= 0 &&
          avcodec_receive_frame(decoder, frame) == 0) {
        haveFrame = true;
      }
    }
    av_packet_unref(packet);
  }
  if (!haveFrame && decoder) {
    avcodec_send_packet(decoder, nullptr);
    haveFrame = avcodec_receive_frame(decoder, frame) == 0;
  }
  if (haveFrame) {
    for (int q = 0; q < 4; ++q) {
      int x0 = (q % 2) * frame->width / 2, y0 = (q / 2) * frame->height / 2;
      double sum = 0;
      int count = 0;
      for (int y = y0 + 2; y < y0 + frame->height / 2 - 2; ++y) {
        for (int x = x0 + 2; x < x0 + frame->width / 2 - 2; ++x) {
          sum += frame->data[0][y * frame->linesize[0] + x];
          ++count;
        }
      }
      out.quadrantLuma[static_cast<std::size_t>(q)] = count ? sum / count : 0;
    }
  }
  if (videoIndex >= 0 && out.frameRate > 0) {
    out.videoBitRate = static_cast<double>(bytes) * 8 / (out.videoFrames / out.frameRate);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return out;
}

}  // namespace omvi::testing::clip
