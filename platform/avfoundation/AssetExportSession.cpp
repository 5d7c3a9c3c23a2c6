#include "platform/avfoundation/AssetExportSession.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/foundation/Json.h"

namespace av {
namespace {

namespace fs = std::filesystem;

// The encoder speed of the app's exports: the device's hardware encoders are fast, and this
// preset keeps software encoding within a small factor of real time on phone-sized video.
constexpr const char* kX264Preset = "veryfast";

// The libraries' informational lines (the encoder's statistics) would flood standard error.
void quietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  });
}
constexpr long kAudioBitRatePerChannel = 64000;
// The largest frames the device's H.264 encoder takes.
constexpr int kMaxSide = 4096;
constexpr long kMaxPixels = 4096L * 2304;
// Highest quality: bits per pixel of each frame.
constexpr double kHighestQualityBitsPerPixel = 0.15;

struct PresetSettings {
  const char* name;
  int longSide;  // 0: the source's size
  int shortSide;
  long bitRate;  // 0: from the size and frame rate
};

constexpr PresetSettings kPresets[] = {
    {kAssetExportPresetLowQuality, 192, 144, 256000},
    {kAssetExportPresetMediumQuality, 480, 360, 1000000},
    {kAssetExportPresetHighestQuality, 0, 0, 0},
    {kAssetExportPreset640x480, 640, 480, 1500000},
    {kAssetExportPreset960x540, 960, 540, 2500000},
    {kAssetExportPreset1280x720, 1280, 720, 5000000},
    {kAssetExportPreset1920x1080, 1920, 1080, 10000000},
};

const PresetSettings* findPreset(std::string_view name) {
  for (const auto& preset : kPresets) {
    if (name == preset.name) return &preset;
  }
  return nullptr;
}

std::string averrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

ns::Error exportError(long code, const std::string& description, int averror = 0) {
  Json info = Json{{ns::kLocalizedDescriptionKey, description}};
  if (averror < 0) {
    info[ns::kUnderlyingErrorKey] =
        Json{{"domain", "FFmpeg"}, {"code", averror}, {"description", averrorText(averror)}};
  }
  return ns::Error(kAVFoundationErrorDomain, code, std::move(info));
}

int evenSide(double side) {
  long rounded = std::lround(side / 2) * 2;
  return static_cast<int>(std::clamp<long>(rounded, 2, 16384));
}

