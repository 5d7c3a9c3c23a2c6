#pragma once

// Seeded inputs of the zip feature's benchmarks: a folder tree of text, binary and tiny files,
// and a camera-like H.264 + AAC clip.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace zip_bench {

namespace fs = std::filesystem;

// Words drawn from a small vocabulary: compresses like source code and documents.
inline std::string textOf(std::mt19937& random, std::size_t bytes) {
  static const char* kWords[] = {"the",   "zip",    "archive", "page",  "runtime", "plugin",
                                 "image", "return", "const",   "value", "folder",  "entry",
                                 "{",     "}",      "(",       ");",    "\n",      "    "};
  std::string out;
  out.reserve(bytes + 16);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  while (out.size() < bytes) {
    out += kWords[pick(random)];
    out += ' ';
  }
  out.resize(bytes);
  return out;
}

inline int makeTree(const fs::path& root, double megabytes) {
  std::mt19937 random(2024);
  const std::size_t total = static_cast<std::size_t>(megabytes * 1024 * 1024);
  std::size_t written = 0;
  for (int n = 0; written < total; ++n) {
    fs::path folder = root / ("dir" + std::to_string(n % 40)) / ("sub" + std::to_string(n % 7));
    fs::create_directories(folder);
    std::string data;
    switch (n % 10) {
      case 0:
      case 1:
      case 2:
      case 3:  // text, 4 KB to 300 KB
        data = textOf(random, 4000 + random() % 300000);
        break;
      case 4:
      case 5:
      case 6: {  // already compressed media, 20 KB to 600 KB
        data.resize(20000 + random() % 600000);
        for (char& c : data) c = static_cast<char>(random());
        break;
      }
      default:  // small files
        data = textOf(random, 100 + random() % 4000);
        break;
    }
    std::ofstream(folder / ("file" + std::to_string(n) + ".dat"), std::ios::binary) << data;
    written += data.size();
  }
  return 0;
}

inline bool check(int rc, const char* what) {
  if (rc >= 0) return true;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, text, sizeof text);
  std::fprintf(stderr, "%s: %s\n", what, text);
  return false;
}

// Writes encoded packets of one encoder to the file.
inline bool drain(AVFormatContext* out, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  if (!check(avcodec_send_frame(codec, frame), "send")) return false;
  AVPacket* packet = av_packet_alloc();
  bool ok = true;
  while (avcodec_receive_packet(codec, packet) == 0) {
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    ok = ok && check(av_interleaved_write_frame(out, packet), "write");
  }
  av_packet_free(&packet);
  return ok;
}

// A camera-like clip: a drifting colour gradient with a moving box and sensor noise, H.264 at a
// high quality, with a stereo tone.
inline int makeVideo(const fs::path& path, int width, int height, int fps, double seconds) {
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* out = nullptr;
  if (!check(avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()), "output")) {
    return 1;
  }
  const AVCodec* vcodec = avcodec_find_encoder_by_name("libx264");
  AVStream* vstream = avformat_new_stream(out, nullptr);
  AVCodecContext* video = avcodec_alloc_context3(vcodec);
  video->width = width;
  video->height = height;
  video->pix_fmt = AV_PIX_FMT_YUV420P;
  video->time_base = AVRational{1, fps};
  video->framerate = AVRational{fps, 1};
  video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(video->priv_data, "preset", "ultrafast", 0);
  av_opt_set(video->priv_data, "crf", "18", 0);
  if (!check(avcodec_open2(video, vcodec, nullptr), "video encoder")) return 1;
  avcodec_parameters_from_context(vstream->codecpar, video);
  vstream->time_base = video->time_base;

  const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  AVStream* astream = avformat_new_stream(out, nullptr);
  AVCodecContext* audio = avcodec_alloc_context3(acodec);
  audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio->sample_rate = 48000;
  av_channel_layout_default(&audio->ch_layout, 2);
  audio->bit_rate = 128000;
  audio->time_base = AVRational{1, 48000};
  audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (!check(avcodec_open2(audio, acodec, nullptr), "audio encoder")) return 1;
  avcodec_parameters_from_context(astream->codecpar, audio);
  astream->time_base = audio->time_base;

  if (!check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "open")) return 1;
  if (!check(avformat_write_header(out, nullptr), "header")) return 1;

  std::mt19937 random(7);
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  av_frame_get_buffer(frame, 0);
  const int frames = static_cast<int>(seconds * fps);
  for (int n = 0; n < frames; ++n) {
    av_frame_make_writable(frame);
    const int boxX = (n * 7) % std::max(1, width - height / 4);
    const int boxY = height / 3 + static_cast<int>(height / 5 * std::sin(n / 15.0));
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
      for (int x = 0; x < width; ++x) {
        bool box = x >= boxX && x < boxX + height / 4 && y >= boxY && y < boxY + height / 4;
        int v = box ? 220 : 40 + (x + y + 2 * n) % 160;
        row[x] =
            static_cast<std::uint8_t>(std::clamp(v + static_cast<int>(random() % 9) - 4, 0, 255));
      }
    }
    for (int p = 1; p <= 2; ++p) {
      for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* row = frame->data[p] + y * frame->linesize[p];
        for (int x = 0; x < width / 2; ++x) {
          row[x] = static_cast<std::uint8_t>(p == 1 ? 96 + (x + n) % 64 : 160 - (y + n) % 64);
        }
      }
    }
    frame->pts = n;
    if (!drain(out, video, vstream, frame)) return 1;
  }
  drain(out, video, vstream, nullptr);
  av_frame_free(&frame);

  AVFrame* samples = av_frame_alloc();
  samples->format = AV_SAMPLE_FMT_FLTP;
  samples->nb_samples = audio->frame_size;
  samples->sample_rate = 48000;
  av_channel_layout_default(&samples->ch_layout, 2);
  av_frame_get_buffer(samples, 0);
  const std::int64_t total = static_cast<std::int64_t>(seconds * 48000);
  for (std::int64_t pts = 0; pts < total; pts += audio->frame_size) {
    av_frame_make_writable(samples);
    for (int c = 0; c < 2; ++c) {
      auto* data = reinterpret_cast<float*>(samples->data[c]);
      for (int i = 0; i < audio->frame_size; ++i) {
        data[i] = 0.2f * static_cast<float>(
                             std::sin(2 * M_PI * (330.0 + 110 * c) * double(pts + i) / 48000));
      }
    }
    samples->pts = pts;
    if (!drain(out, audio, astream, samples)) return 1;
  }
  drain(out, audio, astream, nullptr);
  av_frame_free(&samples);
  av_write_trailer(out);
  avcodec_free_context(&video);
  avcodec_free_context(&audio);
  avio_closep(&out->pb);
  avformat_free_context(out);
  return 0;
}

}  // namespace zip_bench
