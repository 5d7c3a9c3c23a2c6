/*
 * detail::Writer owns every FFmpeg context that writeClip opens and frees them however the
 * function exits, including when check throws. writeClip sets up the MP4 muxer and its encoders
 * before writing the header. It then encodes all video frames and flushes, then all audio and
 * flushes, and finally writes the trailer. probe reads stream parameters, walks every packet to
 * count video frames and bytes, and decodes only the first video frame to measure its quadrants.
 */
#pragma once

// Test clips for the export engine, written and read back with the FFmpeg libraries: noisy
// frames (so an encoder spends the bits it is given) with a bright top-left quadrant (so turns
// show), an optional stereo tone and display transform; and a probe of what an export wrote.
// Header-only, for any test program that links dep::ffmpeg.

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

namespace omvi::testing::clip {

struct ClipOptions {
  int width = 320;
  int height = 240;
  // The defaults, 120 frames at 60 fps, make a two-second clip.
  int fps = 60;
  int frames = 120;
  bool withAudio = true;
  // a, b, c, d of the display transform (the device's row-vector form); none when absent.
  std::optional<std::array<double, 4>> transform;
};

namespace detail {

// Any negative FFmpeg return code becomes a runtime_error carrying the step's name and FFmpeg's
// own message. Zero or positive codes pass.
inline void check(int rc, const char* what) {
  if (rc < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  // avcodec_free_context accepts a null context, so a clip written without audio frees cleanly.
  // The I/O context is closed only if it was opened.
  ~Writer() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
  // Each frame, or a null frame that starts the encoder draining, is followed by collecting every
  // packet now ready. The loop stops when the encoder asks for more input or is finished.
  // Timestamps move from the codec's time base to the stream's, because the muxer may change the
  // stream's base when it writes the header.
  void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "send frame");
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(codec, packet) == 0) {
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      check(av_interleaved_write_frame(format, packet), "write");
    }
    av_packet_free(&packet);
  }
};

}  // namespace detail

