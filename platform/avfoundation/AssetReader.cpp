/*
 * Implements a reader that decodes an asset over a time range through outputs of three kinds: one
 * track's frames or PCM, several audio tracks mixed with per-track volumes, and frames drawn by a
 * video composition at a fixed frame duration. The reader's status and error live under its mutex.
 * startReading calls each output's start with the reader's range. copyNextSampleBuffer then calls
 * the output's produce and reports an end or a failure back through outputEnded or outputFailed,
 * so the reader completes only once every output has ended. The composition output draws on one
 * thread and runs the handler and packaging on a second, linked by one-deep Handoff queues that
 * start on the first produce.
 */
#include "platform/avfoundation/AssetReader.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/BiPlanar.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/avfoundation/MediaSettings.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/foundation/Json.h"

namespace av {
namespace {

using pipeline::AudioTrackSamples;
using pipeline::FrameConverter;
using pipeline::VideoTrackFrames;

// Video sample times: fine enough for every usual frame rate.
constexpr std::int32_t kVideoTimescale = 90000;
// PCM frames per audio sample.
constexpr std::size_t kAudioChunk = 2048;

// Matches the settings' pixel format code against the three formats this code produces. A missing
// or non-object settings value, a missing key, a non-unsigned value or any other code falls back
// to the video-range bi-planar format.
PixelFormat requestedPixelFormat(const Json* settings) {
  if (settings && settings->is_object()) {
    auto it = settings->find(kCVPixelBufferPixelFormatTypeKey);
    if (it != settings->end() && it->is_number_unsigned()) {
      auto code = it->get<std::uint32_t>();
      for (auto format : {PixelFormat::BGRA32, PixelFormat::YCbCr420BiPlanarFullRange,
                          PixelFormat::YCbCr420BiPlanarVideoRange}) {
        if (static_cast<std::uint32_t>(format) == code) return format;
      }
    }
  }
  return PixelFormat::YCbCr420BiPlanarVideoRange;
}

// The end of reading: the range's end, or the asset's when the range is open.
double endOf(const Asset& asset, const TimeRange& range) {
  // For example, a 10 s asset read from 8 s for 5 s gives a range end of 13 s, and the minimum
  // stops reading at 10 s.
  const double assetEnd = asset.duration().seconds();
  if (range.duration.positiveInfinity) return assetEnd;
  return std::min(assetEnd, range.end().seconds());
}

// Stereo float PCM to the interleaved 16-bit samples of an audio sample, clipped.
SampleBufferRef pcmSample(const std::vector<float>& mixed, std::size_t frames, std::int64_t at,
                          int rate, int channels) {
  // `mixed` must hold at least frames * channels values. The sum of several tracks can pass ±1, so
  // it is clamped before scaling: 1.0 gives 32767, -1.0 gives -32767, and 0.5 gives lrint(16383.5)
  // = 16384.
  std::vector<std::int16_t> samples(frames * channels);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    float v = std::clamp(mixed[i], -1.0f, 1.0f);
    samples[i] = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
  }
  // The timescale is the sample rate, so `at` counts PCM frames from the asset's start.
  return SampleBuffer::createForAudio(std::move(samples), channels, rate, Time::make(at, rate));
}

}  // namespace

