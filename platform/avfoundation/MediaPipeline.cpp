/*
 * Reads media files through FFmpeg and turns them into video frames and audio samples placed on a
 * track's timeline. StreamDecoder opens one stream of a file and hands out decoded frames whose
 * timestamps it fills in. VideoTrackFrames and AudioTrackSamples walk a list of TrackSegment
 * pieces, opening a decoder per piece, seeking it to the source time mapped from the track time,
 * and mapping each frame's source time back to track time. Audio goes through a per-piece filter
 * graph for trimming, resampling and tempo, and is copied out as interleaved floats with silence
 * over gaps. Scaler and FrameConverter write decoded frames into pixel buffers, through swscale
 * when upright and through a filter graph when turned by quarter turns.
 */
#include "platform/avfoundation/MediaPipeline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/MediaContainers.h"
#include "platform/base/Log.h"
#include "platform/foundation/Json.h"

namespace av {

// True only when the demuxer's name begins "mov,", there is at least one stream, every video
// stream has a codec and a positive size, and every audio stream has a codec, a positive sample
// rate and channels; streams of other types are not checked. StreamDecoder::open uses it to skip
// stream probing for posters.
bool headerDescribesStreams(const AVFormatContext& format) {
  if (!format.iformat || std::strncmp(format.iformat->name, "mov,", 4) != 0 ||
      format.nb_streams == 0) {
    return false;
  }
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVCodecParameters& p = *format.streams[i]->codecpar;
    if (p.codec_type == AVMEDIA_TYPE_VIDEO &&
        (p.codec_id == AV_CODEC_ID_NONE || p.width <= 0 || p.height <= 0)) {
      return false;
    }
    if (p.codec_type == AVMEDIA_TYPE_AUDIO &&
        (p.codec_id == AV_CODEC_ID_NONE || p.sample_rate <= 0 || p.ch_layout.nb_channels <= 0)) {
      return false;
    }
  }
  return true;
}

}  // namespace av

namespace av::pipeline {
namespace {

// Tolerance in seconds for comparing times against piece boundaries, so that double rounding does
// not put a frame on the wrong side of a start or end.
constexpr double kEpsilon = 1e-6;

// Each closer passes the pointer's address to the FFmpeg free function, which takes a pointer to
// pointer, so a unique_ptr can own the context.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct GraphCloser {
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The zeroed buffer holds av_strerror's message for `code`, which is returned as a string.
std::string averrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A filter graph from a source to a sink through `chain`.
struct Graph {
  std::unique_ptr<AVFilterGraph, GraphCloser> graph;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;

  // The source filter is named "in" and the sink "out"; the output list names the source's pad
  // "in" and the input list names the sink's pad "out", matching the unlabelled ends of `chain`.
  // Returns the first negative AVERROR, or the result of configuring the graph. A second call
  // replaces the previous graph through reset.
  int build(const char* sourceName, const std::string& args, const char* sinkName,
            const std::string& chain) {
    graph.reset(avfilter_graph_alloc());
    if (!graph) return AVERROR(ENOMEM);
    // Conversions run on the caller's thread; the callers run several of them side by side.
    graph->nb_threads = 1;
    int rc = avfilter_graph_create_filter(&source, avfilter_get_by_name(sourceName), "in",
                                          args.c_str(), nullptr, graph.get());
    if (rc < 0) return rc;
    rc = avfilter_graph_create_filter(&sink, avfilter_get_by_name(sinkName), "out", nullptr,
                                      nullptr, graph.get());
    if (rc < 0) return rc;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    // Parsing links what it can and leaves the rest in both lists, so both are freed whatever the
    // result.
    rc = avfilter_graph_parse_ptr(graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    // Configuring runs only after a successful parse; it negotiates formats between the filters.
    if (rc >= 0) rc = avfilter_graph_config(graph.get(), nullptr);
    return rc;
  }
};

// Gives the text the abuffer source takes for channel_layout. Layouts with unspecified order or no
// channels are replaced by the default layout for their count, at least one channel: an unordered
// two-channel layout becomes the default stereo, and zero channels become the default mono.
std::string layoutText(const AVChannelLayout& layout) {
  // av_channel_layout_copy uninitialises its destination first: it must start zeroed.
  AVChannelLayout copy{};
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0) {
    av_channel_layout_default(&copy, std::max(1, layout.nb_channels));
  } else {
    av_channel_layout_copy(&copy, &layout);
  }
  char text[128] = {};
  av_channel_layout_describe(&copy, text, sizeof text);
  av_channel_layout_uninit(&copy);
  return text;
}

}  // namespace

namespace {

// FFmpeg's lines go where every diagnostic goes, so they begin with the script line playing.
void logLibraryLine(void* context, int level, const char* format, va_list arguments) {
  // Lines above the current level are dropped; quietLibraries sets that level to error at most.
  if (level > av_log_get_level()) return;
  char text[1024] = {};
  // The line is formatted into a 1024-byte buffer, so longer lines are cut short; the argument
  // list is read only once.
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return;
  // Named by the component that wrote it, without its address, which differs each run.
  const AVClass* cls = context ? *static_cast<const AVClass* const*>(context) : nullptr;
  if (cls && cls->item_name) line = "[" + std::string(cls->item_name(context)) + "] " + line;
  // Errors and worse become kError; everything else that passed the level check is logged as a
  // warning.
  base::log(level <= AV_LOG_ERROR ? base::LogLevel::kError : base::LogLevel::kWarning, line);
}

}  // namespace

// call_once installs the callback a single time even when decoders open on several threads at
// once. The level is only lowered, so a stricter level already set is kept.
void quietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(logLibraryLine);
  });
}

