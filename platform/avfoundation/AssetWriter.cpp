/*
 * Turns appended video frames and audio samples into an H.264/AAC MP4 or QuickTime file through
 * libavcodec and libavformat. AssetWriter owns the output and its status; each AssetWriterInput
 * owns one Encoder that is created in startWriting, fed by appendFrame or appendSampleBuffer, and
 * flushed in finishWriting before the trailer is written. Calls must come in order: inputs are
 * added while the status is Unknown, then startWriting and optionally startSessionAtSourceTime,
 * then appends, then finishWriting or cancelWriting. The writer's mutex_ guards status, inputs and
 * their pull scheduling; muxMutex_ guards the muxer, which every encoder's packets pass through;
 * each input's own mutex_ guards its encoder. requestMediaDataWhenReadyOnQueue runs each input's
 * block only while that input has not run more than kInterleaveWindow ahead of the others.
 */
#include "platform/avfoundation/AssetWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/AssetTrack.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/avfoundation/MediaSettings.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Json.h"

namespace av {
namespace {

namespace fs = std::filesystem;
using pipeline::mediaError;

// The encoder speed of the app's exports: the device's hardware encoders are fast, and this
// preset keeps software encoding within a small factor of real time on phone-sized video.
constexpr const char* kX264Preset = "veryfast";
// A fixed count, so the encoded bytes do not depend on the machine's core count (see openVideo).
constexpr int kEncoderFrameThreads = 4;
// Video pts count in 1/90000 s: a 30 fps frame lasts 3000 ticks.
constexpr int kVideoTimebase = 90000;
// How far one input may run ahead of another before it waits, in seconds.
constexpr double kInterleaveWindow = 1.0;

// Deleters for the library objects the Encoder holds in unique_ptrs; the free functions take a
// pointer to the pointer where the library asks for it.
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ScaleFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResampleFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The number at `key` in a JSON object, or `fallback` when the object is null, is not an object,
// lacks the key, or holds a non-number there.
double settingNumber(const Json* object, const char* key, double fallback) {
  if (!object || !object->is_object()) return fallback;
  auto it = object->find(key);
  return it != object->end() && it->is_number() ? it->get<double>() : fallback;
}

// The nested object at `key`, or nullptr when any level is missing or is not an object.
const Json* child(const Json* object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it != object->end() && it->is_object() ? &*it : nullptr;
}

// Rounds a side up to even and to at least 2, as 4:2:0 chroma needs: 641 becomes 642, 640 stays
// 640, 0 and 1 become 2.
int writerEvenSide(int side) { return std::max(2, side + (side & 1)); }

}  // namespace

// --- encoders ---------------------------------------------------------------------------------

struct AssetWriterInput::Encoder {
  // Owns the codec context; null until openVideo or openAudio allocates it.
  std::unique_ptr<AVCodecContext, CodecCloser> context;
  // Owned by the muxer's format context, not by this struct.
  AVStream* stream = nullptr;
  // One packet and one frame, reused for every encode call of this input.
  std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
  pipeline::FramePtr frame{av_frame_alloc()};
  // Video.
  int width = 0, height = 0;  // as the settings say; the encoder's are even
  // Set by openVideo from the scaling-mode setting; only convertFrame reads it.
  bool aspectFill = false;    // else stretched
  std::unique_ptr<SwsContext, ScaleFree> scaler;
  // The cache key for `scaler`: convertFrame rebuilds it when the crop size or input format
  // changes.
  int scalerWidth = 0, scalerHeight = 0, scalerFormat = -1;
  // The pts of the last frame given to the encoder; later frames must be strictly greater.
  std::int64_t lastPts = AV_NOPTS_VALUE;
  // Each frame lasts as long as the source's frames are apart (the rate hint only before the
  // second frame), so the last frame keeps its own length; by pts, until its packet is out.
  std::int64_t frameInterval = 0;
  // Keyed by frame pts; encode takes each entry out when the packet with that pts leaves the
  // encoder, so entries live only while their frames are buffered.
  std::map<std::int64_t, std::int64_t> durations;
  // Audio.
  std::unique_ptr<SwrContext, ResampleFree> resampler;
  // The cache key for `resampler`: the sample rate and channel count it was built for.
  int inRate = 0, inChannels = 0;
  // Converted float planar samples waiting to fill whole AAC frames.
  std::unique_ptr<AVAudioFifo, FifoFree> fifo;
  // In the encoder's 1/sample_rate time base, so it equals a sample count; unset until the first
  // audio is written.
  std::int64_t nextSamplePts = AV_NOPTS_VALUE;
};

// Null settings leave settings_ null, and every settingNumber read then falls back to its default.
AssetWriterInput::AssetWriterInput(std::string mediaType, const Json* settings)
    : mediaType_(std::move(mediaType)) {
  // Copied, so later changes to the caller's JSON do not reach this input.
  if (settings) settings_ = std::make_shared<const Json>(*settings);
}

AssetWriterInput::~AssetWriterInput() = default;

// Returns nullptr for any media type other than video or audio, the only two an Encoder can be
// opened for.
std::shared_ptr<AssetWriterInput> AssetWriterInput::assetWriterInputWithMediaType(
    const std::string& mediaType, const Json* outputSettings) {
  if (mediaType != kMediaTypeVideo && mediaType != kMediaTypeAudio) return nullptr;
  return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(mediaType, outputSettings));
}

// --- muxer ------------------------------------------------------------------------------------