// What an output decodes from: the tracks' frames or sound.
struct AssetReaderOutput::Source {
  // Video.
  std::unique_ptr<VideoTrackFrames> frames;
  // Used only by the track output, with no rotation; the composition output builds its own in draw
  // when the transform changes.
  std::unique_ptr<FrameConverter> converter;
  PixelFormat format = PixelFormat::YCbCr420BiPlanarVideoRange;
  // Audio.
  std::vector<std::unique_ptr<AudioTrackSamples>> sounds;
  // Parallel to `sounds`; a null entry means gain 1 for that track.
  std::vector<const AudioMixInputParameters*> volumes;
  // Kept between calls so each chunk reuses the same storage.
  std::vector<float> mixed, scratch;
  // `position` is the absolute frame of the next chunk and `end` the first frame not to emit.
  std::int64_t position = 0, end = 0;  // PCM frames
  int rate = pipeline::kMixRate, channels = pipeline::kMixChannels;
  // Composition.
  double startSeconds = 0, endSeconds = 0;
  // The composition time of the next frame to draw; it advances by frameDuration per draw.
  Time next;
  Time frameDuration;
  // `upcoming` is a one-frame lookahead: a decoded frame that starts after the time being drawn,
  // held until its time comes.
  std::optional<VideoTrackFrames::Frame> showing, upcoming;
  bool framesEnded = false;
  // Whether `converted` holds the frame showing. Not the frame's address: a freed frame's
  // address comes back for a later one, and that one would repeat the picture before it.
  bool convertedShowing = false;
  PixelBufferRef converted;
  // Frames the handler composes into, then those in the output's format.
  std::shared_ptr<PixelBufferPool> composed;
  // Converts a handler's result when its format differs from the output's; built once, on the
  // first such frame.
  std::unique_ptr<pipeline::Scaler> packer;
  std::unique_ptr<PixelBufferPool> packed;
  int trackID = 0;
  // The transform the current converter was built for; a different transform rebuilds the
  // converter.
  cg::AffineTransform transform;

  // Seeks every track to the range start. `end` is the smaller of the longest length a track
  // reports and the range end in frames. With no tracks, `end` is at most zero, so the first
  // nextSound already ends. Example: a rate of 44100 and a range starting at 1.5 s give a position
  // of 66150.
  ns::Result<void> startSound(const std::vector<std::shared_ptr<AssetTrack>>& tracks,
                              const Asset& asset, const TimeRange& range,
                              const MutableAudioMix* mix) {
    const double from = std::max(0.0, range.start.seconds());
    position = std::llround(from * rate);
    std::int64_t longest = 0;
    for (const auto& track : tracks) {
      auto samples = std::make_unique<AudioTrackSamples>(track->segments(), rate, channels);
      samples->seek(from);
      longest = std::max(longest, samples->length());
      sounds.push_back(std::move(samples));
      volumes.push_back(mix ? mix->parametersForTrackID(track->trackID()) : nullptr);
    }
    end = std::min<std::int64_t>(longest, std::llround(endOf(asset, range) * rate));
    return {};
  }

  // Emits at most kAudioChunk frames per call. For example, position 0 with end 3000 yields 2048
  // frames, then 952, then the end.
  ns::Result<SampleBufferRef> nextSound() {
    if (position >= end) return SampleBufferRef();
    const std::size_t frames =
        static_cast<std::size_t>(std::min<std::int64_t>(kAudioChunk, end - position));
    mixed.assign(frames * channels, 0.f);
    scratch.resize(frames * channels);
    // Each track adds into `mixed` in turn. A track that returns fewer frames than asked leaves
    // the rest of the chunk silent for that track, because `mixed` was zeroed first.
    for (std::size_t t = 0; t < sounds.size(); ++t) {
      std::size_t got = sounds[t]->read(scratch.data(), frames);
      // Any track's error fails the whole chunk, and position does not advance.
      if (sounds[t]->error()) return *sounds[t]->error();
      const AudioMixInputParameters* volume = volumes[t];
      for (std::size_t i = 0; i < got; ++i) {
        float gain = 1;
        if (volume) {
          // The volume is taken per frame at the frame's absolute time, so ramps change within a
          // chunk.
          gain = volume->volumeAtTime(Time::make(position + static_cast<std::int64_t>(i), rate));
        }
        for (int c = 0; c < channels; ++c)
          mixed[channels * i + c] += scratch[channels * i + c] * gain;
      }
    }
    SampleBufferRef sample = pcmSample(mixed, frames, position, rate, channels);
    position += static_cast<std::int64_t>(frames);
    return sample;
  }
};

AssetReaderOutput::AssetReaderOutput(std::string mediaType,
                                     std::vector<std::shared_ptr<AssetTrack>> tracks,
                                     const Json* settings)
    : mediaType_(std::move(mediaType)), tracks_(std::move(tracks)) {
  // The settings are copied into a shared const Json, so the caller's object does not need to
  // outlive the output.
  if (settings) settings_ = std::make_shared<const Json>(*settings);
}