// Rounds to the nearest whole number, raises it to at least 2 and makes odd values even by adding
// one: 719.6 gives 720, 720.5 rounds to 721 and gives 722, 1.2 gives 2.
int evenSide(double side) {
  const int whole = std::max(2, static_cast<int>(std::lround(side)));
  return whole + (whole & 1);
}

// A negative `averror` adds an underlying error in the FFmpeg domain with its code and text; zero
// or a positive value adds none, which is how callers passing 0 report errors with no FFmpeg
// cause.
ns::Error mediaError(long code, const std::string& description, int averror) {
  Json info = Json{{ns::kLocalizedDescriptionKey, description}};
  if (averror < 0) {
    info[ns::kUnderlyingErrorKey] =
        Json{{"domain", "FFmpeg"}, {"code", averror}, {"description", averrorText(averror)}};
  }
  return ns::Error(kAVFoundationErrorDomain, code, std::move(info));
}

void FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

// Reads only the 2x2 part of the transform, ignoring translation, and matches a quarter, half or
// three-quarter turn within 1e-3: a=0, b=1, c=-1, d=0 gives 1. The identity, flips, scaled
// matrices and any other matrix give 0.
int quarterTurns(const cg::AffineTransform& t) {
  auto is = [](double v, double want) { return std::abs(v - want) < 1e-3; };
  if (is(t.a, 0) && is(t.b, 1) && is(t.c, -1) && is(t.d, 0)) return 1;
  if (is(t.a, -1) && is(t.b, 0) && is(t.c, 0) && is(t.d, -1)) return 2;
  if (is(t.a, 0) && is(t.b, -1) && is(t.c, 1) && is(t.d, 0)) return 3;
  return 0;
}

// ---------------------------------------------------------------------------------------------

struct StreamDecoder::Impl {
  std::unique_ptr<AVFormatContext, FormatCloser> format;
  std::unique_ptr<AVCodecContext, CodecCloser> decoder;
  std::unique_ptr<AVPacket, PacketCloser> packet;
  // Owned by `format`, which frees it with the context.
  AVStream* stream = nullptr;
  int index = -1;
  // Container start time in seconds; it is subtracted so that secondsOf reports 0 at the file's
  // start.
  double startOffset = 0;
  // A poster: the decoder is drained right after the first key frame it is given.
  bool firstKeyFrame = false;
  // Set once a null packet has been sent; the decoder then only empties what it holds.
  bool draining = false;
  // Set when the decoder is drained or returned EOF; next returns null until a seek clears it.
  bool ended = false;
  // Timestamp of the last frame returned, reset to none by seek; used to number frames that arrive
  // without one.
  std::int64_t lastPts = AV_NOPTS_VALUE;
};

namespace {
// Counts packets of the chosen stream sent to any decoder in the process; relaxed order since it
// is only a tally.
std::atomic<std::uint64_t> g_packetsDecoded{0};
}  // namespace

std::uint64_t packetsDecoded() { return g_packetsDecoded.load(); }

StreamDecoder::StreamDecoder() : impl_(std::make_unique<Impl>()) {}
StreamDecoder::~StreamDecoder() = default;

// Each failure returns an error, and `made` frees whatever parts were already set. The order
// matters: the format is opened and probed, the stream chosen, the decoder made from the stream's
// parameters and opened, then the packet allocated.
ns::Result<std::unique_ptr<StreamDecoder>> StreamDecoder::open(const std::filesystem::path& path,
                                                               int streamIndex, Reading reading) {
  quietLibraries();
  auto fail = [](const char* message, int rc) { return mediaError(kAVErrorUnknown, message, rc); };
  std::unique_ptr<StreamDecoder> made(new StreamDecoder());
  Impl& d = *made->impl_;
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return fail("Out of memory", AVERROR(ENOMEM));
  // The whitelists limit the demuxers to kReadableContainers and the protocol to local files; the
  // "file:" prefix keeps a path containing a colon from being read as another protocol.
  raw->format_whitelist = av_strdup(kReadableContainers);
  raw->protocol_whitelist = av_strdup("file");
  std::string url = "file:" + path.string();
  // On failure avformat_open_input frees the context it was given, so `raw` is handed to
  // `d.format` only after success.
  int rc = avformat_open_input(&raw, url.c_str(), nullptr, nullptr);
  if (rc < 0) return fail("Cannot Open", rc);
  d.format.reset(raw);
  // A poster needs no timings, and from an MP4 or QuickTime header the decoder has all it needs;
  // probing would decode the first frame once more.
  const bool described = reading == Reading::FirstKeyFrame && headerDescribesStreams(*raw);
  if (!described && (rc = avformat_find_stream_info(raw, nullptr)) < 0) {
    return fail("Cannot Open", rc);
  }
  // A negative or out-of-range index fails with no FFmpeg code.
  if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= raw->nb_streams) {
    return fail("The track is not in the file", 0);
  }
  d.index = streamIndex;
  d.stream = raw->streams[streamIndex];
  // Discarding the other streams makes the demuxer drop their packets; next still checks each
  // packet's stream index.
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    if (static_cast<int>(i) != streamIndex) raw->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodec* codec = avcodec_find_decoder(d.stream->codecpar->codec_id);
  if (!codec) return fail("No decoder for the track", 0);
  d.decoder.reset(avcodec_alloc_context3(codec));
  if (!d.decoder) return fail("Out of memory", AVERROR(ENOMEM));
  if ((rc = avcodec_parameters_to_context(d.decoder.get(), d.stream->codecpar)) < 0) {
    return fail("Cannot decode the track", rc);
  }
  // The decoder reports timestamps in the stream's time base, which secondsOf assumes.
  d.decoder->pkt_timebase = d.stream->time_base;
  // Half the cores: frames are decoded beside an encoder or a renderer, and each more frame
  // thread holds more full-size frames.
  d.decoder->thread_count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
  // For a poster the decoder runs on one thread and skips non-key frames, and firstKeyFrame makes
  // next drain it after the first key packet.
  if (reading == Reading::FirstKeyFrame) {
    d.decoder->thread_count = 1;
    d.decoder->skip_frame = AVDISCARD_NONKEY;
    d.firstKeyFrame = true;
  }
  if ((rc = avcodec_open2(d.decoder.get(), codec, nullptr)) < 0) {
    return fail("Cannot decode the track", rc);
  }
  d.packet.reset(av_packet_alloc());
  // With no start time the offset stays 0.
  if (raw->start_time != AV_NOPTS_VALUE) {
    d.startOffset = static_cast<double>(raw->start_time) / AV_TIME_BASE;
  }
  return made;
}