struct AssetWriter::Muxer {
  // Owns the format context and, once avio_open succeeds, its I/O context.
  AVFormatContext* format = nullptr;
  ~Muxer() {
    if (!format) return;
    // avio_closep nulls pb, so after finishWriting has closed the file only the context is freed
    // here.
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

AssetWriter::AssetWriter(std::filesystem::path url, std::string container)
    : url_(std::move(url)), container_(std::move(container)) {}

// A writer dropped mid-write leaves no partial file: the muxer is closed and the output removed.
AssetWriter::~AssetWriter() {
  base::MutexLock lock(mutex_);
  if (status_ == AssetWriterStatus::Writing) {
    muxer_.reset();
    std::error_code ec;
    fs::remove(url_, ec);
  }
}

std::shared_ptr<AssetWriter> AssetWriter::assetWriterWithURL(const std::filesystem::path& url,
                                                             const std::string& fileType,
                                                             ns::Error* error) {
  // Only MPEG-4 and QuickTime are mapped to a libavformat muxer name; any other type is refused
  // before anything touches the disk.
  const char* container = fileType == kFileTypeMPEG4            ? "mp4"
                          : fileType == kFileTypeQuickTimeMovie ? "mov"
                                                                : nullptr;
  if (!container) {
    if (error) *error = mediaError(kAVErrorUnknown, "The output file type is not supported");
    return nullptr;
  }
  std::error_code ec;
  if (url.empty()) {
    if (error) *error = mediaError(kAVErrorUnknown, "Output URL not set");
    return nullptr;
  }
  // symlink_status does not follow links, so a link at the path counts as existing even when its
  // target is missing; the writer never writes over an existing file.
  if (fs::exists(fs::symlink_status(url, ec))) {
    if (error) *error = mediaError(kAVErrorFileAlreadyExists, "Cannot Save");
    return nullptr;
  }
  return std::make_shared<AssetWriter>(url, container);
}

bool AssetWriter::shouldOptimizeForNetworkUse() const {
  base::MutexLock lock(mutex_);
  return optimize_;
}

void AssetWriter::setShouldOptimizeForNetworkUse(bool optimize) {
  base::MutexLock lock(mutex_);
  optimize_ = optimize;
}

std::vector<MetadataItem> AssetWriter::metadata() const {
  base::MutexLock lock(mutex_);
  return metadata_;
}

void AssetWriter::setMetadata(std::vector<MetadataItem> metadata) {
  base::MutexLock lock(mutex_);
  metadata_ = std::move(metadata);
}

bool AssetWriter::canAddInput(const std::shared_ptr<AssetWriterInput>& input) const {
  base::MutexLock lock(mutex_);
  // Inputs can be added only before startWriting, and an input already attached to a writer (a
  // live writer_) cannot be added again.
  if (!input || status_ != AssetWriterStatus::Unknown || !input->writer_.expired()) return false;
  if (input->mediaType() == kMediaTypeVideo) {
    // H.264 needs a size.
    const Json* settings = input->settings_.get();
    // A width or height missing or below 1 refuses the video input here rather than at
    // startWriting.
    return settingNumber(settings, kAVVideoWidthKey, 0) >= 1 &&
           settingNumber(settings, kAVVideoHeightKey, 0) >= 1;
  }
  return true;
}

void AssetWriter::addInput(std::shared_ptr<AssetWriterInput> input) {
  // canAddInput takes and releases mutex_ itself, so it runs before the lock here is taken.
  if (!canAddInput(input)) return;
  base::MutexLock lock(mutex_);
  // The input holds the writer only weakly; the writer holds its inputs strongly.
  input->writer_ = weak_from_this();
  inputs_.push_back(std::move(input));
}

std::vector<std::shared_ptr<AssetWriterInput>> AssetWriter::inputs() const {
  base::MutexLock lock(mutex_);
  return inputs_;
}

namespace {

// Opens the H.264 encoder for one video input and adds its stream to `format`; it must run before
// avformat_write_header, since the stream parameters and side data go into the header.
ns::Result<void> openVideo(AVFormatContext* format, AssetWriterInput::Encoder& e,
                           const Json* settings, const cg::AffineTransform& transform) {
  const Json* properties = child(settings, kAVVideoCompressionPropertiesKey);
  if (settings && settings->is_object()) {
    auto mode = settings->find(kAVVideoScalingModeKey);
    // Any scaling mode other than aspect fill stretches the source to the output size.
    e.aspectFill = mode != settings->end() && *mode == kAVVideoScalingModeResizeAspectFill;
  }
  e.width = static_cast<int>(settingNumber(settings, kAVVideoWidthKey, 0));
  e.height = static_cast<int>(settingNumber(settings, kAVVideoHeightKey, 0));
  // Sizes are checked before rounding to even, so 8192 passes and 8193 fails.
  if (e.width > 8192 || e.height > 8192 || e.width < 1 || e.height < 1) {
    return mediaError(kAVErrorUnknown, "The video size is beyond the encoder's limit");
  }
  // Prefers libx264 by name, then any registered H.264 encoder; the x264 options below are set
  // only when libx264 was found.
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) return mediaError(kAVErrorUnknown, "No H.264 encoder");
  e.context.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = e.context.get();
  // The encoder works on even sizes; padToEven fills the extra row or column when the settings ask
  // for an odd size.
  c->width = writerEvenSide(e.width);
  c->height = writerEvenSide(e.height);
  // x264 keeps its pictures as NV12: frames in that layout go in without a conversion.
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // NV12 is chosen only when the codec lists it; otherwise frames are converted to planar YUV
  // 4:2:0.
  for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == AV_PIX_FMT_NV12) c->pix_fmt = AV_PIX_FMT_NV12;
  }
  c->sample_aspect_ratio = AVRational{1, 1};
  c->time_base = AVRational{1, kVideoTimebase};
  // A missing or non-positive rate falls back to 30 fps, which also sets the first frame's
  // duration in appendFrame.
  double fps = settingNumber(properties, kAVVideoExpectedSourceFrameRateKey, 30);
  if (fps <= 0) fps = 30;
  c->framerate = av_d2q(fps, 100000);
  c->bit_rate = static_cast<std::int64_t>(settingNumber(properties, kAVVideoAverageBitRateKey, 0));
  // No positive average bit rate in the compression properties means 2 Mbit/s.
  if (c->bit_rate <= 0) c->bit_rate = 2000000;
  const Json* reorder = properties && properties->contains(kAVVideoAllowFrameReorderingKey)
                            ? &properties->at(kAVVideoAllowFrameReorderingKey)
                            : nullptr;
  // Only an explicit false turns off B-frames; a missing or non-boolean key keeps the encoder's
  // default.
  if (reorder && reorder->is_boolean() && !reorder->get<bool>()) c->max_b_frames = 0;
  // A fixed settingNumber of frame threads, not one per core: x264's output (and how closely a
  // short clip meets its bit rate) depends on the thread count, and a file must come out the same
  // on every machine. Four keep a phone-size export on a few cores busy beside the decoder.
  c->thread_count = kEncoderFrameThreads;
  // MP4 and QuickTime want codec headers in extradata rather than repeated in the stream, which
  // this flag asks for.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (std::string_view(codec->name) == "libx264") {
    av_dict_set(&options, "preset", kX264Preset, 0);
    // libx264 reads B-frames from its own "bf" option as well, so that option is set to 0 along
    // with max_b_frames.
    if (c->max_b_frames == 0) av_dict_set(&options, "bf", "0", 0);
  }
  av_dict_set(&options, "profile", "high", 0);
  // The dictionary is freed whether or not opening succeeds; options the encoder did not use stay
  // in it and are dropped.
  int rc = avcodec_open2(c, codec, &options);
  av_dict_free(&options);
  if (rc < 0) return mediaError(kAVErrorUnknown, "Cannot encode the video", rc);
  e.stream = avformat_new_stream(format, nullptr);
  if (!e.stream) return mediaError(kAVErrorUnknown, "Out of memory", AVERROR(ENOMEM));
  // The stream copies the opened encoder's parameters, including the extradata made because of the
  // global-header flag.
  avcodec_parameters_from_context(e.stream->codecpar, c);
  // The muxer may pick another time base while writing the header; encode rescales each packet to
  // whatever the stream ends up with.
  e.stream->time_base = c->time_base;
  e.stream->avg_frame_rate = c->framerate;
  // An identity transform writes no display matrix, so players show the frames as stored.
  if (transform != cg::AffineTransform::identity()) {
    // The QuickTime display matrix: 16.16 fixed point, u v w in 2.30.
    auto* matrix = static_cast<std::int32_t*>(av_malloc(9 * sizeof(std::int32_t)));
    if (!matrix) return mediaError(kAVErrorUnknown, "Out of memory", AVERROR(ENOMEM));
    // Converts to 16.16: 1.0 becomes 65536 and -1.0 becomes -65536, so a 90° turn (a=0, b=1, c=-1,
    // d=0) gives 0, 65536, -65536, 0.
    auto fixed = [](double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); };
    const std::int32_t values[9] = {fixed(transform.a),  fixed(transform.b),  0,
                                    fixed(transform.c),  fixed(transform.d),  0,
                                    fixed(transform.tx), fixed(transform.ty), 1 << 30};
    std::copy(std::begin(values), std::end(values), matrix);
    // On success the stream owns `matrix`; only on failure is it freed here, and the file is then
    // written without rotation.
    if (av_stream_add_side_data(e.stream, AV_PKT_DATA_DISPLAYMATRIX,
                                reinterpret_cast<std::uint8_t*>(matrix),
                                9 * sizeof(std::int32_t)) < 0) {
      av_free(matrix);
    }
  }
  return {};
}