AssetReaderOutput::~AssetReaderOutput() = default;

// Returns nullptr without decoding before the output is added, after its reader is gone, once it
// has ended, or when the reader is not Reading (for example, cancelled).
SampleBufferRef AssetReaderOutput::copyNextSampleBuffer() {
  auto reader = reader_.lock();
  if (!reader || ended_ || reader->status() != AssetReaderStatus::Reading) return nullptr;
  auto produced = produce();
  if (!produced) {
    // `ended_` is set before the reader is told, so a later call returns nullptr and outputEnded
    // counts this output.
    ended_ = true;
    reader->outputFailed(produced.error());
    return nullptr;
  }
  SampleBufferRef sample = std::move(produced).value();
  // A null sample from produce is the end; the reader may now move to Completed.
  if (!sample) {
    ended_ = true;
    reader->outputEnded();
  }
  return sample;
}

// --- track output ------------------------------------------------------------------------------

std::shared_ptr<AssetReaderTrackOutput> AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
    std::shared_ptr<AssetTrack> track, const Json* outputSettings) {
  if (!track) return nullptr;
  return std::shared_ptr<AssetReaderTrackOutput>(
      new AssetReaderTrackOutput(std::move(track), outputSettings));
}

AssetReaderTrackOutput::AssetReaderTrackOutput(std::shared_ptr<AssetTrack> track,
                                               const Json* settings)
    : AssetReaderOutput(track->mediaType(), {track}, settings) {}

AssetReaderTrackOutput::~AssetReaderTrackOutput() = default;

namespace {

// The PCM layout the settings ask for: 44.1 kHz stereo unless they say otherwise.
void pcmLayout(const Json* settings, int& rate, int& channels) {
  if (!settings || !settings->is_object()) return;
  auto number = [&](const char* key, int fallback) {
    auto it = settings->find(key);
    return it != settings->end() && it->is_number() ? it->get<int>() : fallback;
  };
  // The rate is clamped to 8000–192000 Hz and the channels to 1–2. For example, a request for 6
  // channels gives stereo.
  rate = std::clamp(number(kAVSampleRateKey, rate), 8000, 192000);
  channels = std::clamp(number(kAVNumberOfChannelsKey, channels), 1, 2);
}

}  // namespace

// Audio tracks go through the PCM path with no mix, so every gain is 1. Video seeks to the range
// start and converts to the natural size, rounded by evenSide, with no quarter turns.
ns::Result<void> AssetReaderTrackOutput::start(const Asset& asset, const TimeRange& range) {
  source_ = std::make_unique<Source>();
  const auto& track = tracks_.front();
  if (mediaType_ == kMediaTypeAudio) {
    pcmLayout(settings_.get(), source_->rate, source_->channels);
    return source_->startSound(tracks_, asset, range, nullptr);
  }
  source_->format = requestedPixelFormat(settings_.get());
  source_->frames = std::make_unique<VideoTrackFrames>(track->segments());
  source_->startSeconds = std::max(0.0, range.start.seconds());
  source_->endSeconds = endOf(asset, range);
  source_->frames->seek(source_->startSeconds);
  const cg::Size size = track->naturalSize();
  source_->converter = std::make_unique<FrameConverter>(
      0, pipeline::evenSide(size.width), pipeline::evenSide(size.height), source_->format);
  return {};
}

// A null result ends the output, and a decoder error fails it. Each path through the loop returns
// on its first pass.
ns::Result<SampleBufferRef> AssetReaderTrackOutput::produce() {
  if (!source_) return SampleBufferRef();
  if (mediaType_ == kMediaTypeAudio) return source_->nextSound();
  for (;;) {
    auto frame = source_->frames->next();
    if (!frame) {
      if (source_->frames->error()) return *source_->frames->error();
      return SampleBufferRef();
    }
    // The 1e-6 s tolerance drops a frame whose time lands on the range end after rounding, so the
    // end time is exclusive.
    if (frame->time >= source_->endSeconds - 1e-6) return SampleBufferRef();
    // Frame times become sample times on the 90000 timescale.
    OMVI_TRY_ASSIGN(PixelBufferRef buffer, source_->converter->convert(*frame->frame));
    return SampleBuffer::createForImageBuffer(buffer,
                                              Time::makeWithSeconds(frame->time, kVideoTimescale));
  }
}