// Quarter turns clockwise that a transform makes, or 0 for anything else.
int quarterTurns(const cg::AffineTransform& t) {
  auto is = [](double v, double want) { return std::abs(v - want) < 1e-3; };
  if (is(t.a, 0) && is(t.b, 1) && is(t.c, -1) && is(t.d, 0)) return 1;
  if (is(t.a, -1) && is(t.b, 0) && is(t.c, 0) && is(t.d, -1)) return 2;
  if (is(t.a, 0) && is(t.b, -1) && is(t.c, 1) && is(t.d, 0)) return 3;
  return 0;
}

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct GraphCloser {
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

// What one export was asked for.
struct Request {
  fs::path input;
  fs::path output;
  std::string container;  // FFmpeg muxer name
  bool faststart = false;
  const PresetSettings* preset = nullptr;
  std::optional<VideoExportSettings> settings;
  std::optional<VideoComposition> composition;
};

// One track on its way from decoder through filters to encoder.
struct Lane {
  int inputIndex = -1;
  AVStream* inputStream = nullptr;
  CodecPtr decoder;
  GraphPtr graph;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  CodecPtr encoder;
  AVStream* outputStream = nullptr;
  std::int64_t startOffset = 0;  // in the input stream's time base
  std::int64_t lastPts = AV_NOPTS_VALUE;
  // Where the last frame ends, after the start offset: the filters' end, so the last frame
  // keeps its whole duration.
  std::int64_t endPts = AV_NOPTS_VALUE;
};

class Transcoder {
 public:
  Transcoder(Request request, const std::atomic<bool>& cancelled, std::atomic<float>& progress)
      : request_(std::move(request)), cancelled_(cancelled), progress_(progress) {}

  // Nothing on success (or when cancelled: the caller looks at the flag).
  std::optional<ns::Error> run() {
    if (auto error = openInput()) return error;
    if (auto error = openOutput()) return error;
    if (auto error = pump()) return error;
    return std::nullopt;
  }

  // Removes what was written when the export did not complete.
  void discardOutput() {
    output_.reset();
    std::error_code ec;
    fs::remove(request_.output, ec);
  }

  void close() { output_.reset(); }

 private:
  std::optional<ns::Error> openInput() {
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, request_.input.c_str(), nullptr, nullptr);
    if (rc < 0) return exportError(kAVErrorUnknown, "Cannot Open", rc);
    input_.reset(raw);
    if ((rc = avformat_find_stream_info(input_.get(), nullptr)) < 0) {
      return exportError(kAVErrorUnknown, "Cannot Open", rc);
    }
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
      AVStream* stream = input_->streams[i];
      if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
      auto type = stream->codecpar->codec_type;
      if (type == AVMEDIA_TYPE_VIDEO && video_.inputIndex < 0) {
        video_.inputIndex = static_cast<int>(i);
        video_.inputStream = stream;
      } else if (type == AVMEDIA_TYPE_AUDIO && audio_.inputIndex < 0) {
        audio_.inputIndex = static_cast<int>(i);
        audio_.inputStream = stream;
      }
    }
    if (video_.inputIndex < 0 && audio_.inputIndex < 0) {
      return exportError(kAVErrorNoDataCaptured, "The source has no video or audio track");
    }
    duration_ = input_->duration > 0 ? static_cast<double>(input_->duration) / AV_TIME_BASE : 0;
    for (Lane* lane : {&video_, &audio_}) {
      if (lane->inputIndex < 0) continue;
      const AVCodec* codec = avcodec_find_decoder(lane->inputStream->codecpar->codec_id);
      if (!codec) return exportError(kAVErrorUnknown, "No decoder for a track of the source");
      lane->decoder.reset(avcodec_alloc_context3(codec));
      if (!lane->decoder) return exportError(kAVErrorUnknown, "Out of memory", AVERROR(ENOMEM));
      rc = avcodec_parameters_to_context(lane->decoder.get(), lane->inputStream->codecpar);
      if (rc < 0) return exportError(kAVErrorUnknown, "Cannot decode the source", rc);
      lane->decoder->pkt_timebase = lane->inputStream->time_base;
      lane->decoder->thread_count = 0;
      if ((rc = avcodec_open2(lane->decoder.get(), codec, nullptr)) < 0) {
        return exportError(kAVErrorUnknown, "Cannot decode the source", rc);
      }
      if (input_->start_time != AV_NOPTS_VALUE) {
        lane->startOffset = av_rescale_q(input_->start_time, AVRational{1, AV_TIME_BASE},
                                         lane->inputStream->time_base);
      }
    }
    return std::nullopt;
  }

  AVRational sourceFrameRate() const {
    AVRational rate = video_.inputStream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = video_.inputStream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return AVRational{0, 1};
    return rate;
  }

  std::optional<ns::Error> openOutput() {
    AVFormatContext* raw = nullptr;
    int rc = avformat_alloc_output_context2(&raw, nullptr, request_.container.c_str(),
                                            request_.output.c_str());
    if (rc < 0) return exportError(kAVErrorUnknown, "Cannot create the output", rc);
    output_.reset(raw);
    if (video_.inputIndex >= 0) {
      if (auto error = openVideo()) return error;
    }
    if (audio_.inputIndex >= 0) {
      if (auto error = openAudio()) return error;
    }
    if ((rc = avio_open(&output_->pb, request_.output.c_str(), AVIO_FLAG_WRITE)) < 0) {
      return exportError(kAVErrorUnknown, "Cannot Save", rc);
    }
    AVDictionary* options = nullptr;
    if (request_.faststart) av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(output_.get(), &options);
    av_dict_free(&options);
    if (rc < 0) return exportError(kAVErrorUnknown, "Cannot Save", rc);
    return std::nullopt;
  }

  std::optional<ns::Error> buildGraph(Lane& lane, const std::string& sourceName,
                                      const std::string& sourceArgs, const std::string& sinkName,
                                      const std::string& chain) {
    lane.graph.reset(avfilter_graph_alloc());
    if (!lane.graph) return exportError(kAVErrorUnknown, "Out of memory", AVERROR(ENOMEM));
    int rc = avfilter_graph_create_filter(&lane.source, avfilter_get_by_name(sourceName.c_str()),
                                          "in", sourceArgs.c_str(), nullptr, lane.graph.get());
    if (rc >= 0) {
      rc = avfilter_graph_create_filter(&lane.sink, avfilter_get_by_name(sinkName.c_str()), "out",
                                        nullptr, nullptr, lane.graph.get());
    }
    if (rc < 0) return exportError(kAVErrorUnknown, "Cannot prepare the conversion", rc);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = lane.source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = lane.sink;
    rc = avfilter_graph_parse_ptr(lane.graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (rc >= 0) rc = avfilter_graph_config(lane.graph.get(), nullptr);
    if (rc < 0)
      return exportError(kAVErrorInvalidVideoComposition, "Cannot prepare the conversion", rc);
    return std::nullopt;
  }

  std::optional<ns::Error> openVideo() {
    const AVCodecParameters* in = video_.inputStream->codecpar;
    const AVRational sourceRate = sourceFrameRate();
    const double sourceFps = sourceRate.num > 0 ? av_q2d(sourceRate) : 0;

    int turns = 0;
    double width = in->width;
    double height = in->height;
    double fps = 0;
    long bitRate = 0;
    if (request_.composition) {
      turns = quarterTurns(request_.composition->layerTransform());
      width = request_.composition->renderSize().width;
      height = request_.composition->renderSize().height;
      if (request_.composition->frameDuration().isValid() &&
          request_.composition->frameDuration().value > 0) {
        fps = 1 / request_.composition->frameDuration().seconds();
      }
      if (!(width >= 1 && height >= 1)) {
        return exportError(kAVErrorInvalidVideoComposition, "The render size is empty");
      }
    } else if (request_.settings) {
      width = request_.settings->width;
      height = request_.settings->height;
      fps = request_.settings->frameRate;
      bitRate = request_.settings->averageBitRate;
      if (!(width >= 1 && height >= 1)) {
        return exportError(kAVErrorUnknown, "The video size is empty");
      }
    } else if (request_.preset->longSide > 0) {
      double factor = std::min({1.0, request_.preset->longSide / std::max(width, height),
                                request_.preset->shortSide / std::min(width, height)});
      width *= factor;
      height *= factor;
    }
    if (request_.preset && !request_.settings) bitRate = request_.preset->bitRate;
    if (fps > 0 && sourceFps > 0) fps = std::min(fps, sourceFps);
    const int outWidth = evenSide(width);
    const int outHeight = evenSide(height);
    if (outWidth > kMaxSide || outHeight > kMaxSide ||
        static_cast<long>(outWidth) * outHeight > kMaxPixels) {
      return exportError(kAVErrorUnknown, "The video size is beyond the encoder's limit");
    }
    if (bitRate <= 0) {
      double rate = fps > 0 ? fps : (sourceFps > 0 ? sourceFps : 30);
      bitRate =
          std::max(500000L, std::lround(outWidth * outHeight * rate * kHighestQualityBitsPerPixel));
    }

    const AVRational timeBase = video_.inputStream->time_base;
    const AVRational aspect =
        in->sample_aspect_ratio.num > 0 ? in->sample_aspect_ratio : AVRational{1, 1};
    std::string args =
        "video_size=" + std::to_string(in->width) + "x" + std::to_string(in->height) +
        ":pix_fmt=" + std::to_string(in->format) + ":time_base=" + std::to_string(timeBase.num) +
        "/" + std::to_string(timeBase.den) + ":pixel_aspect=" + std::to_string(aspect.num) + "/" +
        std::to_string(aspect.den);
    std::string chain;
    if (turns == 1) chain += "transpose=clock,";
    if (turns == 2) chain += "hflip,vflip,";
    if (turns == 3) chain += "transpose=cclock,";
    chain += "scale=" + std::to_string(outWidth) + ":" + std::to_string(outHeight) + ",setsar=1,";
    AVRational outputRate = sourceRate;
    if (fps > 0) {
      outputRate = av_d2q(fps, 100000);
      chain += "fps=" + std::to_string(outputRate.num) + "/" + std::to_string(outputRate.den) + ",";
    }
    chain += "format=yuv420p";
    if (auto error = buildGraph(video_, "buffer", args, "buffersink", chain)) return error;

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return exportError(kAVErrorUnknown, "No H.264 encoder");
    video_.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* enc = video_.encoder.get();
    enc->width = outWidth;
    enc->height = outHeight;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->sample_aspect_ratio = AVRational{1, 1};
    enc->time_base = av_buffersink_get_time_base(video_.sink);
    if (outputRate.num > 0) enc->framerate = outputRate;
    enc->bit_rate = bitRate;
    enc->thread_count = 0;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (std::string_view(codec->name) == "libx264") av_dict_set(&options, "preset", kX264Preset, 0);
    int rc = avcodec_open2(enc, codec, &options);
    av_dict_free(&options);
    if (rc < 0) return exportError(kAVErrorUnknown, "Cannot encode the video", rc);

    video_.outputStream = avformat_new_stream(output_.get(), nullptr);
    if (!video_.outputStream) return exportError(kAVErrorUnknown, "Out of memory", AVERROR(ENOMEM));
    avcodec_parameters_from_context(video_.outputStream->codecpar, enc);
    video_.outputStream->time_base = enc->time_base;
    if (outputRate.num > 0) video_.outputStream->avg_frame_rate = outputRate;
    // Frames that a composition did not turn keep the source's display transform.
    if (!request_.composition) {
      std::size_t size = 0;
      const std::uint8_t* matrix =
          av_stream_get_side_data(video_.inputStream, AV_PKT_DATA_DISPLAYMATRIX, &size);
      if (matrix && size > 0) {
        auto* copy = static_cast<std::uint8_t*>(av_malloc(size));
        if (copy) {
          std::copy(matrix, matrix + size, copy);
          if (av_stream_add_side_data(video_.outputStream, AV_PKT_DATA_DISPLAYMATRIX, copy, size) <
              0) {
            av_free(copy);
          }
        }
      }
    }
    return std::nullopt;
  }

  std::optional<ns::Error> openAudio() {
    AVCodecContext* dec = audio_.decoder.get();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return exportError(kAVErrorUnknown, "No AAC encoder");
    static constexpr int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    int rate = 44100;
    if (std::find(std::begin(kRates), std::end(kRates), dec->sample_rate) != std::end(kRates)) {
      rate = dec->sample_rate;
    }
    const int channels = std::clamp(dec->ch_layout.nb_channels, 1, 2);

    AVChannelLayout inLayout;
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&inLayout, dec->ch_layout.nb_channels);
    } else {
      av_channel_layout_copy(&inLayout, &dec->ch_layout);
    }
    char layoutText[128] = {};
    av_channel_layout_describe(&inLayout, layoutText, sizeof layoutText);
    av_channel_layout_uninit(&inLayout);
    const AVRational timeBase = audio_.inputStream->time_base;
    std::string args = "time_base=" + std::to_string(timeBase.num) + "/" +
                       std::to_string(timeBase.den) +
                       ":sample_rate=" + std::to_string(dec->sample_rate) +
                       ":sample_fmt=" + std::to_string(audio_.inputStream->codecpar->format) +
                       ":channel_layout=" + layoutText;
    std::string chain =
        "aresample=" + std::to_string(rate) +
        ",aformat=sample_fmts=fltp:channel_layouts=" + (channels == 2 ? "stereo" : "mono");
    if (auto error = buildGraph(audio_, "abuffer", args, "abuffersink", chain)) return error;

    audio_.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* enc = audio_.encoder.get();
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = rate;
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->bit_rate = kAudioBitRatePerChannel * channels;
    enc->time_base = AVRational{1, rate};
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(enc, codec, nullptr);
    if (rc < 0) return exportError(kAVErrorUnknown, "Cannot encode the audio", rc);
    if (enc->frame_size > 0) av_buffersink_set_frame_size(audio_.sink, enc->frame_size);

    audio_.outputStream = avformat_new_stream(output_.get(), nullptr);
    if (!audio_.outputStream) return exportError(kAVErrorUnknown, "Out of memory", AVERROR(ENOMEM));
    avcodec_parameters_from_context(audio_.outputStream->codecpar, enc);
    audio_.outputStream->time_base = enc->time_base;
    return std::nullopt;
  }

  // Sends a decoded frame (or the end, with nullptr) into the lane's filters and encodes what
  // comes out.
  std::optional<ns::Error> filterAndEncode(Lane& lane, AVFrame* frame) {
    int rc = frame || lane.endPts == AV_NOPTS_VALUE
                 ? av_buffersrc_add_frame_flags(lane.source, frame, 0)
                 : av_buffersrc_close(lane.source, lane.endPts, AV_BUFFERSRC_FLAG_PUSH);
    if (rc < 0) return exportError(kAVErrorUnknown, "Cannot convert the source", rc);
    for (;;) {
      rc = av_buffersink_get_frame(lane.sink, filtered_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc < 0) return exportError(kAVErrorUnknown, "Cannot convert the source", rc);
      filtered_->pts = av_rescale_q(filtered_->pts, av_buffersink_get_time_base(lane.sink),
                                    lane.encoder->time_base);
      filtered_->pict_type = AV_PICTURE_TYPE_NONE;
      auto error = encode(lane, filtered_.get());
      av_frame_unref(filtered_.get());
      if (error) return error;
    }
    if (!frame) return encode(lane, nullptr);
    return std::nullopt;
  }

  std::optional<ns::Error> encode(Lane& lane, AVFrame* frame) {
    int rc = avcodec_send_frame(lane.encoder.get(), frame);
    if (rc < 0 && rc != AVERROR_EOF) return exportError(kAVErrorUnknown, "Cannot encode", rc);
    for (;;) {
      rc = avcodec_receive_packet(lane.encoder.get(), encoded_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc < 0) return exportError(kAVErrorUnknown, "Cannot encode", rc);
      av_packet_rescale_ts(encoded_.get(), lane.encoder->time_base, lane.outputStream->time_base);
      encoded_->stream_index = lane.outputStream->index;
      rc = av_interleaved_write_frame(output_.get(), encoded_.get());
      if (rc < 0) return exportError(kAVErrorUnknown, "Cannot Save", rc);
    }
    return std::nullopt;
  }

  // In the input stream's time base.
  std::int64_t frameDuration(const Lane& lane, const AVFrame& frame) const {
    if (frame.pkt_duration > 0) return frame.pkt_duration;
    const AVRational base = lane.inputStream->time_base;
    if (&lane == &audio_ && frame.sample_rate > 0) {
      return av_rescale_q(frame.nb_samples, AVRational{1, frame.sample_rate}, base);
    }
    const AVRational rate = sourceFrameRate();
    return rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), base) : 0;
  }

  // Decodes a packet (or drains the decoder, with nullptr) and passes the frames on.
  std::optional<ns::Error> decode(Lane& lane, const AVPacket* packet) {
    int rc = avcodec_send_packet(lane.decoder.get(), packet);
    // A damaged packet is skipped, as players do.
    if (rc == AVERROR_INVALIDDATA) return std::nullopt;
    if (rc < 0 && rc != AVERROR_EOF) return exportError(kAVErrorUnknown, "Cannot decode", rc);
    for (;;) {
      rc = avcodec_receive_frame(lane.decoder.get(), decoded_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc == AVERROR_INVALIDDATA) continue;
      if (rc < 0) return exportError(kAVErrorUnknown, "Cannot decode", rc);
      std::int64_t pts = decoded_->best_effort_timestamp;
      if (pts == AV_NOPTS_VALUE) {
        pts = lane.lastPts == AV_NOPTS_VALUE ? lane.startOffset : lane.lastPts + 1;
      }
      lane.lastPts = pts;
      decoded_->pts = pts - lane.startOffset;
      lane.endPts = decoded_->pts + frameDuration(lane, *decoded_);
      if (&lane == &video_ && duration_ > 0) {
        double seconds = static_cast<double>(decoded_->pts) * av_q2d(lane.inputStream->time_base);
        progress_.store(static_cast<float>(std::clamp(seconds / duration_, 0.0, 0.99)));
      }
      auto error = filterAndEncode(lane, decoded_.get());
      av_frame_unref(decoded_.get());
      if (error) return error;
    }
    return std::nullopt;
  }

  std::optional<ns::Error> pump() {
    decoded_.reset(av_frame_alloc());
    filtered_.reset(av_frame_alloc());
    encoded_.reset(av_packet_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!decoded_ || !filtered_ || !encoded_ || !packet) {
      return exportError(kAVErrorUnknown, "Out of memory", AVERROR(ENOMEM));
    }
    while (!cancelled_.load()) {
      int rc = av_read_frame(input_.get(), packet.get());
      if (rc == AVERROR_EOF) break;
      if (rc < 0) return exportError(kAVErrorUnknown, "Cannot read the source", rc);
      Lane* lane = packet->stream_index == video_.inputIndex   ? &video_
                   : packet->stream_index == audio_.inputIndex ? &audio_
                                                               : nullptr;
      std::optional<ns::Error> error;
      if (lane) error = decode(*lane, packet.get());
      av_packet_unref(packet.get());
      if (error) return error;
    }
    if (cancelled_.load()) return std::nullopt;
    for (Lane* lane : {&video_, &audio_}) {
      if (lane->inputIndex < 0) continue;
      if (auto error = decode(*lane, nullptr)) return error;
      if (auto error = filterAndEncode(*lane, nullptr)) return error;
    }
    int rc = av_write_trailer(output_.get());
    if (rc < 0) return exportError(kAVErrorUnknown, "Cannot Save", rc);
    rc = avio_closep(&output_->pb);
    if (rc < 0) return exportError(kAVErrorUnknown, "Cannot Save", rc);
    progress_.store(1);
    return std::nullopt;
  }

  Request request_;
  const std::atomic<bool>& cancelled_;
  std::atomic<float>& progress_;
  std::unique_ptr<AVFormatContext, InputCloser> input_;
  std::unique_ptr<AVFormatContext, OutputCloser> output_;
  double duration_ = 0;
  Lane video_;
  Lane audio_;
  FramePtr decoded_;
  FramePtr filtered_;
  PacketPtr encoded_;
};

}  // namespace