// Opens the AAC encoder for one audio input, a FIFO for its converted samples, and its stream in
// `format`.
ns::Result<void> openAudio(AVFormatContext* format, AssetWriterInput::Encoder& e,
                           const Json* settings) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return mediaError(kAVErrorUnknown, "No AAC encoder");
  e.context.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = e.context.get();
  // Float planar is what the resampler in appendSampleBuffer produces, so the FIFO and the frames
  // share this layout.
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = static_cast<int>(settingNumber(settings, kAVSampleRateKey, 44100));
  // Settings asking for more than two channels, or fewer than one, are clamped, so the output is
  // mono or stereo.
  const int channels =
      std::clamp(static_cast<int>(settingNumber(settings, kAVNumberOfChannelsKey, 2)), 1, 2);
  av_channel_layout_default(&c->ch_layout, channels);
  // Without a bit-rate setting: 64 kbit/s per channel, 128000 for stereo.
  c->bit_rate =
      static_cast<std::int64_t>(settingNumber(settings, kAVEncoderBitRateKey, 64000.0 * channels));
  // A time base of one sample, so the pts counts samples written (nextSamplePts).
  c->time_base = AVRational{1, c->sample_rate};
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(c, codec, nullptr);
  if (rc < 0) return mediaError(kAVErrorUnknown, "Cannot encode the sound", rc);
  // 4096 samples per channel to begin with; av_audio_fifo_write enlarges it as needed.
  e.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, 4096));
  e.stream = avformat_new_stream(format, nullptr);
  if (!e.stream || !e.fifo) return mediaError(kAVErrorUnknown, "Out of memory", AVERROR(ENOMEM));
  avcodec_parameters_from_context(e.stream->codecpar, c);
  e.stream->time_base = c->time_base;
  return {};
}

}  // namespace

// Succeeds only once, from Unknown; any failure on the way leaves the status Failed, stores the
// error, drops the muxer and removes whatever was made at url_.
bool AssetWriter::startWriting() {
  base::MutexLock lock(mutex_);
  if (status_ != AssetWriterStatus::Unknown) return false;
  pipeline::quietLibraries();
  auto failNow = [&](ns::Error error) REQUIRES(mutex_) {
    status_ = AssetWriterStatus::Failed;
    error_ = std::move(error);
    muxer_.reset();
    std::error_code ec;
    fs::remove(url_, ec);
    return false;
  };
  muxer_ = std::make_unique<Muxer>();
  // The muxer is chosen by the container name from assetWriterWithURL; the path only names the
  // file.
  int rc =
      avformat_alloc_output_context2(&muxer_->format, nullptr, container_.c_str(), url_.c_str());
  if (rc < 0) return failNow(mediaError(kAVErrorUnknown, "Cannot create the output", rc));
  // Streams are created in inputs_ order, so stream indexes follow the order of addInput calls.
  for (const auto& input : inputs_) {
    input->encoder_ = std::make_unique<AssetWriterInput::Encoder>();
    auto opened =
        input->mediaType() == kMediaTypeVideo
            ? openVideo(muxer_->format, *input->encoder_, input->settings_.get(), input->transform_)
            : openAudio(muxer_->format, *input->encoder_, input->settings_.get());
    if (!opened) return failNow(opened.error());
  }
  // Only string items go into the container's metadata, under their common key when they have one.
  for (const auto& item : metadata_) {
    if (item.stringValue) {
      av_dict_set(&muxer_->format->metadata, item.commonKey.value_or(item.key).c_str(),
                  item.stringValue->c_str(), 0);
    }
  }
  if ((rc = avio_open(&muxer_->format->pb, url_.c_str(), AVIO_FLAG_WRITE)) < 0) {
    return failNow(mediaError(kAVErrorUnknown, "Cannot Save", rc));
  }
  AVDictionary* options = nullptr;
  // faststart moves the index to the front of the file once writing ends, so playback can begin
  // before the whole file has downloaded.
  if (optimize_) av_dict_set(&options, "movflags", "+faststart", 0);
  rc = avformat_write_header(muxer_->format, &options);
  av_dict_free(&options);
  if (rc < 0) return failNow(mediaError(kAVErrorUnknown, "Cannot Save", rc));
  status_ = AssetWriterStatus::Writing;
  return true;
}