// --- audio mix output ---------------------------------------------------------------------------

std::shared_ptr<AssetReaderAudioMixOutput>
AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
    std::vector<std::shared_ptr<AssetTrack>> tracks, const Json* audioSettings) {
  // Refuses an empty list, a null track or a track that is not audio.
  if (tracks.empty()) return nullptr;
  for (const auto& track : tracks) {
    if (!track || track->mediaType() != kMediaTypeAudio) return nullptr;
  }
  return std::shared_ptr<AssetReaderAudioMixOutput>(
      new AssetReaderAudioMixOutput(std::move(tracks), audioSettings));
}

AssetReaderAudioMixOutput::AssetReaderAudioMixOutput(
    std::vector<std::shared_ptr<AssetTrack>> tracks, const Json* settings)
    : AssetReaderOutput(kMediaTypeAudio, std::move(tracks), settings) {}

AssetReaderAudioMixOutput::~AssetReaderAudioMixOutput() = default;

ns::Result<void> AssetReaderAudioMixOutput::start(const Asset& asset, const TimeRange& range) {
  source_ = std::make_unique<Source>();
  pcmLayout(settings_.get(), source_->rate, source_->channels);
  // The volume parameters of the mix set at this point are looked up once per track.
  return source_->startSound(tracks_, asset, range, audioMix_.get());
}

ns::Result<SampleBufferRef> AssetReaderAudioMixOutput::produce() {
  if (!source_) return SampleBufferRef();
  return source_->nextSound();
}

// --- video composition output -------------------------------------------------------------------

std::shared_ptr<AssetReaderVideoCompositionOutput>
AssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
    std::vector<std::shared_ptr<AssetTrack>> tracks, const Json* videoSettings) {
  // Refuses an empty list, a null track or a track that is not video.
  if (tracks.empty()) return nullptr;
  for (const auto& track : tracks) {
    if (!track || track->mediaType() != kMediaTypeVideo) return nullptr;
  }
  return std::shared_ptr<AssetReaderVideoCompositionOutput>(
      new AssetReaderVideoCompositionOutput(std::move(tracks), videoSettings));
}

AssetReaderVideoCompositionOutput::AssetReaderVideoCompositionOutput(
    std::vector<std::shared_ptr<AssetTrack>> tracks, const Json* settings)
    : AssetReaderOutput(kMediaTypeVideo, std::move(tracks), settings) {}

// A composition and a render size of at least 1×1 are required before any state is built, so a
// refused start leaves source_ null and produce returns the end.
ns::Result<void> AssetReaderVideoCompositionOutput::start(const Asset& asset,
                                                          const TimeRange& range) {
  if (!composition_) {
    return pipeline::mediaError(kAVErrorInvalidVideoComposition, "No video composition");
  }
  const cg::Size size = composition_->renderSize();
  if (!(size.width >= 1 && size.height >= 1)) {
    return pipeline::mediaError(kAVErrorInvalidVideoComposition, "The render size is empty");
  }
  source_ = std::make_unique<Source>();
  Source& s = *source_;
  s.format = requestedPixelFormat(settings_.get());
  s.frameDuration = composition_->frameDuration();
  if (!s.frameDuration.isNumeric() || s.frameDuration.value <= 0)
    s.frameDuration = Time::make(1, 30);
  s.startSeconds = std::max(0.0, range.start.seconds());
  // Frames as long as the pictures last (a longer sound does not add frames).
  double picturesEnd = 0;
  for (const auto& candidate : tracks_) {
    picturesEnd = std::max(picturesEnd, candidate->timeRange().end().seconds());
  }
  // For example, a 12 s asset whose video tracks end at 10 s gives 10 s with an open range.
  s.endSeconds = std::min(endOf(asset, range), picturesEnd);
  // A non-numeric or negative range start draws from time zero.
  s.next = range.start.isNumeric() && range.start.value > 0 ? range.start : Time::zero();
  // The frames of the track the instructions place (the first track without any).
  const auto& track = tracks_.front();
  s.trackID = track->trackID();
  // Only the first instruction that has layer instructions decides the track, through its first
  // layer instruction.
  for (const auto& instruction : composition_->instructions()) {
    if (!instruction.layerInstructions.empty()) {
      s.trackID = instruction.layerInstructions.front().trackID;
      break;
    }
  }
  std::shared_ptr<AssetTrack> chosen = track;
  for (const auto& candidate : tracks_) {
    // If no track has that ID, the first track is used; if several do, the last one wins.
    if (candidate->trackID() == s.trackID) chosen = candidate;
  }
  s.frames = std::make_unique<VideoTrackFrames>(chosen->segments());
  s.frames->seek(s.startSeconds);
  return {};
}

