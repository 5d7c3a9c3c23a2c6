#pragma once

// Writes small real media files for tests with the FFmpeg libraries: a video (MPEG-4 part 2, or
// H.264 High with B-frames as phones record, in an MP4 or QuickTime file) with an optional display
// matrix and audio track, and tagged audio (MP3 or AAC in M4A). The one writer of media clips for
// tests and benchmarks; header-only.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace omvi::testing::media {

struct VideoClip {
  int width = 64;
  int height = 48;
  int fps = 25;
  int frames = 25;
  // a, b, c, d, tx, ty of the display transform; identity when absent.
  std::optional<std::array<double, 6>> transform;
  bool withAudio = false;
  int bitRate = 200000;
  std::map<std::string, std::string> tags;
  // H.264 High with B-frames (libx264) instead of MPEG-4 part 2.
  bool h264 = false;
  int gopSize = 12;
  // Draws picture n into the 4:2:0 frame; a moving gradient without it.
  std::function<void(AVFrame& frame, int n)> picture;
};

struct AudioClip {
  double seconds = 1.0;
  int sampleRate = 44100;
  int bitRate = 128000;
  std::map<std::string, std::string> tags;
};

namespace detail {

inline void check(int rc, const char* what) {
  if (rc < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

struct Output {
  AVFormatContext* format = nullptr;
  ~Output() {
    if (!format) return;
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

struct Encoder {
  AVCodecContext* context = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&context); }
};

inline void drain(Output& out, Encoder& enc, AVFrame* frame) {
  check(avcodec_send_frame(enc.context, frame), "send frame");
  AVPacket* packet = av_packet_alloc();
  for (;;) {
    int rc = avcodec_receive_packet(enc.context, packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    check(rc, "receive packet");
    av_packet_rescale_ts(packet, enc.context->time_base, enc.stream->time_base);
    packet->stream_index = enc.stream->index;
    check(av_interleaved_write_frame(out.format, packet), "write packet");
  }
  av_packet_free(&packet);
}

inline void openAudio(Output& out, Encoder& enc, const char* codecName, int sampleRate, int bitRate,
                      int channels = 1) {
  const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
  if (!codec) throw std::runtime_error(std::string("no encoder ") + codecName);
  enc.stream = avformat_new_stream(out.format, nullptr);
  enc.context = avcodec_alloc_context3(codec);
  enc.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc.context->sample_rate = sampleRate;
  enc.context->bit_rate = bitRate;
  av_channel_layout_default(&enc.context->ch_layout, channels);
  enc.context->time_base = AVRational{1, sampleRate};
  if (out.format->oformat->flags & AVFMT_GLOBALHEADER) {
    enc.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  check(avcodec_open2(enc.context, codec, nullptr), "open audio encoder");
  check(avcodec_parameters_from_context(enc.stream->codecpar, enc.context), "audio parameters");
  enc.stream->time_base = enc.context->time_base;
}

// An MPEG-4 (part 2) encoder on a new stream; with `h264`, H.264 High with B-frames and key
// frames exactly every `gopSize` frames.
inline void openVideo(Output& out, Encoder& enc, int width, int height, int fps, int bitRate,
                      int gopSize, bool h264 = false) {
  const AVCodec* codec =
      h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) throw std::runtime_error("no video encoder");
  enc.stream = avformat_new_stream(out.format, nullptr);
  enc.context = avcodec_alloc_context3(codec);
  if (h264) {
    check(av_opt_set(enc.context->priv_data, "preset", "veryfast", 0), "preset");
    check(av_opt_set(enc.context->priv_data, "profile", "high", 0), "profile");
    check(av_opt_set(enc.context->priv_data, "x264-params", "scenecut=0", 0), "x264 params");
    enc.context->max_b_frames = 3;
    enc.context->keyint_min = gopSize;
  }
  enc.context->width = width;
  enc.context->height = height;
  enc.context->pix_fmt = AV_PIX_FMT_YUV420P;
  enc.context->time_base = AVRational{1, fps};
  enc.context->framerate = AVRational{fps, 1};
  enc.context->bit_rate = bitRate;
  enc.context->gop_size = gopSize;
  if (out.format->oformat->flags & AVFMT_GLOBALHEADER) {
    enc.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  check(avcodec_open2(enc.context, codec, nullptr), "open video encoder");
  check(avcodec_parameters_from_context(enc.stream->codecpar, enc.context), "parameters");
  enc.stream->time_base = enc.context->time_base;
  enc.stream->avg_frame_rate = AVRational{fps, 1};
}

// The display matrix of the transform a, b, c, d, tx, ty (the device's row-vector form).
inline void addDisplayMatrix(AVStream* stream, const std::array<double, 6>& t) {
  auto* matrix = reinterpret_cast<std::int32_t*>(av_malloc(9 * sizeof(std::int32_t)));
  auto fixed = [](double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); };
  const std::int32_t values[9] = {fixed(t[0]), fixed(t[1]), 0,           fixed(t[2]), fixed(t[3]),
                                  0,           fixed(t[4]), fixed(t[5]), 1 << 30};
  std::copy(std::begin(values), std::end(values), matrix);
  check(av_stream_add_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX,
                                reinterpret_cast<std::uint8_t*>(matrix), 9 * sizeof(std::int32_t)),
        "display matrix");
}

// `count` YUV 4:2:0 pictures of the encoder's size, picture n drawn by `fill(frame, n)`, then the
// encoder's end.
template <class Fill>
inline void writeFrames(Output& out, Encoder& enc, int count, Fill fill) {
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = enc.context->width;
  frame->height = enc.context->height;
  check(av_frame_get_buffer(frame, 0), "video buffer");
  for (int n = 0; n < count; ++n) {
    check(av_frame_make_writable(frame), "writable");
    fill(*frame, n);
    frame->pts = n;
    drain(out, enc, frame);
  }
  av_frame_free(&frame);
  drain(out, enc, nullptr);
}

// Whole encoder frames of planar float sound until `total` samples per channel are covered, sample
// n of channel c being `sample(c, n)`, then the encoder's end.
template <class Sample>
inline void writeSamples(Output& out, Encoder& enc, std::int64_t total, Sample sample) {
  const int frameSize = enc.context->frame_size > 0 ? enc.context->frame_size : 1024;
  AVFrame* frame = av_frame_alloc();
  frame->format = enc.context->sample_fmt;
  frame->nb_samples = frameSize;
  frame->sample_rate = enc.context->sample_rate;
  check(av_channel_layout_copy(&frame->ch_layout, &enc.context->ch_layout), "layout");
  check(av_frame_get_buffer(frame, 0), "audio buffer");
  const int channels = enc.context->ch_layout.nb_channels;
  for (std::int64_t pts = 0; pts < total; pts += frameSize) {
    check(av_frame_make_writable(frame), "writable");
    for (int c = 0; c < channels; ++c) {
      auto* samples = reinterpret_cast<float*>(frame->data[c]);
      for (int i = 0; i < frameSize; ++i) samples[i] = sample(c, pts + i);
    }
    frame->pts = pts;
    drain(out, enc, frame);
  }
  av_frame_free(&frame);
  drain(out, enc, nullptr);
}

// A 440 Hz tone of `seconds`.
inline void writeTone(Output& out, Encoder& enc, double seconds) {
  const int rate = enc.context->sample_rate;
  writeSamples(out, enc, static_cast<std::int64_t>(seconds * rate), [rate](int, std::int64_t n) {
    return 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(n) / rate));
  });
}

inline void open(Output& out, const std::filesystem::path& path, const char* container,
                 const std::map<std::string, std::string>& tags) {
  av_log_set_level(AV_LOG_ERROR);
  check(avformat_alloc_output_context2(&out.format, nullptr, container, path.c_str()),
        "output context");
  for (const auto& [key, value] : tags) {
    av_dict_set(&out.format->metadata, key.c_str(), value.c_str(), 0);
  }
}

inline void start(Output& out, const std::filesystem::path& path) {
  check(avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
  check(avformat_write_header(out.format, nullptr), "write header");
}

}  // namespace detail

// `container` is "mp4" or "mov".
inline void writeVideo(const std::filesystem::path& path, const VideoClip& spec,
                       const char* container = "mp4") {
  using namespace detail;
  Output out;
  open(out, path, container, spec.tags);
  Encoder video;
  openVideo(out, video, spec.width, spec.height, spec.fps, spec.bitRate, spec.gopSize, spec.h264);
  if (spec.transform) addDisplayMatrix(video.stream, *spec.transform);
  Encoder audio;
  if (spec.withAudio) openAudio(out, audio, "aac", 44100, 64000);
  start(out, path);

  writeFrames(out, video, spec.frames, [&](AVFrame& frame, int n) {
    if (spec.picture) {
      spec.picture(frame, n);
      return;
    }
    for (int y = 0; y < spec.height; ++y) {
      for (int x = 0; x < spec.width; ++x) {
        frame.data[0][y * frame.linesize[0] + x] = static_cast<std::uint8_t>(x * 3 + y + n * 5);
      }
    }
    for (int y = 0; y < spec.height / 2; ++y) {
      for (int x = 0; x < spec.width / 2; ++x) {
        frame.data[1][y * frame.linesize[1] + x] = static_cast<std::uint8_t>(128 + y + n);
        frame.data[2][y * frame.linesize[2] + x] = static_cast<std::uint8_t>(64 + x + n);
      }
    }
  });
  if (spec.withAudio) writeTone(out, audio, static_cast<double>(spec.frames) / spec.fps);
  check(av_write_trailer(out.format), "trailer");
}

// `container` is "mp3" (LAME) or "ipod" (AAC in M4A).
inline void writeAudio(const std::filesystem::path& path, const AudioClip& spec,
                       const char* container = "mp3") {
  using namespace detail;
  Output out;
  open(out, path, container, spec.tags);
  Encoder audio;
  const bool mp3 = std::string(container) == "mp3";
  openAudio(out, audio, mp3 ? "libmp3lame" : "aac", spec.sampleRate, spec.bitRate);
  start(out, path);
  writeTone(out, audio, spec.seconds);
  check(av_write_trailer(out.format), "trailer");
}

}  // namespace omvi::testing::media