void AssetWriter::startSessionAtSourceTime(const Time& time) {
  base::MutexLock lock(mutex_);
  // Only the first numeric time counts; later calls and non-numeric times change nothing.
  if (!sessionStart_.isValid() && time.isNumeric()) sessionStart_ = time;
}

// Session start in seconds, 0 when none was set; every pts is measured from this.
double AssetWriter::sessionStart() const {
  base::MutexLock lock(mutex_);
  return sessionStart_.isValid() ? sessionStart_.seconds() : 0;
}

AssetWriterStatus AssetWriter::status() const {
  base::MutexLock lock(mutex_);
  return status_;
}

std::optional<ns::Error> AssetWriter::error() const {
  base::MutexLock lock(mutex_);
  return error_;
}

// Only a writer still Writing can fail; the first error wins and later ones are dropped.
void AssetWriter::fail(ns::Error error) {
  {
    base::MutexLock lock(mutex_);
    if (status_ != AssetWriterStatus::Writing) return;
    status_ = AssetWriterStatus::Failed;
    error_ = std::move(error);
  }
  // mutex_ is released before muxMutex_ is taken, so fail can run while another thread holds
  // muxMutex_ in writePacket.
  base::MutexLock mux(muxMutex_);
  muxer_.reset();
  std::error_code ec;
  fs::remove(url_, ec);
}

// `raw` is an AVPacket; it is void* here so the header needs no libav types. Returns false once
// the muxer is gone, as after fail or cancelWriting.
bool AssetWriter::writePacket(void* raw) {
  auto* packet = static_cast<AVPacket*>(raw);
  int rc;
  {
    base::MutexLock mux(muxMutex_);
    if (!muxer_) return false;
    // av_interleaved_write_frame takes the packet's data and leaves the packet blank for reuse.
    rc = av_interleaved_write_frame(muxer_->format, packet);
  }
  if (rc < 0) {
    // A mux error fails the whole writer, which deletes the partial file.
    fail(mediaError(kAVErrorUnknown, "Cannot Save", rc));
    return false;
  }
  return true;
}

void AssetWriter::cancelWriting() {
  {
    base::MutexLock lock(mutex_);
    // Cancelling works before startWriting or during writing; a writer already Completed, Failed
    // or Cancelled is left as it is.
    if (status_ != AssetWriterStatus::Writing && status_ != AssetWriterStatus::Unknown) return;
    status_ = AssetWriterStatus::Cancelled;
  }
  base::MutexLock mux(muxMutex_);
  muxer_.reset();
  std::error_code ec;
  fs::remove(url_, ec);
}

namespace {

// Encodes `frame` (or flushes, with nullptr) and hands the packets to `write`.
template <typename Write>
ns::Result<void> encode(AssetWriterInput::Encoder& e, AVFrame* frame, Write&& write) {
  // AVERROR_EOF from sending means the encoder was already flushed, which is not an error here;
  // receiving then yields nothing.
  int rc = avcodec_send_frame(e.context.get(), frame);
  if (rc < 0 && rc != AVERROR_EOF) return mediaError(kAVErrorUnknown, "Cannot encode", rc);
  for (;;) {
    rc = avcodec_receive_packet(e.context.get(), e.packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    if (rc < 0) return mediaError(kAVErrorUnknown, "Cannot encode", rc);
    // The duration recorded in appendFrame for this pts; packets with no entry keep the duration
    // the encoder gave them.
    if (auto it = e.durations.find(e.packet->pts); it != e.durations.end()) {
      e.packet->duration = it->second;
      e.durations.erase(it);
    }
    // From the encoder's time base to the stream's, which the muxer may have changed while writing
    // the header.
    av_packet_rescale_ts(e.packet.get(), e.context->time_base, e.stream->time_base);
    e.packet->stream_index = e.stream->index;
    // A packet the writer refused is cleared here so the reused packet holds no reference.
    if (!write(e.packet.get())) {
      av_packet_unref(e.packet.get());
      return mediaError(kAVErrorUnknown, "Cannot Save");
    }
  }
  return {};
}

// Full AAC frames from the FIFO (all that is left when `flush`).
template <typename Write>
ns::Result<void> drainAudio(AssetWriterInput::Encoder& e, bool flush, Write&& write) {
  // AAC takes fixed-size frames, 1024 samples when the encoder reports none; only a flush sends a
  // shorter last frame.
  const int size = e.context->frame_size > 0 ? e.context->frame_size : 1024;
  while (av_audio_fifo_size(e.fifo.get()) >= size ||
         (flush && av_audio_fifo_size(e.fifo.get()) > 0)) {
    // Reads at most one frame's worth; only on flush is the FIFO holding less than `size`, and
    // then `take` is the rest.
    const int take = std::min(size, av_audio_fifo_size(e.fifo.get()));
    AVFrame* f = e.frame.get();
    av_frame_unref(f);
    f->nb_samples = take;
    f->format = e.context->sample_fmt;
    f->sample_rate = e.context->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &e.context->ch_layout);
    if (av_frame_get_buffer(f, 0) < 0) return mediaError(kAVErrorUnknown, "Out of memory");
    av_audio_fifo_read(e.fifo.get(), reinterpret_cast<void**>(f->data), take);
    // Each frame starts where the last one ended: a 1024-sample frame at pts 0 makes the next one
    // 1024.
    f->pts = e.nextSamplePts;
    e.nextSamplePts += take;
    OMVI_TRY(encode(e, f, write));
  }
  return {};
}

}  // namespace