// A frame drawn for a composition time, before the handler.
struct AssetReaderVideoCompositionOutput::Drawn {
  PixelBufferRef frame;
  Time time;
};

namespace {

// One stage's results for the next: values, then the end (no value) or an error. Bounded, so a
// stage runs only a few frames ahead.
template <typename T>
class Handoff {
 public:
  using Item = ns::Result<std::optional<T>>;

  // False when the consumer has gone.
  bool push(Item item) {
    base::UniqueMutexLock lock(mutex_);
    // Blocks while kDepth items wait, so the producer stays at most one item ahead; stop releases
    // it.
    lock.wait(cv_, [&] { return stopped_ || items_.size() < kDepth; });
    if (stopped_) return false;
    items_.push_back(std::move(item));
    cv_.notify_all();
    return true;
  }
  // The end also once stopped.
  Item pop() {
    base::UniqueMutexLock lock(mutex_);
    lock.wait(cv_, [&] { return stopped_ || !items_.empty(); });
    // Only an empty queue after stop reaches this point; it reads as the end.
    if (items_.empty()) return std::optional<T>();
    Item item = std::move(items_.front());
    items_.pop_front();
    cv_.notify_all();
    return item;
  }
  void stop() {
    base::MutexLock lock(mutex_);
    stopped_ = true;
    cv_.notify_all();
  }

 private:
  static constexpr std::size_t kDepth = 1;
  base::Mutex mutex_;
  std::condition_variable cv_;
  std::deque<Item> items_;
  bool stopped_ = false;
};

}  // namespace

// Composition frames are made in two stages on threads of their own, a frame ahead of the
// reading thread: decoding and drawing, then the handler (one frame at a time, as handlers
// expect) with the pixel format. The conversions inside use every core; deeper queues or more
// stages would only hold more full-size frames.
struct AssetReaderVideoCompositionOutput::Stages {
  Handoff<Drawn> drawn;
  Handoff<SampleBufferRef> finished;
  std::vector<std::thread> threads;

  ~Stages() {
    // Both queues stop before the join, so a thread blocked in push or pop wakes and returns;
    // otherwise join would wait forever.
    drawn.stop();
    finished.stop();
    for (auto& thread : threads) thread.join();
  }
};

// The stage threads use this object's source_ and composition_, so they are stopped and joined
// before any other member is destroyed.
AssetReaderVideoCompositionOutput::~AssetReaderVideoCompositionOutput() { stages_.reset(); }