void StreamDecoder::seek(double seconds) {
  Impl& d = *impl_;
  // Nothing to do when asked for the start before any frame has been read: a fresh decoder is
  // already there.
  if (seconds <= 0 && d.lastPts == AV_NOPTS_VALUE) return;
  // Seconds become a timestamp in the stream's time base: 2.5 s with no start offset at 1/90000
  // gives 225000. The backward flag lands on a key frame at or before it, so frames earlier than
  // asked for come out first and callers drop or hold them.
  const std::int64_t target = static_cast<std::int64_t>(
      std::floor((std::max(0.0, seconds) + d.startOffset) / av_q2d(d.stream->time_base)));
  av_seek_frame(d.format.get(), d.index, target, AVSEEK_FLAG_BACKWARD);
  // Flushing discards frames the decoder still holds from before the seek, and the flags are
  // cleared so reading starts again.
  avcodec_flush_buffers(d.decoder.get());
  d.draining = d.ended = false;
  d.lastPts = AV_NOPTS_VALUE;
}

// Asks the decoder for a frame first and reads a packet only when it wants more input. Returns
// null with error_ left as it was at the end of the stream, or with error_ set on a failure;
// callers tell the two apart through error(). After the end it keeps returning null until seek.
FramePtr StreamDecoder::next() {
  Impl& d = *impl_;
  FramePtr frame(av_frame_alloc());
  if (!frame) {
    error_ = mediaError(kAVErrorUnknown, "Out of memory", AVERROR(ENOMEM));
    return nullptr;
  }
  while (!d.ended) {
    int rc = avcodec_receive_frame(d.decoder.get(), frame.get());
    if (rc == 0) {
      std::int64_t pts = frame->best_effort_timestamp;
      // A frame without a timestamp gets 0 if it is the first, otherwise the previous one plus one
      // unit, so times keep rising: after 3000 comes 3001.
      if (pts == AV_NOPTS_VALUE) pts = d.lastPts == AV_NOPTS_VALUE ? 0 : d.lastPts + 1;
      d.lastPts = pts;
      frame->pts = pts;
      return frame;
    }
    if (rc == AVERROR_EOF) {
      d.ended = true;
      break;
    }
    // A damaged frame is skipped, as players do.
    if (rc == AVERROR_INVALIDDATA) continue;
    if (rc != AVERROR(EAGAIN)) {
      error_ = mediaError(kAVErrorUnknown, "Cannot decode", rc);
      return nullptr;
    }
    // More input wanted after the drain was started means nothing more will come.
    if (d.draining) {
      d.ended = true;
      break;
    }
    rc = av_read_frame(d.format.get(), d.packet.get());
    if (rc < 0) {
      // The end, or a file cut short: what was read is what there is.
      if (rc != AVERROR_EOF && rc != AVERROR_INVALIDDATA && rc != AVERROR(EIO)) {
        error_ = mediaError(kAVErrorUnknown, "Cannot read the media", rc);
        return nullptr;
      }
      d.draining = true;
      // A null packet puts the decoder into draining; further receives give its remaining frames
      // and then EOF.
      avcodec_send_packet(d.decoder.get(), nullptr);
      continue;
    }
    // Packets of other streams are released unread.
    if (d.packet->stream_index == d.index) {
      g_packetsDecoded.fetch_add(1, std::memory_order_relaxed);
      rc = avcodec_send_packet(d.decoder.get(), d.packet.get());
      // A packet the decoder rejects as invalid data is dropped and reading goes on.
      if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR(EAGAIN)) {
        av_packet_unref(d.packet.get());
        error_ = mediaError(kAVErrorUnknown, "Cannot decode", rc);
        return nullptr;
      }
      // A decoder that reorders frames (B-frames) keeps a key frame until later frames come
      // out, and with the others skipped those are the next key frames: drained now, the key
      // frame comes out alone.
      if (d.firstKeyFrame && rc >= 0 && (d.packet->flags & AV_PKT_FLAG_KEY)) {
        d.draining = true;
        avcodec_send_packet(d.decoder.get(), nullptr);
      }
    }
    // The decoder keeps its own reference to what it was sent, so the packet is released for the
    // next read.
    av_packet_unref(d.packet.get());
  }
  return nullptr;
}

double StreamDecoder::secondsOf(const AVFrame& frame) const {
  // Timestamp times time base, less the start offset: pts 135000 at 1/90000 with a 0.5 s offset
  // gives 1.0. It relies on next having set pts.
  return static_cast<double>(frame.pts) * av_q2d(impl_->stream->time_base) - impl_->startOffset;
}

// One over the average frame rate, falling back to the real base rate, and 0 when neither is
// known: 30000/1001 gives about 0.0334 s.
double StreamDecoder::nominalFrameDuration() const {
  AVRational rate = impl_->stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = impl_->stream->r_frame_rate;
  return rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
}

