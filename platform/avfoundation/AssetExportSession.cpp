/*
 * Re-encodes an asset's first video and first audio track into an MP4 or QuickTime file at a
 * preset's size and rate, or at explicit video settings, or through a video composition.
 * exportAsynchronouslyWithCompletionHandler moves the session from Unknown to Waiting and queues
 * run. run copies the settings into a Request under the mutex, checks them, calls transcode and
 * records the final status before calling the handler. transcode pairs a reader output with a
 * writer input per medium and pumps samples in time order. cancelExport and process exit both stop
 * the pump through a flag that the loop polls.
 */
#include "platform/avfoundation/AssetExportSession.h"

#include "platform/base/ProcessState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

extern "C" {
#include <libavutil/rational.h>
}

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetReader.h"
#include "platform/avfoundation/AssetWriter.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/avfoundation/MediaSettings.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace av {
namespace {

namespace fs = std::filesystem;
using pipeline::quarterTurns;

// Every export error comes from the shared media-pipeline helper.
ns::Error exportError(long code, const std::string& description) {
  return pipeline::mediaError(code, description);
}

// Stereo audio is encoded at 128000 bits/s, mono at 64000.
constexpr long kAudioBitRatePerChannel = 64000;
// The largest frames the device's H.264 encoder takes.
constexpr int kMaxSide = 4096;
// A cap on the pixel count as well as on each side, so 4096×4096 is refused though neither side
// passes kMaxSide.
constexpr long kExportMaxPixels = 4096L * 2304;
// Highest quality: bits per pixel of each frame.
constexpr double kHighestQualityBitsPerPixel = 0.15;

struct PresetSettings {
  const char* name;
  int longSide;  // 0: the source's size
  int shortSide;
  long bitRate;  // 0: from the size and frame rate
};

// allExportPresets lists these in this order; findPreset accepts exactly these names.
constexpr PresetSettings kPresets[] = {
    {kAssetExportPresetLowQuality, 192, 144, 256000},
    {kAssetExportPresetMediumQuality, 480, 360, 1000000},
    {kAssetExportPresetHighestQuality, 0, 0, 0},
    {kAssetExportPreset640x480, 640, 480, 1500000},
    {kAssetExportPreset960x540, 960, 540, 2500000},
    {kAssetExportPreset1280x720, 1280, 720, 5000000},
    {kAssetExportPreset1920x1080, 1920, 1080, 10000000},
};

// Exact, case-sensitive match; nullptr for any other name.
const PresetSettings* findPreset(std::string_view name) {
  for (const auto& preset : kPresets) {
    if (name == preset.name) return &preset;
  }
  return nullptr;
}

// Rounds to the nearest even size within 2 to 16384. 1079.5 gives lround(539.75) × 2 = 1080, and 1
// or 0 both come out as 2.
int evenSide(double side) {
  long rounded = std::lround(side / 2) * 2;
  return static_cast<int>(std::clamp<long>(rounded, 2, 16384));
}

// What one export was asked for.
struct Request {
  // A snapshot taken under the session's mutex, so setters called during an export do not change
  // it.
  fs::path output;
  std::string fileType;
  bool faststart = false;
  const PresetSettings* preset = nullptr;
  std::optional<VideoExportSettings> settings;
  std::optional<VideoComposition> composition;
};

// One medium on its way from the reader to the writer.
struct Side {
  std::shared_ptr<AssetReaderOutput> output;
  std::shared_ptr<AssetWriterInput> input;
  double last = 0;  // seconds of the last sample appended
  // True by default, so a medium the asset lacks counts as finished in the pump loop.
  bool done = true;
};

// The video's settings, reader output and writer input; an error for sizes the encoder refuses.
ns::Result<void> setUpVideo(const Request& request, const std::shared_ptr<AssetTrack>& track,
                            Side& side) {
  const cg::Size natural = track->naturalSize();
  const double sourceFps = track->nominalFrameRate();
  int turns = 0;
  double width = natural.width, height = natural.height;
  double fps = 0;
  long bitRate = 0;
  // A composition wins over explicit settings, and settings win over the preset. An empty render
  // or video size is refused at once.
  if (request.composition) {
    turns = quarterTurns(request.composition->layerTransform());
    width = request.composition->renderSize().width;
    height = request.composition->renderSize().height;
    const Time frame = request.composition->frameDuration();
    if (frame.isNumeric() && frame.value > 0) fps = 1 / frame.seconds();
    if (!(width >= 1 && height >= 1)) {
      return exportError(kAVErrorInvalidVideoComposition, "The render size is empty");
    }
  } else if (request.settings) {
    width = request.settings->width;
    height = request.settings->height;
    fps = request.settings->frameRate;
    bitRate = request.settings->averageBitRate;
    if (!(width >= 1 && height >= 1))
      return exportError(kAVErrorUnknown, "The video size is empty");
  } else if (request.preset->longSide > 0) {
    // Scales down only; 1920×1080 under 640x480 takes min(1, 0.333, 0.444), giving 640×360. A
    // smaller source keeps its size, as does the highest-quality preset, whose long side is 0.
    double factor = std::min({1.0, request.preset->longSide / std::max(width, height),
                              request.preset->shortSide / std::min(width, height)});
    width *= factor;
    height *= factor;
  }
  (void)turns;
  // The preset's bit rate also applies under a composition; the highest-quality preset's 0 falls
  // through to the computed rate.
  if (request.preset && !request.settings) bitRate = request.preset->bitRate;
  // Never asks for more frames per second than the source has.
  if (fps > 0 && sourceFps > 0) fps = std::min(fps, sourceFps);
  const int outWidth = evenSide(width);
  const int outHeight = evenSide(height);
  if (outWidth > kMaxSide || outHeight > kMaxSide ||
      static_cast<long>(outWidth) * outHeight > kExportMaxPixels) {
    return exportError(kAVErrorUnknown, "The video size is beyond the encoder's limit");
  }
  if (bitRate <= 0) {
    double rate = fps > 0 ? fps : (sourceFps > 0 ? sourceFps : 30);
    // 1920×1080 at 30 fps gives 9,331,200 bits/s; nothing goes below 500000.
    bitRate =
        std::max(500000L, std::lround(outWidth * outHeight * rate * kHighestQualityBitsPerPixel));
  }
  const Json format{{kCVPixelBufferPixelFormatTypeKey,
                     static_cast<std::uint32_t>(PixelFormat::YCbCr420BiPlanarVideoRange)}};
  // Retiming is needed only when the asked rate is below the source's by more than 0.01.
  const bool resample = fps > 0 && sourceFps > 0 && fps < sourceFps - 0.01;
  if (request.composition || resample) {
    // Frames at the asked rate through a composition (the caller's, or one that only retimes).
    auto composition = std::make_shared<VideoComposition>();
    if (request.composition) {
      *composition = *request.composition;
    } else {
      composition->setRenderSize(natural);
    }
    const double rate = fps > 0 ? fps : (sourceFps > 0 ? sourceFps : 30);
    // The frame duration as a rational with denominators up to 100000, so 30 fps gives exactly
    // 1/30.
    const AVRational q = av_d2q(1 / rate, 100000);
    composition->setFrameDuration(Time::make(q.num, q.den));
    auto output =
        AssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
            {track}, &format);
    output->setVideoComposition(composition);
    side.output = output;
  } else {
    // Without a composition or a lower rate, frames come straight from the track in the same pixel
    // format.
    side.output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(track, &format);
  }
  // H.264 at the even size; the expected source rate repeats the rate fallback used above.
  const Json settings{
      {kAVVideoCodecKey, kAVVideoCodecTypeH264},
      {kAVVideoWidthKey, outWidth},
      {kAVVideoHeightKey, outHeight},
      {kAVVideoCompressionPropertiesKey, Json{{kAVVideoAverageBitRateKey, bitRate},
                                              {kAVVideoExpectedSourceFrameRateKey,
                                               fps > 0 ? fps : (sourceFps > 0 ? sourceFps : 30)}}}};
  side.input = AssetWriterInput::assetWriterInputWithMediaType(kMediaTypeVideo, &settings);
  // Frames that a composition did not turn keep the source's display transform.
  if (!request.composition) side.input->setTransform(track->preferredTransform());
  return {};
}