ns::Result<std::optional<AssetReaderVideoCompositionOutput::Drawn>>
AssetReaderVideoCompositionOutput::draw() {
  Source& s = *source_;
  // Drawing ends once `next` reaches endSeconds, within the same 1e-6 s tolerance as the track
  // output.
  if (s.next.seconds() >= s.endSeconds - 1e-6) return std::optional<Drawn>();
  const double at = s.next.seconds();
  // The frame showing at `at`: the latest that starts by then.
  while (!s.framesEnded) {
    if (!s.upcoming) {
      s.upcoming = s.frames->next();
      if (!s.upcoming) {
        if (s.frames->error()) return *s.frames->error();
        s.framesEnded = true;
        break;
      }
    }
    if (s.upcoming->time > at + 1e-6) break;
    s.showing = std::move(s.upcoming);
    s.upcoming.reset();
    // A new picture marks the cached conversion as stale.
    s.convertedShowing = false;
  }
  const cg::Size size = composition_->renderSize();
  const int width = pipeline::evenSide(size.width), height = pipeline::evenSide(size.height);
  // Handlers get frames in the output's format too: filters that can work on them directly
  // spare the export two conversions a frame.
  const PixelFormat drawnFormat = s.format;
  PixelBufferRef frame;
  if (s.showing) {
    const cg::AffineTransform transform = composition_->transformForTrack(s.trackID, s.next);
    // The transform can change per time, and a different one needs a converter with other quarter
    // turns, so the picture is converted again.
    if (!s.converter || transform != s.transform) {
      s.transform = transform;
      s.converter = std::make_unique<FrameConverter>(pipeline::quarterTurns(transform), width,
                                                     height, drawnFormat);
      s.convertedShowing = false;
    }
    if (!s.convertedShowing) {
      // Releases the previous picture before converting the new one.
      s.converted.reset();
      OMVI_TRY_ASSIGN(s.converted, s.converter->convert(*s.showing->frame));
      s.convertedShowing = true;
    }
    // When the source frame outlasts a composition frame, as with a 24 fps track drawn at 30 fps,
    // the same converted buffer is handed out again.
    frame = s.converted;
  } else {
    // Nothing shows yet: black.
    frame = PixelBuffer::create(width, height, drawnFormat);
    if (frame && isBiPlanar(drawnFormat)) {
      // Black is luma 16 in video range and 0 in full range, with neutral chroma of 128.
      const std::uint8_t black = drawnFormat == PixelFormat::YCbCr420BiPlanarVideoRange ? 16 : 0;
      std::fill_n(frame->baseAddressOfPlane(0), frame->bytesPerRowOfPlane(0) * height, black);
      // The interleaved chroma plane has half as many rows as the luma plane.
      std::fill_n(frame->baseAddressOfPlane(1), frame->bytesPerRowOfPlane(1) * height / 2, 128);
    } else if (frame) {
      for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame->baseAddressOfPlane(0) + y * frame->bytesPerRowOfPlane(0);
        // For BGRA, only the alpha byte of each pixel is set here.
        for (int x = 0; x < width; ++x) row[4 * x + 3] = 0xFF;
      }
    }
  }
  Drawn drawn{frame, s.next};
  // Times step from the range start in whole frame durations, whether or not a source frame
  // changed.
  s.next = s.next + s.frameDuration;
  return std::optional<Drawn>(std::move(drawn));
}

ns::Result<AssetReaderVideoCompositionOutput::Drawn> AssetReaderVideoCompositionOutput::handle(
    Drawn drawn) {
  // Without a handler, the drawn frame goes straight to package.
  if (!composition_->frameHandler()) return drawn;
  const cg::Size size{static_cast<double>(drawn.frame->width()),
                      static_cast<double>(drawn.frame->height())};
  Source& s = *source_;
  // The pool follows the drawn frame's size and is shared with the request, so the handler can
  // take output buffers from it.
  if (!s.composed || s.composed->width() != drawn.frame->width() ||
      s.composed->height() != drawn.frame->height()) {
    s.composed =
        std::make_shared<PixelBufferPool>(drawn.frame->width(), drawn.frame->height(), s.format);
  }
  VideoCompositionRequest request(drawn.frame, drawn.time, size, s.composed);
  composition_->frameHandler()(request);
  if (request.error()) return *request.error();
  if (!request.result()) {
    return pipeline::mediaError(kAVErrorInvalidVideoComposition,
                                "The video composition made no frame");
  }
  return Drawn{request.result(), drawn.time};
}