// Looks up the demuxer's index for the key frame at or before `seconds`, with the same mapping as
// seek. No entry, as before the first indexed frame or with no index, gives nullopt. The result is
// in the same seconds as secondsOf.
std::optional<double> StreamDecoder::keyFrameAtOrBefore(double seconds) const {
  const Impl& d = *impl_;
  const std::int64_t target = static_cast<std::int64_t>(
      std::floor((std::max(0.0, seconds) + d.startOffset) / av_q2d(d.stream->time_base)));
  const int entry = av_index_search_timestamp(d.stream, target, AVSEEK_FLAG_BACKWARD);
  if (entry < 0) return std::nullopt;
  const AVIndexEntry* key = avformat_index_get_entry(d.stream, entry);
  if (!key) return std::nullopt;
  return static_cast<double>(key->timestamp) * av_q2d(d.stream->time_base) - d.startOffset;
}

// ---------------------------------------------------------------------------------------------

VideoTrackFrames::VideoTrackFrames(std::vector<TrackSegment> segments,
                                   StreamDecoder::Reading reading)
    : segments_(std::move(segments)), reading_(reading) {}
VideoTrackFrames::~VideoTrackFrames() = default;

namespace {

// Maps source time to track time linearly. With source 10 to 14 s shown at target 0 to 2 s the
// ratio is 0.5, so source 12 s maps to track 1 s.
double mapToTarget(const TrackSegment& segment, double sourceSeconds) {
  const double ratio = segment.target.duration.seconds() / segment.source.duration.seconds();
  return segment.target.start.seconds() + (sourceSeconds - segment.source.start.seconds()) * ratio;
}

// The inverse of mapToTarget: with the same piece, track 1 s maps to source 12 s.
double mapToSource(const TrackSegment& segment, double targetSeconds) {
  const double ratio = segment.source.duration.seconds() / segment.target.duration.seconds();
  return segment.source.start.seconds() + (targetSeconds - segment.target.start.seconds()) * ratio;
}

// The piece showing at `seconds` of track time, or the count when none does.
std::size_t segmentAt(const std::vector<TrackSegment>& segments, double seconds) {
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const TrackSegment& s = segments[i];
    if (s.isEmpty() || s.source.duration.seconds() <= 0) continue;
    if (seconds < s.target.end().seconds() - kEpsilon) return i;
  }
  return segments.size();
}

}  // namespace

// Keeps the open decoder when `seconds` falls in the current piece at or after its start, and
// seeks that decoder instead of reopening the file. Otherwise the decoder is dropped and next
// starts again from the first piece, skipping those that end before from_. Held and pending frames
// belong to the old position and are cleared either way.
void VideoTrackFrames::seek(double seconds) {
  const bool samePiece = decoder_ && index_ < segments_.size() &&
                         segmentAt(segments_, seconds) == index_ &&
                         seconds >= segments_[index_].target.start.seconds() - kEpsilon;
  from_ = seconds;
  held_.reset();
  pending_.reset();
  if (samePiece) {
    const TrackSegment& segment = segments_[index_];
    decoder_->seek(std::max(segment.source.start.seconds(), mapToSource(segment, from_)));
    return;
  }
  index_ = 0;
  decoder_.reset();
}

// True when seeking to `seconds` would jump past frames not yet decoded: at decodedUpTo 1 s, a key
// frame at 4 s for a target of 5 s gives true. A key frame at 0.5 s gives false, as a seek would
// land behind what was decoded. A different piece, no decoder or no index entry also give true.
bool VideoTrackFrames::seekSkipsAhead(double decodedUpTo, double seconds) const {
  if (!decoder_ || index_ >= segments_.size() || segmentAt(segments_, seconds) != index_) {
    return true;
  }
  const TrackSegment& segment = segments_[index_];
  auto key = decoder_->keyFrameAtOrBefore(mapToSource(segment, seconds));
  if (!key) return true;
  return *key > mapToSource(segment, decodedUpTo) + kEpsilon;
}

// Opens the decoder for the piece at index_ and seeks it to the later of the piece's source start
// and from_ mapped into source time. On failure decoder_ is left empty and error_ set.
bool VideoTrackFrames::openSegment() {
  const TrackSegment& segment = segments_[index_];
  auto opened = StreamDecoder::open(segment.sourcePath, segment.sourceStreamIndex, reading_);
  if (!opened) {
    decoder_.reset();
    error_ = opened.error();
    return false;
  }
  decoder_ = std::move(opened).value();
  decoder_->seek(std::max(segment.source.start.seconds(), mapToSource(segment, from_)));
  held_.reset();
  return true;
}