// Sample buffers with an image go through appendFrame whatever this input's type; other buffers
// are treated as audio and are refused unless this is an audio input of a writer that is Writing.
bool AssetWriterInput::appendSampleBuffer(const SampleBufferRef& sample) {
  if (!sample) return false;
  if (sample->imageBuffer())
    return appendFrame(sample->imageBuffer(), sample->presentationTimeStamp());
  auto writer = writer_.lock();
  if (!writer || writer->status() != AssetWriterStatus::Writing || mediaType_ != kMediaTypeAudio) {
    return false;
  }
  // Read before the input's lock is taken; sessionStart takes the writer's mutex_.
  const double start = writer->sessionStart();
  const double at = sample->presentationTimeStamp().seconds();
  std::optional<ns::Error> error;
  {
    base::MutexLock lock(mutex_);
    if (finished_ || !encoder_) return false;
    Encoder& e = *encoder_;
    AVCodecContext* c = e.context.get();
    // The resampler is rebuilt when the incoming rate or channel count changes, so a track can
    // switch formats midway.
    if (!e.resampler || e.inRate != sample->sampleRate() ||
        e.inChannels != sample->channelCount()) {
      e.inRate = sample->sampleRate();
      e.inChannels = sample->channelCount();
      AVChannelLayout inLayout{};
      av_channel_layout_default(&inLayout, e.inChannels);
      SwrContext* raw = nullptr;
      // The input is read as interleaved signed 16-bit with the default layout for its channel
      // count, and converted to the encoder's rate, layout and float planar format.
      swr_alloc_set_opts2(&raw, &c->ch_layout, c->sample_fmt, c->sample_rate, &inLayout,
                          AV_SAMPLE_FMT_S16, e.inRate, 0, nullptr);
      av_channel_layout_uninit(&inLayout);
      e.resampler.reset(raw);
      // A failed build leaves `error` set, and the buffer's samples are not written.
      if (!raw || swr_init(raw) < 0) {
        error = mediaError(kAVErrorUnknown, "Cannot convert the sound");
      }
    }
    if (!error) {
      // Samples before the session's start are not written.
      long skip = 0;
      // The samples that start before the session are skipped: a buffer at 0.5 s with a session
      // starting at 1.0 s at 48000 Hz skips 24000 samples.
      if (at < start) skip = std::lround((start - at) * sample->sampleRate());
      const long count = sample->numSamples() - skip;
      if (count > 0) {
        // Only the first written samples set the audio's start: a buffer at 1.25 s with a session
        // at 1.0 s and a 44100 Hz encoder starts at pts 11025; later samples follow on from the
        // FIFO's count, not from their own times.
        if (e.nextSamplePts == AV_NOPTS_VALUE) {
          e.nextSamplePts = std::max<std::int64_t>(
              0, std::llround((std::max(at, start) - start) * c->sample_rate));
        }
        // An upper bound on the output, counting what the resampler still holds from earlier
        // input; at least one float per plane is allocated.
        const int outCount = swr_get_out_samples(e.resampler.get(), static_cast<int>(count));
        std::vector<std::vector<float>> planes(c->ch_layout.nb_channels,
                                               std::vector<float>(std::max(outCount, 1)));
        std::vector<std::uint8_t*> out;
        for (auto& plane : planes) out.push_back(reinterpret_cast<std::uint8_t*>(plane.data()));
        // The skip is in frames of interleaved samples, so the pointer moves skip × channel count
        // samples.
        const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(
            sample->audioSamples().data() + skip * e.inChannels);
        int converted =
            swr_convert(e.resampler.get(), out.data(), outCount, &in, static_cast<int>(count));
        if (converted < 0) {
          error = mediaError(kAVErrorUnknown, "Cannot convert the sound", converted);
        } else {
          // Only the samples actually converted go into the FIFO; the resampler keeps any
          // remainder for the next call.
          av_audio_fifo_write(e.fifo.get(), reinterpret_cast<void**>(out.data()), converted);
          error = drainAudio(e, false, [&](AVPacket* p) {
                    return writer->writePacket(p);
                  }).errorIfAny();
        }
      }
      // Audio's progress is the end of this buffer, as inputMayAppend compares it with the other
      // inputs.
      if (!error) lastTime_ = at + sample->duration().seconds();
    }
  }
  // fail runs after the input's lock is released.
  if (error) {
    writer->fail(*error);
    return false;
  }
  // This input's progress may let other inputs append again, so each one is rescheduled.
  writer->inputProgressed();
  // Reports false once the writer has stopped, even when this buffer was written.
  return writer->status() == AssetWriterStatus::Writing;
}