void setUpAudio(const std::shared_ptr<AssetTrack>& track, Side& side) {
  // A source rate outside this list is converted to 44100; a 96000 track comes out at 44100.
  static constexpr int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  int rate = 44100;
  if (std::find(std::begin(kRates), std::end(kRates), track->sampleRate()) != std::end(kRates)) {
    rate = track->sampleRate();
  }
  // More than two channels are mixed to stereo, and a count of 0 is treated as mono.
  const int channels = std::clamp(track->channelCount(), 1, 2);
  const Json pcm{{kAVFormatIDKey, kAudioFormatLinearPCM},
                 {kAVSampleRateKey, rate},
                 {kAVNumberOfChannelsKey, channels}};
  // The reader decodes to PCM at the chosen rate and channel count, and the writer encodes that to
  // AAC.
  side.output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(track, &pcm);
  const Json aac{{kAVFormatIDKey, kAudioFormatMPEG4AAC},
                 {kAVSampleRateKey, rate},
                 {kAVNumberOfChannelsKey, channels},
                 {kAVEncoderBitRateKey, kAudioBitRatePerChannel * channels}};
  side.input = AssetWriterInput::assetWriterInputWithMediaType(kMediaTypeAudio, &aac);
}

// Reads the asset's first video and first audio track and writes them re-encoded, the two
// sides interleaved by time. Succeeds when cancelled too (the caller looks at the flag).
ns::Result<void> transcode(const Request& request, const std::shared_ptr<Asset>& asset,
                           const std::atomic<bool>& cancelled, std::atomic<float>& progress) {
  // Only the first track of each medium is exported; any others are dropped.
  auto videoTracks = asset->tracksWithMediaType(kMediaTypeVideo);
  auto audioTracks = asset->tracksWithMediaType(kMediaTypeAudio);
  if (videoTracks.empty() && audioTracks.empty()) {
    return exportError(kAVErrorNoDataCaptured, "The source has no video or audio track");
  }
  ns::Error failure;
  auto reader = AssetReader::assetReaderWithAsset(asset, &failure);
  if (!reader) return failure;
  Side video, audio;
  if (!videoTracks.empty()) {
    OMVI_TRY(setUpVideo(request, videoTracks.front(), video));
  }
  if (!audioTracks.empty()) setUpAudio(audioTracks.front(), audio);
  auto writer = AssetWriter::assetWriterWithURL(request.output, request.fileType, &failure);
  if (!writer) return failure;
  writer->setShouldOptimizeForNetworkUse(request.faststart);
  // A side with no output or input stays done and is never read.
  for (Side* side : {&video, &audio}) {
    if (!side->output || !side->input) continue;
    if (!reader->canAddOutput(side->output) || !writer->canAddInput(side->input)) {
      return exportError(kAVErrorUnknown, "Cannot prepare the conversion");
    }
    reader->addOutput(side->output);
    writer->addInput(side->input);
    side->done = false;
  }
  if (!reader->startReading())
    return reader->error().value_or(exportError(kAVErrorUnknown, "Cannot Open"));
  if (!writer->startWriting())
    return writer->error().value_or(exportError(kAVErrorUnknown, "Cannot Save"));
  // Output times start at zero, the source's time of the first sample.
  writer->startSessionAtSourceTime(Time::zero());
  const double duration = asset->duration().seconds();
  // An export the process ends in the middle of is cancelled, so nothing waits on it at exit.
  auto stopped = [&] { return cancelled.load() || base::ProcessState::isEnding(); };
  // Serves the side that is behind, video on a tie; with video at 1.0 s and audio at 0.98 s, audio
  // goes next.
  while (!stopped() && !(video.done && audio.done)) {
    Side& side = video.done   ? audio
                 : audio.done ? video
                              : (video.last <= audio.last ? video : audio);
    SampleBufferRef sample = side.output->copyNextSampleBuffer();
    // No sample means the reader failed or this side ran out; only the second marks the input
    // finished.
    if (!sample) {
      if (reader->status() == AssetReaderStatus::Failed) {
        writer->cancelWriting();
        return reader->error().value_or(exportError(kAVErrorUnknown, "Cannot Open"));
      }
      side.done = true;
      side.input->markAsFinished();
      continue;
    }
    if (!side.input->appendSampleBuffer(sample)) {
      return writer->error().value_or(exportError(kAVErrorUnknown, "Cannot Save"));
    }
    side.last = sample->presentationTimeStamp().seconds();
    // Progress follows the video alone and stops at 0.99 until the file is finished, so an
    // audio-only export reports 0 until it jumps to 1.
    if (&side == &video && duration > 0) {
      progress.store(static_cast<float>(std::clamp(side.last / duration, 0.0, 0.99)));
    }
  }
  // The writer is cancelled, and success is returned so run decides from the flag.
  if (stopped()) {
    writer->cancelWriting();
    return {};
  }
  if (!writer->finishWriting()) {
    return writer->error().value_or(exportError(kAVErrorUnknown, "Cannot Save"));
  }
  progress.store(1);
  return {};
}

}  // namespace