// Returns a frame parked by the previous call before decoding more. Frames before the piece's
// first source time are held, and the latest one stands at the piece's start. Example: source 10
// to 14 s at target 0 to 4 s with from_ 1 gives first 11. A frame at 10.5 s is held; a frame at
// 11.0 s comes out alone at track 1.0 and the held one is dropped; a frame at 11.2 s instead sends
// the held one at 1.0 and parks the new one at 1.2.
std::optional<VideoTrackFrames::Frame> VideoTrackFrames::next() {
  if (pending_) {
    std::optional<Frame> out = std::move(pending_);
    pending_.reset();
    return out;
  }
  while (index_ < segments_.size()) {
    const TrackSegment& segment = segments_[index_];
    // Pieces that are empty, have no source length or end at or before from_ are passed over.
    if (segment.isEmpty() || segment.source.duration.seconds() <= 0 ||
        segment.target.end().seconds() <= from_ + kEpsilon) {
      ++index_;
      continue;
    }
    if (!decoder_ && !openSegment()) return std::nullopt;
    const double first = std::max(segment.source.start.seconds(), mapToSource(segment, from_));
    const double end = segment.source.end().seconds();
    FramePtr frame = decoder_->next();
    if (!frame && decoder_->error()) {
      error_ = decoder_->error();
      return std::nullopt;
    }
    // A null frame without error means the decoder ended; taking the end as its time closes the
    // piece.
    const double t = frame ? decoder_->secondsOf(*frame) : end;
    if (frame && t < first - kEpsilon) {
      // Before the piece: the latest one is what shows at its start.
      held_ = std::move(frame);
      continue;
    }
    // A frame at or past the source end is not shown.
    const bool inside = frame && t < end - kEpsilon;
    std::optional<Frame> out;
    if (held_ && (!inside || t > first + kEpsilon)) {
      // The held frame shows from the start; the new one comes next.
      out = Frame{std::move(held_), mapToTarget(segment, first)};
      if (inside) pending_ = Frame{std::move(frame), mapToTarget(segment, t)};
    } else if (inside) {
      out = Frame{std::move(frame), mapToTarget(segment, t)};
    }
    // The held frame is given up after each decision, whether or not it was used.
    held_.reset();
    // The frame past the end is discarded; the next pass opens the following piece with its own
    // decoder.
    if (!inside) {
      ++index_;
      decoder_.reset();
    }
    if (out) return out;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------

// One piece of sound on its way from the decoder through trimming, resampling and tempo.
struct AudioTrackSamples::Piece {
  // Index of the segment this piece plays.
  std::size_t index = 0;
  int rate = kMixRate, channels = kMixChannels;
  std::unique_ptr<StreamDecoder> decoder;
  Graph graph;
  // The graph is built from the first decoded frame, since its source arguments need that frame's
  // rate, format and layout.
  bool graphBuilt = false;
  // Set once the source has been told there is no more input.
  bool sourceEnded = false;
  // Set when the sink returns EOF: the piece has no more samples.
  bool sinkEnded = false;
  double trimStart = 0, trimEnd = 0, tempo = 1;
  std::vector<float> buffered;  // interleaved stereo
  // Count of floats in `buffered` already copied out; read erases that front part from time to
  // time.
  std::size_t consumed = 0;
  FramePtr filtered{av_frame_alloc()};

  ns::Result<void> buildGraph(const AVFrame& first) {
    AVStream* stream = decoder->impl().stream;
    const AVRational tb = stream->time_base;
    // The trim times are in seconds of stream time, measured against the pts that produce
    // rewrites, and asetpts then restarts the timestamps at zero.
    std::string args = "time_base=" + std::to_string(tb.num) + "/" + std::to_string(tb.den) +
                       ":sample_rate=" + std::to_string(first.sample_rate) +
                       ":sample_fmt=" + std::to_string(first.format) +
                       ":channel_layout=" + layoutText(first.ch_layout);
    char trim[160];
    std::snprintf(trim, sizeof trim, "atrim=start=%.9f:end=%.9f,asetpts=PTS-STARTPTS,", trimStart,
                  trimEnd);
    std::string chain = trim;
    chain += "aresample=" + std::to_string(rate) +
             ",aformat=sample_fmts=flt:channel_layouts=" + (channels == 1 ? "mono" : "stereo");
    // The tempo filter keeps the pitch; one stage takes 0.5 to 2.
    double left = tempo;
    // Splits the tempo into stages within range: 3 gives 2 then 1.5; 0.25 gives 0.5 then 0.5; 1
    // adds none.
    while (std::abs(left - 1) > 1e-9) {
      double stage = std::clamp(left, 0.5, 2.0);
      char text[64];
      std::snprintf(text, sizeof text, ",atempo=%.9f", stage);
      chain += text;
      left /= stage;
    }
    int rc = graph.build("abuffer", args, "abuffersink", chain);
    if (rc < 0) return mediaError(kAVErrorUnknown, "Cannot convert the sound", rc);
    graphBuilt = true;
    return {};
  }

  // Moves filtered samples into the buffer.
  ns::Result<void> drainSink() {
    for (;;) {
      int rc = av_buffersink_get_frame(graph.sink, filtered.get());
      if (rc == AVERROR(EAGAIN)) return {};
      if (rc == AVERROR_EOF) {
        sinkEnded = true;
        return {};
      }
      if (rc < 0) return mediaError(kAVErrorUnknown, "Cannot convert the sound", rc);
      const auto* data = reinterpret_cast<const float*>(filtered->data[0]);
      buffered.insert(buffered.end(), data, data + filtered->nb_samples * channels);
      av_frame_unref(filtered.get());
    }
  }

  // Makes more samples available; false at the end.
  ns::Result<bool> produce() {
    while (!sinkEnded && buffered.size() - consumed == 0) {
      if (sourceEnded) {
        if (!graphBuilt) return false;
        OMVI_TRY(drainSink());
        continue;
      }
      FramePtr frame = decoder->next();
      if (!frame) {
        if (decoder->error()) return *decoder->error();
        sourceEnded = true;
        if (graphBuilt && av_buffersrc_add_frame_flags(graph.source, nullptr, 0) < 0) {
          return mediaError(kAVErrorUnknown, "Cannot convert the sound");
        }
        continue;
      }
      const double t = decoder->secondsOf(*frame);
      // A frame starting at or past the trim end ends the input; the trim filter cuts a frame that
      // only crosses the end.
      if (t >= trimEnd) {
        sourceEnded = true;
        if (graphBuilt && av_buffersrc_add_frame_flags(graph.source, nullptr, 0) < 0) {
          return mediaError(kAVErrorUnknown, "Cannot convert the sound");
        }
        continue;
      }
      if (!graphBuilt) OMVI_TRY(buildGraph(*frame));
      // Stream time from the file's start, as the trim expects.
      frame->pts =
          static_cast<std::int64_t>(std::llround(t / av_q2d(decoder->impl().stream->time_base)));
      // With the keep-ref flag the graph takes its own reference, and `frame` is freed at the end
      // of the pass.
      int rc = av_buffersrc_add_frame_flags(graph.source, frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
      if (rc < 0) return mediaError(kAVErrorUnknown, "Cannot convert the sound", rc);
      OMVI_TRY(drainSink());
    }
    // False only when the sink has ended with nothing left to copy.
    return buffered.size() > consumed;
  }
};

AudioTrackSamples::AudioTrackSamples(std::vector<TrackSegment> segments, int rate, int channels)
    : segments_(std::move(segments)), rate_(rate), channels_(std::clamp(channels, 1, 2)) {
  for (const auto& segment : segments_) {
    length_ = std::max<std::int64_t>(length_, std::llround(segment.target.end().seconds() * rate_));
  }
}

AudioTrackSamples::~AudioTrackSamples() = default;

void AudioTrackSamples::seek(double seconds) {
  // Position is in sample frames, limited to 0 to length_; dropping the piece makes the next read
  // open one at the new position.
  position_ = std::clamp<std::int64_t>(std::llround(seconds * rate_), 0, length_);
  piece_.reset();
}

// Finds the first non-empty piece whose rounded sample span covers position_ and opens its
// decoder. Tempo is source length over track length, so 4 s of source in 2 s of track plays at 2.
// The trim start maps position_ into source time, so a read from the middle of a piece starts
// there. Returns false with error_ set when the open fails, and false with error_ unset when no
// piece covers the position.
bool AudioTrackSamples::openPiece() {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const TrackSegment& segment = segments_[i];
    const std::int64_t a = std::llround(segment.target.start.seconds() * rate_);
    const std::int64_t b = std::llround(segment.target.end().seconds() * rate_);
    if (position_ < a || position_ >= b || segment.isEmpty()) continue;
    auto piece = std::make_unique<Piece>();
    piece->index = i;
    piece->rate = rate_;
    piece->channels = channels_;
    auto opened = StreamDecoder::open(segment.sourcePath, segment.sourceStreamIndex);
    if (!opened) {
      error_ = opened.error();
      return false;
    }
    piece->decoder = std::move(opened).value();
    const double sourceLength = segment.source.duration.seconds();
    const double targetLength = segment.target.duration.seconds();
    piece->tempo = targetLength > 0 && sourceLength > 0 ? sourceLength / targetLength : 1;
    piece->trimStart = mapToSource(segment, static_cast<double>(position_) / rate_);
    piece->trimEnd = segment.source.end().seconds();
    piece->decoder->seek(piece->trimStart);
    piece_ = std::move(piece);
    return true;
  }
  return false;
}

// Writes up to `frames` interleaved frames, `frames` times channels_ floats, and returns how many
// it wrote. It writes fewer only when the position reaches length_ or an error stops it.
std::size_t AudioTrackSamples::read(float* out, std::size_t frames) {
  std::size_t filled = 0;
  while (filled < frames && position_ < length_ && !error_) {
    // The piece under the position and where it ends; silence where there is none.
    std::int64_t pieceEnd = length_;
    const TrackSegment* under = nullptr;
    std::size_t underIndex = 0;
    // pieceEnd becomes the end of the piece under the position, or the start of the nearest later
    // piece: with pieces at 0 to 1 s and 2 to 3 s at 48000 Hz and the position at 60000, none is
    // under it and 36000 frames of silence follow.
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      const std::int64_t a = std::llround(segments_[i].target.start.seconds() * rate_);
      const std::int64_t b = std::llround(segments_[i].target.end().seconds() * rate_);
      if (position_ >= a && position_ < b) {
        under = &segments_[i];
        underIndex = i;
        pieceEnd = b;
        break;
      }
      if (a > position_) pieceEnd = std::min(pieceEnd, a);
    }
    std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(frames - filled), pieceEnd - position_));
    std::size_t got = 0;
    if (under && !under->isEmpty()) {
      if ((!piece_ || piece_->index != underIndex) && !openPiece()) {
        // When opening fails with an error, reading stops.
        if (error_) break;
      }
      if (piece_ && piece_->index == underIndex) {
        std::optional<ns::Error> error;
        while (got < want) {
          auto more = piece_->produce();
          if (!more) {
            error = more.error();
            break;
          }
          if (!*more) break;
          std::size_t available = (piece_->buffered.size() - piece_->consumed) / channels_;
          std::size_t take = std::min(available, want - got);
          std::memcpy(out + (filled + got) * channels_, piece_->buffered.data() + piece_->consumed,
                      take * channels_ * sizeof(float));
          piece_->consumed += take * channels_;
          got += take;
          // Once more than 65536 floats have been consumed the used front is erased, so the buffer
          // does not grow for the whole piece.
          if (piece_->consumed > (1 << 16)) {
            piece_->buffered.erase(piece_->buffered.begin(),
                                   piece_->buffered.begin() + static_cast<long>(piece_->consumed));
            piece_->consumed = 0;
          }
        }
        if (error) {
          error_ = error;
          break;
        }
        if (got < want) {
          // The source ran out before the piece's end: silence to the end of the piece.
          std::fill(out + (filled + got) * channels_, out + (filled + want) * channels_, 0.f);
          got = want;
        }
      }
    }
    // Gaps, empty pieces and unopened pieces are filled with silence.
    if (got < want) {
      std::fill(out + (filled + got) * channels_, out + (filled + want) * channels_, 0.f);
      got = want;
    }
    filled += got;
    position_ += static_cast<std::int64_t>(got);
    // The piece is dropped at its end so the next piece opens its own.
    if (piece_ && position_ >= pieceEnd) piece_.reset();
  }
  return filled;
}