namespace {

// The AVBuffer's free callback: drops the reference wrapFrame took, letting the pixel buffer go
// back to its owner.
void releaseHeldFrame(void* opaque, std::uint8_t*) { delete static_cast<PixelBufferRef*>(opaque); }

// `buffer`'s planes as an encoder frame without copying them: the frame holds the buffer until
// the encoder lets go of it.
bool wrapFrame(const PixelBufferRef& buffer, AVFrame* f) {
  av_frame_unref(f);
  // A reference of its own keeps the pixel buffer alive while any encoder frame points at its
  // planes.
  auto* held = new PixelBufferRef(buffer);
  // The AVBuffer covers plane 0 only; data[1] points straight at the buffer's second plane, which
  // the same held reference keeps alive.
  f->buf[0] = av_buffer_create(buffer->baseAddressOfPlane(0),
                               buffer->bytesPerRowOfPlane(0) * buffer->heightOfPlane(0),
                               releaseHeldFrame, held, AV_BUFFER_FLAG_READONLY);
  // If the buffer cannot be made, nothing owns `held`, so it is deleted here.
  if (!f->buf[0]) {
    delete held;
    return false;
  }
  f->format = AV_PIX_FMT_NV12;
  f->width = buffer->width();
  f->height = buffer->height();
  // Two planes: Y, then interleaved CbCr at half height.
  for (int p = 0; p < 2; ++p) {
    f->data[p] = buffer->baseAddressOfPlane(p);
    f->linesize[p] = static_cast<int>(buffer->bytesPerRowOfPlane(p));
  }
  return true;
}

// Odd sizes: the extra row and column of each plane repeat the picture's edge.
void padToEven(AVFrame* f, int width, int height) {
  // Works on the encoder's even-sized frame after scaling: columns from the settings' width up to
  // the frame's width copy the last real column, and rows below the settings' height copy the last
  // real row.
  const bool nv12 = f->format == AV_PIX_FMT_NV12;
  for (int p = 0; p < (nv12 ? 2 : 3); ++p) {
    // Chroma planes are half size; in NV12 a chroma sample is a Cb/Cr byte pair, so two bytes are
    // copied per column.
    const int shift = p ? 1 : 0, sample = nv12 && p ? 2 : 1;
    // For width 641 in a 642-wide frame, luma copies column 640 into 641; chroma has (641+1)>>1 =
    // 321 columns of 321 and needs no copy.
    const int w = (width + shift) >> shift, h = (height + shift) >> shift;
    const int fw = f->width >> shift, fh = f->height >> shift;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = f->data[p] + y * f->linesize[p];
      // Runs only across the real rows; the rows added below are whole copies made after this.
      for (int x = w; x < fw; ++x) std::copy_n(row + (w - 1) * sample, sample, row + x * sample);
    }
    // Each added row copies the last real row across the full plane width, its padded columns
    // included.
    for (int y = h; y < fh; ++y) {
      std::copy_n(f->data[p] + (h - 1) * f->linesize[p], fw * sample,
                  f->data[p] + y * f->linesize[p]);
    }
  }
}

}  // namespace

// Video only, while the writer is Writing; presentation times are measured from the session start
// in 1/90000 s.
bool AssetWriterInput::appendFrame(const PixelBufferRef& buffer, const Time& time) {
  auto writer = writer_.lock();
  if (!writer || writer->status() != AssetWriterStatus::Writing || mediaType_ != kMediaTypeVideo) {
    return false;
  }
  const double start = writer->sessionStart();
  std::optional<ns::Error> error;
  {
    base::MutexLock lock(mutex_);
    if (finished_ || !encoder_) return false;
    Encoder& e = *encoder_;
    AVCodecContext* c = e.context.get();
    // A frame at 1.5 s with a session at 1.0 s gets pts 45000.
    const std::int64_t pts = std::llround((time.seconds() - start) * kVideoTimebase);
    // Returns true so a pulling block keeps going; the frame is not written and lastTime_ does not
    // move.
    if (pts < 0 || (e.lastPts != AV_NOPTS_VALUE && pts <= e.lastPts)) {
      // Before the session or out of order: the device drops such frames too.
      return true;
    }
    AVFrame* f = e.frame.get();
    // Only a video-range NV12 buffer exactly the output size, with an output size that is already
    // even, goes to the encoder as it is; anything else is scaled and converted into the encoder's
    // own frame.
    if (c->pix_fmt == AV_PIX_FMT_NV12 &&
        buffer->pixelFormatType() == PixelFormat::YCbCr420BiPlanarVideoRange &&
        buffer->width() == e.width && buffer->height() == e.height && e.width == c->width &&
        e.height == c->height) {
      // Already the encoder's picture.
      if (!wrapFrame(buffer, f)) error = mediaError(kAVErrorUnknown, "Out of memory");
    } else {
      // Any other buffer is converted into e.frame, leaving `f` filled.
      error = convertFrame(*buffer, e).errorIfAny();
    }
    if (!error) {
      // From the second frame on, a frame lasts as long as the gap from the previous one: frames
      // at 0 and 3003 make the second last 3003 ticks.
      if (e.lastPts != AV_NOPTS_VALUE) e.frameInterval = pts - e.lastPts;
      // The first frame takes its length from the rate hint: 90000 / 30 = 3000 ticks.
      e.durations[pts] =
          e.frameInterval > 0
              ? e.frameInterval
              : std::max<std::int64_t>(1, std::llround(kVideoTimebase / av_q2d(c->framerate)));
      f->pts = pts;
      e.lastPts = pts;
      error = encode(e, f, [&](AVPacket* p) { return writer->writePacket(p); }).errorIfAny();
      // Video's progress is the frame's start time, as inputMayAppend compares it with the other
      // inputs.
      if (!error) lastTime_ = time.seconds();
      // The encoder keeps what it needs: a wrapped frame goes back to its pool at once.
      if (f->buf[0] && f->buf[0]->data == buffer->baseAddressOfPlane(0)) av_frame_unref(f);
    }
  }
  // fail runs after the input's lock is released.
  if (error) {
    writer->fail(*error);
    return false;
  }
  writer->inputProgressed();
  return writer->status() == AssetWriterStatus::Writing;
}