std::vector<std::string> AssetExportSession::allExportPresets() {
  std::vector<std::string> names;
  for (const auto& preset : kPresets) names.emplace_back(preset.name);
  return names;
}

std::shared_ptr<AssetExportSession> AssetExportSession::exportSessionWithAsset(
    std::shared_ptr<Asset> asset, const std::string& presetName) {
  // Null for a null asset or a preset name not in the table.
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
  base::MutexLock lock(mutex_);
  return outputURL_;
}

void AssetExportSession::setOutputURL(std::filesystem::path path) {
  base::MutexLock lock(mutex_);
  outputURL_ = std::move(path);
}

std::string AssetExportSession::outputFileType() const {
  base::MutexLock lock(mutex_);
  // An empty type reads as MPEG-4, the same default run uses.
  return outputFileType_.empty() ? std::string(kFileTypeMPEG4) : outputFileType_;
}

void AssetExportSession::setOutputFileType(std::string type) {
  base::MutexLock lock(mutex_);
  outputFileType_ = std::move(type);
}

bool AssetExportSession::shouldOptimizeForNetworkUse() const {
  base::MutexLock lock(mutex_);
  return optimizeForNetworkUse_;
}

void AssetExportSession::setShouldOptimizeForNetworkUse(bool optimize) {
  base::MutexLock lock(mutex_);
  optimizeForNetworkUse_ = optimize;
}