// ---------------------------------------------------------------------------------------------

Picture pictureOf(PixelBuffer& buffer) {
  Picture p;
  for (int i = 0; i < buffer.planeCount() && i < 4; ++i) {
    p.data[i] = buffer.baseAddressOfPlane(i);
    p.linesize[i] = static_cast<int>(buffer.bytesPerRowOfPlane(i));
  }
  p.width = buffer.width();
  p.height = buffer.height();
  p.format = isBiPlanar(buffer.pixelFormatType()) ? AV_PIX_FMT_NV12 : AV_PIX_FMT_BGRA;
  p.fullRange = buffer.pixelFormatType() != PixelFormat::YCbCr420BiPlanarVideoRange;
  return p;
}

// Copies the frame's plane pointers and strides, not the pixels.
Picture pictureOf(const AVFrame& frame) {
  Picture p;
  for (int i = 0; i < 4; ++i) {
    p.data[i] = frame.data[i];
    p.linesize[i] = frame.linesize[i];
  }
  p.width = frame.width;
  p.height = frame.height;
  p.format = frame.format;
  p.colorspace = frame.colorspace;
  // The deprecated full-range formats say their range by name.
  const auto format = static_cast<AVPixelFormat>(frame.format);
  p.fullRange = frame.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
                format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
  return p;
}