std::vector<std::string> AssetExportSession::allExportPresets() {
  std::vector<std::string> names;
  for (const auto& preset : kPresets) names.emplace_back(preset.name);
  return names;
}

std::shared_ptr<AssetExportSession> AssetExportSession::exportSessionWithAsset(
    std::shared_ptr<Asset> asset, const std::string& presetName) {
  if (!asset || !findPreset(presetName)) return nullptr;
  return std::make_shared<AssetExportSession>(std::move(asset), presetName);
}

AssetExportSession::AssetExportSession(std::shared_ptr<Asset> asset, std::string presetName)
    : asset_(std::move(asset)), presetName_(std::move(presetName)) {}

AssetExportSession::~AssetExportSession() = default;

std::vector<std::string> AssetExportSession::supportedFileTypes() const {
  return {kFileTypeMPEG4, kFileTypeQuickTimeMovie};
}

std::optional<std::filesystem::path> AssetExportSession::outputURL() const {
  std::lock_guard lock(mutex_);
  return outputURL_;
}

void AssetExportSession::setOutputURL(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  outputURL_ = std::move(path);
}

std::string AssetExportSession::outputFileType() const {
  std::lock_guard lock(mutex_);
  return outputFileType_.empty() ? std::string(kFileTypeMPEG4) : outputFileType_;
}