std::shared_ptr<VideoComposition> AssetExportSession::videoComposition() const {
  base::MutexLock lock(mutex_);
  return videoComposition_;
}

void AssetExportSession::setVideoComposition(std::shared_ptr<VideoComposition> composition) {
  base::MutexLock lock(mutex_);
  videoComposition_ = std::move(composition);
}

std::optional<VideoExportSettings> AssetExportSession::videoSettings() const {
  base::MutexLock lock(mutex_);
  return videoSettings_;
}

void AssetExportSession::setVideoSettings(std::optional<VideoExportSettings> settings) {
  base::MutexLock lock(mutex_);
  videoSettings_ = std::move(settings);
}

AssetExportSessionStatus AssetExportSession::status() const {
  base::MutexLock lock(mutex_);
  return status_;
}

std::optional<ns::Error> AssetExportSession::error() const {
  base::MutexLock lock(mutex_);
  return error_;
}

float AssetExportSession::progress() const { return progress_.load(); }

// Only sets the flag while the export has not finished; run checks it before starting, and the
// pump polls it between samples.
void AssetExportSession::cancelExport() {
  base::MutexLock lock(mutex_);
  if (status_ == AssetExportSessionStatus::Unknown ||
      status_ == AssetExportSessionStatus::Waiting ||
      status_ == AssetExportSessionStatus::Exporting) {
    cancelled_.store(true);
  }
}