// Only a handler's result can differ from the output's format. Drawn frames already are in it.
ns::Result<SampleBufferRef> AssetReaderVideoCompositionOutput::package(Drawn drawn) {
  Source& s = *source_;
  PixelBufferRef frame = drawn.frame;
  if (frame->pixelFormatType() != s.format) {
    // Odd sides round up to even. For example, 1919×1081 becomes 1920×1082.
    const int width = frame->width() + (frame->width() & 1);
    const int height = frame->height() + (frame->height() & 1);
    if (!s.packed || s.packed->width() != width || s.packed->height() != height) {
      s.packed = std::make_unique<PixelBufferPool>(width, height, s.format);
    }
    if (!s.packer) s.packer = std::make_unique<pipeline::Scaler>(SWS_BILINEAR);
    PixelBufferRef out = s.packed->createPixelBuffer();
    // A handler's frame in another format: BGRA of the even render size takes the direct
    // conversion.
    const bool converted =
        out && (convertToBiPlanar(*frame, *out) ||
                s.packer->scale(pipeline::pictureOf(*frame), pipeline::pictureOf(*out)));
    // The error is returned when the pool yields no buffer, or when neither the direct bi-planar
    // conversion nor the bilinear scale succeeds.
    if (!converted) return pipeline::mediaError(kAVErrorUnknown, "Cannot convert the frame");
    frame = std::move(out);
  }
  return SampleBuffer::createForImageBuffer(frame, drawn.time);
}

namespace {

// Runs `step` over what `from` hands over and hands the results to `to`, until the end, an
// error, or a consumer that has gone.
template <typename In, typename Out, typename Step>
void runStage(Handoff<In>& from, Handoff<Out>& to, Step&& step) {
  for (;;) {
    auto in = from.pop();
    // The end is the default, so an end handed over passes through unchanged.
    typename Handoff<Out>::Item out = std::optional<Out>();
    if (!in) {
      // An error from the stage before is handed on, and then this stage stops.
      out = in.error();
    } else if (*in) {
      out = step(std::move(**in));
    }
    const bool more = out && out->has_value();
    // Stops after handing over an end or an error, or when the consumer has stopped.
    if (!to.push(std::move(out)) || !more) return;
  }
}

}  // namespace

ns::Result<SampleBufferRef> AssetReaderVideoCompositionOutput::produce() {
  if (!source_) return SampleBufferRef();
  // The threads start on the first call. They capture `this`, which the destructor covers by
  // joining them first.
  if (!stages_) {
    stages_ = std::make_unique<Stages>();
    Stages* stages = stages_.get();
    // The drawing thread pushes each frame and stops after pushing the end or an error.
    stages->threads.emplace_back([this, stages] {
      for (;;) {
        auto drawn = draw();
        const bool more = drawn && drawn->has_value();
        if (!stages->drawn.push(std::move(drawn)) || !more) return;
      }
    });
    stages->threads.emplace_back([this, stages] {
      runStage(stages->drawn, stages->finished,
               [this](Drawn in) -> ns::Result<std::optional<SampleBufferRef>> {
                 OMVI_TRY_ASSIGN(Drawn handled, handle(std::move(in)));
                 OMVI_TRY_ASSIGN(SampleBufferRef sample, package(std::move(handled)));
                 // No sample: the end.
                 if (!sample) return std::optional<SampleBufferRef>();
                 return std::optional<SampleBufferRef>(std::move(sample));
               });
    });
  }
  // Blocks until the second stage hands over a sample, the end (returned as nullptr) or an error.
  auto sample = stages_->finished.pop();
  if (!sample) return sample.error();
  return *sample ? **sample : nullptr;
}

// --- reader -------------------------------------------------------------------------------------