void AssetExportSession::setOutputFileType(std::string type) {
  std::lock_guard lock(mutex_);
  outputFileType_ = std::move(type);
}

bool AssetExportSession::shouldOptimizeForNetworkUse() const {
  std::lock_guard lock(mutex_);
  return optimizeForNetworkUse_;
}

void AssetExportSession::setShouldOptimizeForNetworkUse(bool optimize) {
  std::lock_guard lock(mutex_);
  optimizeForNetworkUse_ = optimize;
}

std::shared_ptr<VideoComposition> AssetExportSession::videoComposition() const {
  std::lock_guard lock(mutex_);
  return videoComposition_;
}

void AssetExportSession::setVideoComposition(std::shared_ptr<VideoComposition> composition) {
  std::lock_guard lock(mutex_);
  videoComposition_ = std::move(composition);
}

std::optional<VideoExportSettings> AssetExportSession::videoSettings() const {
  std::lock_guard lock(mutex_);
  return videoSettings_;
}

void AssetExportSession::setVideoSettings(std::optional<VideoExportSettings> settings) {
  std::lock_guard lock(mutex_);
  videoSettings_ = std::move(settings);
}

AssetExportSessionStatus AssetExportSession::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::optional<ns::Error> AssetExportSession::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

float AssetExportSession::progress() const { return progress_.load(); }