// Scales `buffer` into the Encoder's own frame at the encoder's pixel format, cropping first for
// aspect fill and padding odd sizes; BGRA is assumed for any format that is not bi-planar.
ns::Result<void> AssetWriterInput::convertFrame(const PixelBuffer& buffer, Encoder& e) {
  AVCodecContext* c = e.context.get();
  const AVPixelFormat inFormat =
      isBiPlanar(buffer.pixelFormatType()) ? AV_PIX_FMT_NV12 : AV_PIX_FMT_BGRA;
  // Fill the picture keeping the aspect: crop the source's excess evenly.
  int cropW = buffer.width(), cropH = buffer.height();
  const double want = static_cast<double>(e.width) / e.height;
  // Differences in aspect under 0.01 are not cropped. A 1920×1080 source for a 1080×1080 output is
  // cropped to 1080×1080 from x = 420.
  if (e.aspectFill && std::abs(static_cast<double>(cropW) / cropH - want) > 0.01) {
    if (static_cast<double>(cropW) / cropH > want)
      cropW = std::max(2, static_cast<int>(std::lround(cropH * want)));
    else
      cropH = std::max(2, static_cast<int>(std::lround(cropW / want)));
    // The crop stays even so the chroma planes line up with the luma.
    cropW -= cropW & 1;
    cropH -= cropH & 1;
  }
  // A new scaler only when the crop size or input format changes; the output size and format are
  // fixed per encoder.
  if (!e.scaler || e.scalerWidth != cropW || e.scalerHeight != cropH ||
      e.scalerFormat != inFormat) {
    e.scaler.reset(sws_getContext(cropW, cropH, inFormat, e.width, e.height, c->pix_fmt,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr));
    e.scalerWidth = cropW;
    e.scalerHeight = cropH;
    e.scalerFormat = inFormat;
    if (e.scaler) {
      const int* matrix = sws_getCoefficients(SWS_CS_ITU601);
      // BT.601 on both sides; video-range sources are read as limited range, all others as full
      // range, and the output is always limited range.
      const int inFull =
          buffer.pixelFormatType() == PixelFormat::YCbCr420BiPlanarVideoRange ? 0 : 1;
      sws_setColorspaceDetails(e.scaler.get(), matrix, inFull, matrix, 0, 0, 1 << 16, 1 << 16);
    }
  }
  if (!e.scaler) return mediaError(kAVErrorUnknown, "Cannot convert the frame");
  // A picture of the encoder's own, reused when the encoder has let go of it.
  AVFrame* f = e.frame.get();
  int ready = -1;
  // The frame is reused only when it already has the encoder's size and format;
  // av_frame_make_writable copies it if the encoder still holds a reference.
  if (f->data[0] && f->format == c->pix_fmt && f->width == c->width && f->height == c->height) {
    ready = av_frame_make_writable(f);
  }
  // A missing frame, one of another layout (such as a wrapped pixel buffer) or a failed
  // make-writable means a new buffer.
  if (ready < 0) {
    av_frame_unref(f);
    f->format = c->pix_fmt;
    f->width = c->width;
    f->height = c->height;
    ready = av_frame_get_buffer(f, 0);
  }
  if (ready < 0) return mediaError(kAVErrorUnknown, "Out of memory");
  // The crop is centred and its origin rounded down to even, so a chroma row starts at y0 / 2 and,
  // in NV12's interleaved pairs, the chroma byte offset equals x0.
  const int x0 = (buffer.width() - cropW) / 2 & ~1, y0 = (buffer.height() - cropH) / 2 & ~1;
  const std::uint8_t* src[4] = {nullptr, nullptr, nullptr, nullptr};
  int srcStride[4] = {0, 0, 0, 0};
  if (inFormat == AV_PIX_FMT_NV12) {
    src[0] = buffer.baseAddressOfPlane(0) + y0 * buffer.bytesPerRowOfPlane(0) + x0;
    src[1] = buffer.baseAddressOfPlane(1) + (y0 / 2) * buffer.bytesPerRowOfPlane(1) + x0;
    srcStride[1] = static_cast<int>(buffer.bytesPerRowOfPlane(1));
  } else {
    src[0] = buffer.baseAddressOfPlane(0) + y0 * buffer.bytesPerRowOfPlane(0) + x0 * 4;
  }
  srcStride[0] = static_cast<int>(buffer.bytesPerRowOfPlane(0));
  // The scaler writes the settings' size, which may be one less than the frame's even size on each
  // side; padToEven fills the rest.
  sws_scale(e.scaler.get(), src, srcStride, 0, cropH, f->data, f->linesize);
  padToEven(f, e.width, e.height);
  return {};
}

// Keeps inputs within kInterleaveWindow of each other: an input may not append once its lastTime_
// is more than a second past any other unfinished input. With video at 3.2 s and audio at 2.0 s,
// video waits until audio passes 2.2 s.
bool AssetWriter::inputMayAppend(const AssetWriterInput& input) const {
  // Called with mutex_ held.
  if (status_ != AssetWriterStatus::Writing || input.finished_) return false;
  // Inputs that have not appended yet count as being at the session start.
  const double start = sessionStart_.isValid() ? sessionStart_.seconds() : 0;
  for (const auto& other : inputs_) {
    // Finished inputs no longer hold anyone back.
    if (other.get() == &input || other->finished_) continue;
    const double otherTime = std::max(other->lastTime_, start);
    if (input.lastTime_ > otherTime + kInterleaveWindow) return false;
  }
  return true;
}

// Takes the writer's mutex_, which inputMayAppend needs.
bool AssetWriterInput::isReadyForMoreMediaData() const {
  auto writer = writer_.lock();
  if (!writer) return false;
  base::MutexLock lock(writer->mutex_);
  return writer->inputMayAppend(*this);
}

// Stores the block and queue under the writer's mutex_; a later call replaces both. The block runs
// on `queue` whenever this input is allowed to append.
void AssetWriterInput::requestMediaDataWhenReadyOnQueue(std::shared_ptr<dispatch::Queue> queue,
                                                        std::function<void()> block) {
  auto writer = writer_.lock();
  if (!writer || !queue || !block) return;
  {
    base::MutexLock lock(writer->mutex_);
    queue_ = std::move(queue);
    block_ = std::move(block);
  }
  schedule();
}

// Queues at most one run of the block at a time (scheduled_), and only while the input may append.
void AssetWriterInput::schedule() {
  auto writer = writer_.lock();
  if (!writer) return;
  std::shared_ptr<dispatch::Queue> queue;
  {
    base::MutexLock lock(writer->mutex_);
    if (!block_ || scheduled_ || !writer->inputMayAppend(*this)) return;
    scheduled_ = true;
    queue = queue_;
  }
  // The queued task holds the input weakly, so a pending task does not keep a dropped input alive.
  std::weak_ptr<AssetWriterInput> weak = weak_from_this();
  queue->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    auto writer = self->writer_.lock();
    if (!writer) return;
    std::function<void()> block;
    double before;
    {
      base::MutexLock lock(writer->mutex_);
      // Cleared before checking readiness, so a later schedule call can queue again.
      self->scheduled_ = false;
      if (!writer->inputMayAppend(*self)) return;
      block = self->block_;
      before = self->lastTime_;
    }
    // Runs without any lock held, so the block can call appendFrame, appendSampleBuffer or
    // markAsFinished.
    block();
    bool progressed;
    {
      base::MutexLock lock(writer->mutex_);
      // Progress means the block appended something that moved lastTime_, or finished the input.
      progressed = self->lastTime_ != before || self->finished_;
    }
    // A block that appended nothing while ready waits for the next change.
    if (progressed) self->schedule();
  });
}