std::shared_ptr<AssetReader> AssetReader::assetReaderWithAsset(std::shared_ptr<Asset> asset,
                                                               ns::Error* error) {
  if (!asset) {
    if (error) *error = pipeline::mediaError(kAVErrorUnknown, "No asset");
    return nullptr;
  }
  // An asset whose duration is invalid has not loaded. Its load error is reported, or a generic
  // error when that error has an empty domain.
  if (!asset->duration().isValid()) {
    ns::Error loadError;
    asset->statusOfValueForKey(kAssetKeyDuration, &loadError);
    if (error) {
      *error = loadError.domain.empty()
                   ? pipeline::mediaError(kAVErrorFileFormatNotRecognized, "Cannot Open")
                   : loadError;
    }
    return nullptr;
  }
  return std::make_shared<AssetReader>(std::move(asset));
}

TimeRange AssetReader::timeRange() const {
  base::MutexLock lock(mutex_);
  return timeRange_;
}

void AssetReader::setTimeRange(const TimeRange& range) {
  base::MutexLock lock(mutex_);
  // Ignored once reading has started, or for an invalid range.
  if (status_ == AssetReaderStatus::Unknown && range.isValid()) timeRange_ = range;
}

bool AssetReader::canAddOutput(const std::shared_ptr<AssetReaderOutput>& output) const {
  base::MutexLock lock(mutex_);
  // An output already attached to a reader is refused, even one whose reader has since gone.
  // Tracks are compared by pointer against this asset's tracks.
  if (!output || status_ != AssetReaderStatus::Unknown || !output->reader_.expired()) return false;
  // Only tracks of this asset.
  const auto tracks = asset_->tracks();
  for (const auto& track : output->tracks_) {
    if (std::find(tracks.begin(), tracks.end(), track) == tracks.end()) return false;
  }
  return true;
}

void AssetReader::addOutput(std::shared_ptr<AssetReaderOutput> output) {
  if (!canAddOutput(output)) return;
  base::MutexLock lock(mutex_);
  output->reader_ = weak_from_this();
  outputs_.push_back(std::move(output));
}

std::vector<std::shared_ptr<AssetReaderOutput>> AssetReader::outputs() const {
  base::MutexLock lock(mutex_);
  return outputs_;
}

// Outputs start outside the lock, on copies taken under it. The first output that fails sets
// Failed and stops the loop; outputs started earlier stay started.
bool AssetReader::startReading() {
  std::vector<std::shared_ptr<AssetReaderOutput>> outputs;
  TimeRange range;
  {
    base::MutexLock lock(mutex_);
    if (status_ != AssetReaderStatus::Unknown) return false;
    outputs = outputs_;
    range = timeRange_;
  }
  for (const auto& output : outputs) {
    if (auto started = output->start(*asset_, range); !started) {
      base::MutexLock lock(mutex_);
      status_ = AssetReaderStatus::Failed;
      error_ = started.error();
      return false;
    }
  }
  base::MutexLock lock(mutex_);
  status_ = AssetReaderStatus::Reading;
  // With no outputs there is nothing to read, so the reader completes at once.
  if (outputs_.empty()) status_ = AssetReaderStatus::Completed;
  return true;
}

void AssetReader::cancelReading() {
  base::MutexLock lock(mutex_);
  // Completed and Failed stay as they are. After a cancel, every copyNextSampleBuffer returns
  // nullptr.
  if (status_ == AssetReaderStatus::Unknown || status_ == AssetReaderStatus::Reading) {
    status_ = AssetReaderStatus::Cancelled;
  }
}

AssetReaderStatus AssetReader::status() const {
  base::MutexLock lock(mutex_);
  return status_;
}

std::optional<ns::Error> AssetReader::error() const {
  base::MutexLock lock(mutex_);
  return error_;
}

void AssetReader::outputEnded() {
  base::MutexLock lock(mutex_);
  if (status_ != AssetReaderStatus::Reading) return;
  for (const auto& output : outputs_) {
    // Any output that has not yet ended keeps the reader Reading.
    if (!output->ended_) return;
  }
  status_ = AssetReaderStatus::Completed;
}

void AssetReader::outputFailed(ns::Error error) {
  base::MutexLock lock(mutex_);
  // Only the first failure while Reading is kept; later errors are dropped.
  if (status_ != AssetReaderStatus::Reading) return;
  status_ = AssetReaderStatus::Failed;
  error_ = std::move(error);
}

}  // namespace av