namespace {

struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// A release callback that frees nothing, so the buffer reference made over memory owned by others
// never frees it.
void keepBytes(void*, std::uint8_t*) {}

// A frame over `p`'s planes without copying them: the threaded scaler takes references.
FramePtr frameOver(const Picture& p) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  for (int i = 0; i < 4; ++i) {
    frame->data[i] = p.data[i];
    frame->linesize[i] = p.linesize[i];
  }
  frame->width = p.width;
  frame->height = p.height;
  frame->format = p.format;
  // A one-byte read-only buffer over plane 0 is enough to make the frame reference-counted.
  frame->buf[0] = av_buffer_create(p.data[0], 1, keepBytes, nullptr, AV_BUFFER_FLAG_READONLY);
  if (!frame->buf[0]) return nullptr;
  return frame;
}

}  // namespace

struct Scaler::Impl {
  int flags = SWS_BICUBIC;
  bool threaded = true;
  std::unique_ptr<SwsContext, SwsFree> context;
  Picture in, out;  // the geometry the context was made for
};

Scaler::Scaler(int swsFlags, bool threaded) : impl_(std::make_unique<Impl>()) {
  impl_->flags = swsFlags;
  impl_->threaded = threaded;
}
Scaler::~Scaler() = default;

// The context is kept while both sides keep their size, format, matrix and range, and rebuilt when
// either changes. Returns false when allocating or setting up the context fails or scaling fails.
bool Scaler::scale(const Picture& in, const Picture& out) {
  Impl& c = *impl_;
  auto same = [](const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.format == b.format &&
           a.colorspace == b.colorspace && a.fullRange == b.fullRange;
  };
  if (!c.context || !same(c.in, in) || !same(c.out, out)) {
    c.context.reset(sws_alloc_context());
    if (!c.context) return false;
    SwsContext* s = c.context.get();
    av_opt_set_int(s, "srcw", in.width, 0);
    av_opt_set_int(s, "srch", in.height, 0);
    av_opt_set_int(s, "src_format", in.format, 0);
    av_opt_set_int(s, "dstw", out.width, 0);
    av_opt_set_int(s, "dsth", out.height, 0);
    av_opt_set_int(s, "dst_format", out.format, 0);
    av_opt_set_int(s, "sws_flags", c.flags, 0);
    auto isRgb = [](const Picture& p) {
      const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(p.format));
      return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
    };
    // Every core for a resize or a colour conversion: a 1080p one on one thread holds up the
    // whole export. A same-size YCbCr repack is a few copies that cost less than waking the
    // slice threads for every frame.
    const bool repack =
        in.width == out.width && in.height == out.height && !isRgb(in) && !isRgb(out);
    // A thread count of 0 lets the scaler pick one per core.
    av_opt_set_int(s, "threads", repack || !c.threaded ? 1 : 0, 0);
    // Known before the set-up, the ranges keep it off the same-size copies that cannot change
    // the range: video-range frames asked for in full range come out expanded.
    av_opt_set_int(s, "src_range", in.fullRange ? 1 : 0, 0);
    av_opt_set_int(s, "dst_range", out.fullRange ? 1 : 0, 0);
    if (sws_init_context(s, nullptr, nullptr) < 0) {
      c.context.reset();
      return false;
    }
    // YCbCr to YCbCr keeps the source's matrix; RGB has none of its own.
    const int inMatrix = isRgb(in) ? SWS_CS_DEFAULT : in.colorspace;
    // YCbCr in with its matrix to NV12 out keeps that matrix; RGB in to YCbCr out uses the
    // output's; any RGB output uses the default.
    const int outMatrix = isRgb(out) ? SWS_CS_DEFAULT : isRgb(in) ? out.colorspace : inMatrix;
    // Brightness 0 and contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point,
    // leave the picture unchanged apart from the matrices and ranges.
    sws_setColorspaceDetails(s, sws_getCoefficients(inMatrix), in.fullRange,
                             sws_getCoefficients(outMatrix), out.fullRange, 0, 1 << 16, 1 << 16);
    c.in = in;
    c.out = out;
  }
  // The frames only wrap the caller's planes for this call, and the scaler writes straight into
  // the output's planes.
  FramePtr source = frameOver(in), target = frameOver(out);
  if (!source || !target) return false;
  return sws_scale_frame(c.context.get(), target.get(), source.get()) >= 0;
}