// The first call stops the input's pulling and lets the inputs it held back run; later calls do
// nothing.
void AssetWriterInput::markAsFinished() {
  auto writer = writer_.lock();
  if (!writer) return;
  {
    base::MutexLock lock(writer->mutex_);
    if (finished_) return;
    finished_ = true;
    block_ = nullptr;
  }
  writer->inputProgressed();
}

// Walks a copy of the inputs taken under mutex_, so each schedule call can take mutex_ itself.
void AssetWriter::inputProgressed() {
  for (const auto& input : inputs()) input->schedule();
}

// The handler always runs on the global queue, after finishWriting when the writer was Writing,
// and at once when it was not.
void AssetWriter::finishWritingWithCompletionHandler(ns::OnceFunction<void()> handler) {
  {
    base::MutexLock lock(mutex_);
    if (status_ != AssetWriterStatus::Writing) {
      if (handler)
        dispatch::globalQueue()->async(
            [handler = std::move(handler)]() mutable { std::move(handler)(); });
      return;
    }
  }
  auto self = shared_from_this();
  dispatch::globalQueue()->async([self, handler = std::move(handler)]() mutable {
    self->finishWriting();
    if (handler) std::move(handler)();
  });
}

// Returns true only when the file was completed; a second call returns what the first one reached.
bool AssetWriter::finishWriting() {
  {
    base::MutexLock lock(mutex_);
    if (status_ != AssetWriterStatus::Writing) return status_ == AssetWriterStatus::Completed;
    // Marks every input finished first so no append can reach an encoder while it is being
    // flushed.
    for (const auto& input : inputs_) {
      input->finished_ = true;
      input->block_ = nullptr;
    }
  }
  std::optional<ns::Error> error;
  auto write = [&](AVPacket* p) { return writePacket(p); };
  // Audio first drains what is left in its FIFO as a shorter frame, then each encoder is flushed
  // with a null frame; after the first error the remaining inputs are skipped.
  for (const auto& input : inputs()) {
    base::MutexLock lock(input->mutex_);
    if (!input->encoder_ || error) continue;
    auto& e = *input->encoder_;
    if (input->mediaType() == kMediaTypeAudio && e.nextSamplePts != AV_NOPTS_VALUE) {
      error = drainAudio(e, true, write).errorIfAny();
    }
    if (!error) error = encode(e, nullptr, write).errorIfAny();
  }
  // A fail or cancelWriting from another thread while flushing leaves no trailer to write.
  if (!error && status() == AssetWriterStatus::Writing) {
    base::MutexLock mux(muxMutex_);
    int rc = muxer_ ? av_write_trailer(muxer_->format) : AVERROR(EINVAL);
    // avio_closep nulls pb, so the Muxer's destructor does not close it again.
    if (rc >= 0) rc = avio_closep(&muxer_->format->pb);
    if (rc < 0) error = mediaError(kAVErrorUnknown, "Cannot Save", rc);
  }
  if (error) {
    fail(*error);
    return false;
  }
  base::MutexLock lock(mutex_);
  // A cancel or failure since the trailer keeps its status; only a writer still Writing becomes
  // Completed.
  if (status_ == AssetWriterStatus::Writing) status_ = AssetWriterStatus::Completed;
  base::MutexLock mux(muxMutex_);
  muxer_.reset();
  return status_ == AssetWriterStatus::Completed;
}

// --- pixel buffer adaptor ---------------------------------------------------------------------

std::shared_ptr<AssetWriterInputPixelBufferAdaptor>
AssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
    std::shared_ptr<AssetWriterInput> input, const Json* sourcePixelBufferAttributes) {
  // Adaptors exist only for video inputs.
  if (!input || input->mediaType() != kMediaTypeVideo) return nullptr;
  return std::shared_ptr<AssetWriterInputPixelBufferAdaptor>(
      new AssetWriterInputPixelBufferAdaptor(std::move(input), sourcePixelBufferAttributes));
}

AssetWriterInputPixelBufferAdaptor::AssetWriterInputPixelBufferAdaptor(
    std::shared_ptr<AssetWriterInput> input, const Json* attributes)
    : input_(std::move(input)) {
  const Json* settings = input_->settings_.get();
  // The pool's size comes from the attributes, falling back to the input's output size.
  int width = static_cast<int>(settingNumber(attributes, kCVPixelBufferWidthKey,
                                             settingNumber(settings, kAVVideoWidthKey, 0)));
  int height = static_cast<int>(settingNumber(attributes, kCVPixelBufferHeightKey,
                                              settingNumber(settings, kAVVideoHeightKey, 0)));
  PixelFormat format = PixelFormat::BGRA32;
  // BGRA unless the attributes ask for video-range bi-planar, the only layout appendFrame can pass
  // to the encoder without converting.
  if (settingNumber(attributes, kCVPixelBufferPixelFormatTypeKey, 0) ==
      static_cast<double>(PixelFormat::YCbCr420BiPlanarVideoRange)) {
    format = PixelFormat::YCbCr420BiPlanarVideoRange;
  }
  // No size anywhere leaves pool_ null.
  if (width > 0 && height > 0) pool_ = std::make_shared<PixelBufferPool>(width, height, format);
}

// No pool until the writer is Writing, nor after it stops.
std::shared_ptr<PixelBufferPool> AssetWriterInputPixelBufferAdaptor::pixelBufferPool() const {
  auto writer = input_->writer_.lock();
  if (!writer || writer->status() != AssetWriterStatus::Writing) return nullptr;
  return pool_;
}

bool AssetWriterInputPixelBufferAdaptor::appendPixelBuffer(const PixelBufferRef& buffer,
                                                           const Time& presentationTime) {
  if (!buffer) return false;
  // A null buffer is refused here; everything else goes through the input's video path.
  return input_->appendFrame(buffer, presentationTime);
}

}  // namespace av