// An MPEG-4 (part 2) video at a high bit rate in an MP4 file, with AAC audio when asked.
inline void writeClip(const std::filesystem::path& path, const ClipOptions& options) {
  using detail::check;
  av_log_set_level(AV_LOG_ERROR);
  detail::Writer w;
  check(avformat_alloc_output_context2(&w.format, nullptr, "mp4", path.c_str()), "context");
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  w.videoStream = avformat_new_stream(w.format, nullptr);
  w.video = avcodec_alloc_context3(vcodec);
  w.video->width = options.width;
  w.video->height = options.height;
  w.video->pix_fmt = AV_PIX_FMT_YUV420P;
  w.video->time_base = AVRational{1, options.fps};
  w.video->framerate = AVRational{options.fps, 1};
  // A high rate means every frame's noise survives encoding. gop_size = fps puts a key frame every
  // second.
  w.video->bit_rate = 40'000'000;
  w.video->gop_size = options.fps;
  // MP4 keeps codec setup in the file header, so the encoder must emit it as global extradata.
  w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(w.video, vcodec, nullptr), "video encoder");
  check(avcodec_parameters_from_context(w.videoStream->codecpar, w.video), "video parameters");
  w.videoStream->time_base = w.video->time_base;
  w.videoStream->avg_frame_rate = AVRational{options.fps, 1};
  if (options.transform) {
    // The display matrix is 3×3 with a, b, c, d at indexes 0, 1, 3 and 4 in 16.16 fixed point, so
    // 1.0 becomes 65536. The last entry, 1 << 30, is 1.0 in 2.30 form. The buffer comes from
    // av_malloc because the stream takes it over as side data.
    auto* matrix = static_cast<std::int32_t*>(av_malloc(9 * sizeof(std::int32_t)));
    const auto& t = *options.transform;
    auto fixed = [](double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); };
    const std::int32_t values[9] = {fixed(t[0]), fixed(t[1]), 0, fixed(t[2]), fixed(t[3]),
                                    0,           0,           0, 1 << 30};
    std::copy(std::begin(values), std::end(values), matrix);
    check(
        av_stream_add_side_data(w.videoStream, AV_PKT_DATA_DISPLAYMATRIX,
                                reinterpret_cast<std::uint8_t*>(matrix), 9 * sizeof(std::int32_t)),
        "matrix");
  }
  if (options.withAudio) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    w.audioStream = avformat_new_stream(w.format, nullptr);
    w.audio = avcodec_alloc_context3(acodec);
    w.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    w.audio->sample_rate = 48000;
    av_channel_layout_default(&w.audio->ch_layout, 2);
    w.audio->bit_rate = 128000;
    w.audio->time_base = AVRational{1, 48000};
    w.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(w.audio, acodec, nullptr), "audio encoder");
    check(avcodec_parameters_from_context(w.audioStream->codecpar, w.audio), "audio parameters");
    w.audioStream->time_base = w.audio->time_base;
  }
  check(avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE), "open");
  check(avformat_write_header(w.format, nullptr), "header");

  // A fixed seed makes every clip with the same options carry the same noise.
  std::mt19937 rng(1234);
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = options.width;
  frame->height = options.height;
  check(av_frame_get_buffer(frame, 0), "buffer");
  for (int n = 0; n < options.frames; ++n) {
    check(av_frame_make_writable(frame), "writable");
    for (int y = 0; y < options.height; ++y) {
      for (int x = 0; x < options.width; ++x) {
        // The top-left quadrant is a flat 230. Elsewhere, luma is random in 16–127, so the marker
        // stays brighter after encoding.
        bool marker = x < options.width / 2 && y < options.height / 2;
        frame->data[0][y * frame->linesize[0] + x] =
            marker ? 230 : static_cast<std::uint8_t>(16 + rng() % 112);
      }
    }
    for (int p = 1; p <= 2; ++p) {
      for (int y = 0; y < options.height / 2; ++y) {
        for (int x = 0; x < options.width / 2; ++x) {
          // Chroma stays within 112–143, around the neutral 128.
          frame->data[p][y * frame->linesize[p] + x] = static_cast<std::uint8_t>(112 + rng() % 32);
        }
      }
    }
    // With a time base of 1/fps, the frame number is the timestamp.
    frame->pts = n;
    w.send(w.video, w.videoStream, frame);
  }
  av_frame_free(&frame);
  // The null frame flushes the encoder's delayed packets before audio starts.
  w.send(w.video, w.videoStream, nullptr);

  if (options.withAudio) {
    const int size = w.audio->frame_size;
    // Audio is as long as the video: 120 frames at 60 fps give 96000 samples. Whole encoder frames
    // are written, so the last one may run up to size − 1 samples past that.
    const std::int64_t total = static_cast<std::int64_t>(options.frames) * 48000 / options.fps;
    AVFrame* samples = av_frame_alloc();
    samples->format = AV_SAMPLE_FMT_FLTP;
    samples->nb_samples = size;
    samples->sample_rate = 48000;
    av_channel_layout_default(&samples->ch_layout, 2);
    check(av_frame_get_buffer(samples, 0), "audio buffer");
    for (std::int64_t pts = 0; pts < total; pts += size) {
      check(av_frame_make_writable(samples), "writable");
      for (int c = 0; c < 2; ++c) {
        auto* data = reinterpret_cast<float*>(samples->data[c]);
        for (int i = 0; i < size; ++i) {
          // The left channel is 440 Hz and the right 660 Hz, both at peak 0.3. Using pts + i keeps
          // the phase continuous from one frame to the next.
          data[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * (440.0 + 220 * c) *
                                                       static_cast<double>(pts + i) / 48000));
        }
      }
      samples->pts = pts;
      w.send(w.audio, w.audioStream, samples);
    }
    av_frame_free(&samples);
    w.send(w.audio, w.audioStream, nullptr);
  }
  // The trailer completes the file; Writer's destructor then closes it.
  check(av_write_trailer(w.format), "trailer");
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
  using detail::check;
  Probe out;
  AVFormatContext* format = nullptr;
  check(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "open");
  check(avformat_find_stream_info(format, nullptr), "stream info");
  // The container duration comes in AV_TIME_BASE units and is turned into seconds here.
  out.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
  // A missing stream gives a negative index, and that stream's fields keep their defaults.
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
  // Every video packet counts toward frames and bytes. Packets go to the decoder only until the
  // first frame comes out.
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
  // If no frame came out before the end, draining the decoder may still yield one.
  if (!haveFrame && decoder) {
    avcodec_send_packet(decoder, nullptr);
    haveFrame = avcodec_receive_frame(decoder, frame) == 0;
  }
  if (haveFrame) {
    for (int q = 0; q < 4; ++q) {
      // Quadrants run 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right. For a 320×240 frame,
      // q = 3 starts at (160, 120). A 2-pixel border inside each quadrant is left out of the mean.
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
    // The duration comes from the frame count over the average rate. For example, 1,000,000 bytes
    // in 120 frames at 60 fps is 8e6 bits over 2 s, or 4 Mbit/s.
    out.videoBitRate = static_cast<double>(bytes) * 8 / (out.videoFrames / out.frameRate);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return out;
}

}  // namespace omvi::testing::clip