// ---------------------------------------------------------------------------------------------

struct FrameConverter::Impl {
  // Quarter turns from 0 to 3, and the output size the pool's buffers have.
  int turns = 0, width = 0, height = 0;
  PixelFormat format = PixelFormat::BGRA32;
  PixelBufferPool pool;
  // Upright frames go straight through the scaler; turned ones through a filter graph.
  Scaler scaler;
  Graph graph;
  // Geometry the filter graph was built for; -1 forces the first build.
  int inWidth = 0, inHeight = 0, inFormat = -1;
  // Reused for each frame taken from the sink and released after copying.
  FramePtr out{av_frame_alloc()};

  Impl(int turns, int width, int height, PixelFormat format, bool threaded)
      : turns(turns),
        width(width),
        height(height),
        format(format),
        pool(width, height, format),
        scaler(SWS_BICUBIC, threaded) {}
};

FrameConverter::FrameConverter(int quarterTurns, int width, int height, PixelFormat format,
                               bool threaded)
    : impl_(std::make_unique<Impl>(((quarterTurns % 4) + 4) % 4, width, height, format, threaded)) {
}

FrameConverter::~FrameConverter() = default;

// An upright frame is scaled straight into a pool buffer. A turned frame goes through a graph that
// turns, scales and converts it, and is then copied into a buffer. For one turn, 1920x1080 in and
// 1080x1920 out, the chain is transpose=clock, scale=1080:1920, format=nv12.
ns::Result<PixelBufferRef> FrameConverter::convert(const AVFrame& frame) {
  Impl& c = *impl_;
  auto fail = [](int rc) { return mediaError(kAVErrorUnknown, "Cannot convert the frame", rc); };
  if (c.turns == 0) {
    PixelBufferRef buffer = c.pool.createPixelBuffer();
    if (!buffer) return fail(AVERROR(EINVAL));
    if (!c.scaler.scale(pictureOf(frame), pictureOf(*buffer))) return fail(AVERROR(EINVAL));
    return buffer;
  }
  if (!c.graph.graph || frame.width != c.inWidth || frame.height != c.inHeight ||
      frame.format != c.inFormat) {
    c.inWidth = frame.width;
    c.inHeight = frame.height;
    c.inFormat = frame.format;
    // An unknown sample aspect ratio is passed to the graph as 1/1.
    const AVRational aspect =
        frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio : AVRational{1, 1};
    std::string args = "video_size=" + std::to_string(frame.width) + "x" +
                       std::to_string(frame.height) + ":pix_fmt=" + std::to_string(frame.format) +
                       ":time_base=1/1000000:pixel_aspect=" + std::to_string(aspect.num) + "/" +
                       std::to_string(aspect.den);
    std::string chain;
    if (c.turns == 1) chain += "transpose=clock,";
    if (c.turns == 2) chain += "hflip,vflip,";
    if (c.turns == 3) chain += "transpose=cclock,";
    const bool yuv = isBiPlanar(c.format);
    chain += "scale=" + std::to_string(c.width) + ":" + std::to_string(c.height);
    if (c.format == PixelFormat::YCbCr420BiPlanarVideoRange) chain += ":out_range=tv";
    if (c.format == PixelFormat::YCbCr420BiPlanarFullRange) chain += ":out_range=pc";
    chain += yuv ? ",format=nv12" : ",format=bgra";
    int rc = c.graph.build("buffer", args, "buffersink", chain);
    if (rc < 0) {
      c.graph.graph.reset();
      return fail(rc);
    }
  }
  // Adding without the keep-ref flag moves the clone's reference into the graph, so only its empty
  // shell is freed after. Each frame gets pts 0 since it is pushed and pulled at once.
  AVFrame* in = av_frame_clone(&frame);
  if (!in) return fail(AVERROR(ENOMEM));
  in->pts = 0;
  int rc = av_buffersrc_add_frame_flags(c.graph.source, in, 0);
  av_frame_free(&in);
  if (rc < 0) return fail(rc);
  // The converted frame is expected right away; any negative result, EAGAIN too, is reported as a
  // failure.
  rc = av_buffersink_get_frame(c.graph.sink, c.out.get());
  if (rc < 0) return fail(rc);
  // Pool buffers have the configured size only, so an output of any other size gets a buffer of
  // its own.
  PixelBufferRef buffer = c.out->width == c.width && c.out->height == c.height
                              ? c.pool.createPixelBuffer()
                              : PixelBuffer::create(c.out->width, c.out->height, c.format);
  if (!buffer) {
    av_frame_unref(c.out.get());
    return fail(AVERROR(EINVAL));
  }
  // Rows are copied one by one since the strides differ. Bytes per row are 1 per pixel for the
  // NV12 luma plane, 2 per sample for the interleaved chroma plane and 4 for BGRA: a 1080-wide
  // NV12 frame copies 1080 bytes per row on both planes.
  for (int p = 0; p < buffer->planeCount(); ++p) {
    const std::size_t rowBytes =
        static_cast<std::size_t>(buffer->widthOfPlane(p)) * (isBiPlanar(c.format) && p == 0 ? 1
                                                             : isBiPlanar(c.format)         ? 2
                                                                                            : 4);
    for (int y = 0; y < buffer->heightOfPlane(p); ++y) {
      std::memcpy(buffer->baseAddressOfPlane(p) + y * buffer->bytesPerRowOfPlane(p),
                  c.out->data[p] + static_cast<std::ptrdiff_t>(y) * c.out->linesize[p], rowBytes);
    }
  }
  av_frame_unref(c.out.get());
  return buffer;
}

}  // namespace av::pipeline