void AssetExportSession::cancelExport() {
  std::lock_guard lock(mutex_);
  if (status_ == AssetExportSessionStatus::Unknown ||
      status_ == AssetExportSessionStatus::Waiting ||
      status_ == AssetExportSessionStatus::Exporting) {
    cancelled_.store(true);
  }
}

void AssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler) {
  {
    std::lock_guard lock(mutex_);
    if (status_ != AssetExportSessionStatus::Unknown) return;
    status_ = AssetExportSessionStatus::Waiting;
  }
  auto self = shared_from_this();
  dispatch::globalQueue()->async([self, handler = std::move(handler)] { self->run(handler); });
}

void AssetExportSession::finish(AssetExportSessionStatus status, std::optional<ns::Error> error) {
  std::lock_guard lock(mutex_);
  status_ = status;
  error_ = std::move(error);
}

void AssetExportSession::run(const std::function<void()>& handler) {
  Request request;
  {
    std::lock_guard lock(mutex_);
    status_ = AssetExportSessionStatus::Exporting;
    request.input = asset_->path();
    if (outputURL_) request.output = *outputURL_;
    const std::string type = outputFileType_.empty() ? kFileTypeMPEG4 : outputFileType_;
    request.container = type == kFileTypeQuickTimeMovie ? "mov"
                        : type == kFileTypeMPEG4        ? "mp4"
                                                        : "";
    request.faststart = optimizeForNetworkUse_;
    request.preset = findPreset(presetName_);
    request.settings = videoSettings_;
    if (videoComposition_) request.composition = *videoComposition_;
  }
  auto complete = [&](AssetExportSessionStatus status, std::optional<ns::Error> error) {
    finish(status, std::move(error));
    if (handler) handler();
  };
  if (cancelled_.load()) return complete(AssetExportSessionStatus::Cancelled, std::nullopt);
  if (request.output.empty()) {
    return complete(AssetExportSessionStatus::Failed,
                    exportError(kAVErrorUnknown, "No output URL was set"));
  }
  if (!request.preset) {
    return complete(AssetExportSessionStatus::Failed,
                    exportError(kAVErrorUnknown, "The export preset is not supported"));
  }
  if (request.container.empty()) {
    return complete(AssetExportSessionStatus::Failed,
                    exportError(kAVErrorUnknown, "The output file type is not supported"));
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(request.output, ec))) {
    return complete(AssetExportSessionStatus::Failed,
                    exportError(kAVErrorFileAlreadyExists, "Cannot Save"));
  }
  // The asset decides what counts as media (it refuses, say, a text file FFmpeg would read).
  if (!asset_->duration().isValid()) {
    return complete(AssetExportSessionStatus::Failed,
                    exportError(kAVErrorFileFormatNotRecognized, "Cannot Open"));
  }

  quietLibraries();
  Transcoder transcoder(std::move(request), cancelled_, progress_);
  std::optional<ns::Error> error = transcoder.run();
  if (cancelled_.load()) {
    transcoder.discardOutput();
    return complete(AssetExportSessionStatus::Cancelled, std::nullopt);
  }
  if (error) {
    transcoder.discardOutput();
    return complete(AssetExportSessionStatus::Failed, std::move(error));
  }
  transcoder.close();
  complete(AssetExportSessionStatus::Completed, std::nullopt);
}

}  // namespace av