void AssetExportSession::exportAsynchronouslyWithCompletionHandler(
    ns::OnceFunction<void()> handler) {
  {
    base::MutexLock lock(mutex_);
    // Only the first call starts an export; later calls return without calling their handler.
    if (status_ != AssetExportSessionStatus::Unknown) return;
    status_ = AssetExportSessionStatus::Waiting;
  }
  // The queued task holds the session until run returns.
  auto self = shared_from_this();
  dispatch::globalQueue()->async(
      [self, handler = std::move(handler)]() mutable { self->run(std::move(handler)); });
}

void AssetExportSession::finish(AssetExportSessionStatus status, std::optional<ns::Error> error) {
  base::MutexLock lock(mutex_);
  status_ = status;
  error_ = std::move(error);
}

void AssetExportSession::run(ns::OnceFunction<void()> handler) {
  Request request;
  {
    base::MutexLock lock(mutex_);
    status_ = AssetExportSessionStatus::Exporting;
    if (outputURL_) request.output = *outputURL_;
    request.fileType = outputFileType_.empty() ? kFileTypeMPEG4 : outputFileType_;
    request.faststart = optimizeForNetworkUse_;
    request.preset = findPreset(presetName_);
    request.settings = videoSettings_;
    if (videoComposition_) request.composition = *videoComposition_;
  }
  // Records the status first, then calls the handler on the worker thread.
  auto complete = [&](AssetExportSessionStatus status, std::optional<ns::Error> error) {
    finish(status, std::move(error));
    if (handler) std::move(handler)();
  };
  // A cancel that came while waiting ends the export before any file is touched.
  if (cancelled_.load()) return complete(AssetExportSessionStatus::Cancelled, std::nullopt);
  if (request.output.empty()) {
    return complete(AssetExportSessionStatus::Failed,
                    exportError(kAVErrorUnknown, "No output URL was set"));
  }
  if (!request.preset) {
    return complete(AssetExportSessionStatus::Failed,
                    exportError(kAVErrorUnknown, "The export preset is not supported"));
  }
  if (request.fileType != kFileTypeMPEG4 && request.fileType != kFileTypeQuickTimeMovie) {
    return complete(AssetExportSessionStatus::Failed,
                    exportError(kAVErrorUnknown, "The output file type is not supported"));
  }
  std::error_code ec;
  // Any existing path, even a dangling link, fails with file-already-exists, so an export never
  // overwrites. A path whose status cannot be read counts as absent.
  if (fs::exists(fs::symlink_status(request.output, ec))) {
    return complete(AssetExportSessionStatus::Failed,
                    exportError(kAVErrorFileAlreadyExists, "Cannot Save"));
  }
  // The asset decides what counts as media (it refuses, say, a text file FFmpeg would read).
  if (!asset_->duration().isValid()) {
    return complete(AssetExportSessionStatus::Failed,
                    exportError(kAVErrorFileFormatNotRecognized, "Cannot Open"));
  }

  // duration() above already probed the asset, so transcode does not block on that.
  std::optional<ns::Error> error = transcode(request, asset_, cancelled_, progress_).errorIfAny();
  // Given up because the process ends: as cancelled, never a complete export.
  if (base::ProcessState::isEnding()) cancelled_.store(true);
  // Removes a partial output file, ignoring any error from the removal.
  if (cancelled_.load() || error) {
    std::error_code removed;
    fs::remove(request.output, removed);
  }
  // A cancel wins over an error, so a cancelled export never reports Failed.
  if (cancelled_.load()) return complete(AssetExportSessionStatus::Cancelled, std::nullopt);
  if (error) return complete(AssetExportSessionStatus::Failed, std::move(error));
  complete(AssetExportSessionStatus::Completed, std::nullopt);
}

}  // namespace av
