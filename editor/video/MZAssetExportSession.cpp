/*
 * Exports an asset by pairing a reader with a writer: audio and video each get a reader output and
 * a writer input, pulled on their own serial queues. A dispatch group is entered once per side
 * that has an input, and left at most once, by readWrite or cancelExport. Its main-queue notify
 * finishes or cancels the writer, calls the completion handler and resets the per-export state.
 * Writer settings default from a bit-rate table and preset bounds, and a rotation-fixing
 * composition is built for turned video. Sessions must be owned by a shared_ptr, because callbacks
 * capture weak references from shared_from_this.
 */
#include "editor/video/MZAssetExportSession.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "editor/video/MZAssetDegress.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/AssetReader.h"
#include "platform/avfoundation/AssetWriter.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/MediaSettings.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/base/Log.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Json.h"

namespace {

namespace fs = std::filesystem;

// Error code reported when an export starts with no output URL.
constexpr long kOutputURLNotSet = -11820;
// kAudioChannelLayoutTag_Stereo: (101 << 16) | 2.
constexpr std::uint32_t kStereoLayoutTag = (101u << 16) | 2u;

struct Bounds {
  double longSide, shortSide;
};

// Long-side and short-side caps for a preset. Preset 4 and every value not listed share the
// 1280x720 case.
Bounds boundsForPreset(unsigned long preset) {
  switch (preset) {
    case 0:
      return {360, 240};
    case 1:
      return {480, 360};
    case 2:
      return {640, 480};
    case 3:
      return {960, 540};
    case 5:
      return {1920, 1080};
    case 6:
      return {2560, 1440};
    case 7:
      return {3840, 2160};
    default:
      return {1280, 720};
  }
}

void removeFile(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Answers 0 for a null or non-object holder, a missing key or a non-number, so callers treat 0 as
// absent. It accepts child's nullptr, which lets the two calls chain.
double number(const Json* object, const char* key) {
  if (!object || !object->is_object()) return 0;
  auto it = object->find(key);
  return it != object->end() && it->is_number() ? it->get<double>() : 0;
}

const Json* child(const Json* object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it != object->end() && it->is_object() ? &*it : nullptr;
}

// Reader-side decode format: interleaved, 16-bit integer, little-endian PCM with two channels at
// 44100 Hz, which the writer input then encodes with its own settings.
Json readerAudioFormat() {
  return Json{{av::kAVFormatIDKey, av::kAudioFormatLinearPCM},
              {av::kAVSampleRateKey, 44100},
              {av::kAVNumberOfChannelsKey, 2},
              {av::kAVLinearPCMBitDepthKey, 16},
              {av::kAVLinearPCMIsBigEndianKey, false},
              {av::kAVLinearPCMIsFloatKey, false},
              {av::kAVLinearPCMIsNonInterleaved, false}};
}

Json readerVideoFormat() {
  return Json{{av::kCVPixelBufferPixelFormatTypeKey,
               static_cast<std::uint32_t>(av::PixelFormat::YCbCr420BiPlanarVideoRange)},
              {"IOSurfaceProperties", Json::object()}};
}

}  // namespace

// --- settings -----------------------------------------------------------------------------------

long MZAssetExportSession::averageBitRateForSize(double width, double height) {
  // Picks the first row that holds the size in either orientation. For example, 720x1280 fits the
  // 720/1280 row and gets 3500000. Anything larger than the last row gets 450000.
  const double smaller = std::min(width, height), larger = std::max(width, height);
  struct Row {
    double smaller, larger;
    long bits;
  };
  static constexpr Row kRows[] = {
      {240, 360, 450000},   {360, 480, 770000},    {480, 640, 1200000},    {540, 960, 2074000},
      {720, 1280, 3500000}, {1080, 1920, 7900000}, {1440, 2560, 13000000}, {2160, 3840, 31000000}};
  for (const auto& row : kRows) {
    if (smaller <= row.smaller && larger <= row.larger) return row.bits;
  }
  return 450000;
}

Json MZAssetExportSession::defaultVideoSettings(cg::Size size, unsigned long preset) {
  const Bounds bounds = boundsForPreset(preset);
  float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
  // Scales by the width against the side the width stands for. With the default bounds, 1920x1080
  // gives f = 1920/1280 = 1.5 and so 1280x720. 1080x1920 uses the short side 720 and gives
  // 720x1280. Sizes already within the bounds stay as they are.
  const float f = w / static_cast<float>(w > h ? bounds.longSide : bounds.shortSide);
  if (f > 1) {
    w /= f;
    h /= f;
  }
  // The size is truncated to whole pixels before the bit rate is looked up, so the rate follows
  // the scaled size.
  const int width = static_cast<int>(w), height = static_cast<int>(h);
  return Json{{av::kAVVideoCodecKey, av::kAVVideoCodecTypeH264},
              {av::kAVVideoWidthKey, width},
              {av::kAVVideoHeightKey, height},
              {av::kAVVideoScalingModeKey, av::kAVVideoScalingModeResizeAspectFill},
              {av::kAVVideoCompressionPropertiesKey,
               Json{{av::kAVVideoAverageBitRateKey, averageBitRateForSize(width, height)},
                    {av::kAVVideoProfileLevelKey, av::kAVVideoProfileLevelH264HighAutoLevel},
                    {av::kAVVideoAllowFrameReorderingKey, false},
                    {av::kAVVideoExpectedSourceFrameRateKey, 30}}}};
}

Json MZAssetExportSession::defaultAudioSettings() {
  // A 32-byte channel layout, all zero except the stereo tag, which is written little-endian into
  // its first four bytes.
  std::vector<std::uint8_t> layout(32, 0);
  for (int i = 0; i < 4; ++i) layout[i] = static_cast<std::uint8_t>(kStereoLayoutTag >> (8 * i));
  return Json{{av::kAVFormatIDKey, av::kAudioFormatMPEG4AAC},
              {av::kAVChannelLayoutKey, Json::binary(std::move(layout))},
              {av::kAVNumberOfChannelsKey, 2},
              {av::kAVSampleRateKey, 44100},
              {av::kAVEncoderBitRateKey, 128000}};
}

// --- life
// -----------------------------------------------------------------------------------------

MZAssetExportSession::MZAssetExportSession()
    : timeRange_(av::TimeRange::make(av::Time::zero(), av::Time::infinity())),
      audioQueue_(dispatch::SerialQueue::create("MZAssetExportSession.audio")),
      videoQueue_(dispatch::SerialQueue::create("MZAssetExportSession.video")),
      group_(std::make_shared<dispatch::Group>()) {}

MZAssetExportSession::~MZAssetExportSession() {
  // An export still running ends here: the writer's file goes with it.
  if (writer_) writer_->cancelWriting();
  // Each of the two is cancelled only when an export left it set; reset() clears both after a
  // completed export.
  if (reader_) reader_->cancelReading();
}

std::shared_ptr<MZAssetExportSession> MZAssetExportSession::exportSessionWithAsset(
    std::shared_ptr<av::Asset> asset, unsigned long preset) {
  // Built through make_shared so that shared_from_this works when the export schedules its weak
  // callbacks.
  auto session = std::make_shared<MZAssetExportSession>();
  session->initWithAsset(std::move(asset), preset);
  return session;
}

void MZAssetExportSession::initWithAsset(std::shared_ptr<av::Asset> asset, unsigned long preset) {
  asset_ = std::move(asset);
  preset_ = preset;
  // The orientation is read once here, and a null asset counts as unrotated.
  // fixedCompositionWithAsset relies on this cached value.
  videoOrientation_ = asset_ ? MZAssetDegress::mz_degressFromVideo(*asset_) : 0;
}

void MZAssetExportSession::setVideoComposition(
    std::shared_ptr<const av::VideoComposition> composition) {
  // Stores a private copy, so later changes to the caller's object do not reach the session. Null
  // clears the value.
  videoComposition_ =
      composition ? std::make_shared<const av::VideoComposition>(*composition) : nullptr;
}

void MZAssetExportSession::setAudioMix(std::shared_ptr<const av::MutableAudioMix> mix) {
  audioMix_ = mix ? std::make_shared<const av::MutableAudioMix>(*mix) : nullptr;
}

void MZAssetExportSession::setVideoOutputSettings(const Json* settings) {
  // The same copy-or-clear rule holds for the three settings dictionaries. Null means this file's
  // defaults or reader formats are used.
  videoOutputSettings_ = settings ? std::make_shared<const Json>(*settings) : nullptr;
}

void MZAssetExportSession::setVideoSettings(const Json* settings) {
  videoSettings_ = settings ? std::make_shared<const Json>(*settings) : nullptr;
}

void MZAssetExportSession::setAudioSettings(const Json* settings) {
  audioSettings_ = settings ? std::make_shared<const Json>(*settings) : nullptr;
}

// --- state
// ------------------------------------------------------------------------------------------

std::optional<ns::Error> MZAssetExportSession::error() const {
  base::MutexLock lock(mutex_);
  // Prefers the session's stored error, then the writer's, then the reader's, which may itself be
  // empty.
  if (error_) return error_;
  if (writer_ && writer_->error()) return writer_->error();
  if (reader_) return reader_->error();
  return std::nullopt;
}

long MZAssetExportSession::status() const {
  base::MutexLock lock(mutex_);
  // Answers 0 until an export has a writer, and again after reset. A reader failure overrides
  // whatever the writer reports with 4.
  if (!writer_) return 0;
  if (failedByReader_) return 4;
  switch (writer_->status()) {
    case av::AssetWriterStatus::Writing:
      return 2;
    case av::AssetWriterStatus::Completed:
      return 3;
    case av::AssetWriterStatus::Failed:
      return 4;
    case av::AssetWriterStatus::Cancelled:
      return 5;
    default:
      return 0;
  }
}

float MZAssetExportSession::estimatedExportSize() const {
  // Rates are in bits per second, and the final product is in kilobytes. For example, 128000 audio
  // plus 3500000 video over 10 s gives (16 + 437.5) x 10 = 4535.
  const Json audio = audioSettings_ ? *audioSettings_ : defaultAudioSettings();
  const double audioRate = number(&audio, av::kAVEncoderBitRateKey);
  double videoRate = 0;
  if (videoSettings_) {
    videoRate = number(child(videoSettings_.get(), av::kAVVideoCompressionPropertiesKey),
                       av::kAVVideoAverageBitRateKey);
  } else if (asset_) {
    auto tracks = asset_->tracksWithMediaType(av::kMediaTypeVideo);
    if (!tracks.empty()) {
      Json settings = defaultVideoSettings(tracks.front()->naturalSize(), preset_);
      videoRate = number(child(&settings, av::kAVVideoCompressionPropertiesKey),
                         av::kAVVideoAverageBitRateKey);
    }
  }
  // Any missing rate makes the whole estimate 0 rather than a partial figure.
  if (audioRate == 0 || videoRate == 0) return 0;
  double seconds = timeRange_.duration.seconds();
  // The default range ends at infinity, so in that case the asset's own duration is used.
  if (!timeRange_.duration.isValid() || timeRange_.duration.isPositiveInfinity()) {
    seconds = asset_ ? asset_->duration().seconds() : 0;
  }
  return static_cast<float>((audioRate / 1000 * 0.125 + videoRate / 1000 * 0.125) * seconds);
}

void MZAssetExportSession::storeError(ns::Error error) {
  base::MutexLock lock(mutex_);
  error_ = std::move(error);
}

// --- export
// -----------------------------------------------------------------------------------------

void MZAssetExportSession::exportAsynchronouslyWithCompletionHandler(
    ns::OnceFunction<void()> handler) {
  // Thrown before any state changes.
  if (!handler) {
    throw ns::Exception("NSInternalInconsistencyException",
                        "Invalid parameter not satisfying: handler != nil");
  }
  // Clears what a previous export left behind, so status() and error() describe only this export.
  cancelled_ = false;
  {
    base::MutexLock lock(mutex_);
    error_.reset();
    failedByReader_ = false;
  }
  // Early failures call the handler synchronously on the caller's thread. writer_ is still unset
  // then, so status() stays 0 and only error() tells what happened.
  if (!outputURL_) {
    storeError(ns::Error(av::kAVFoundationErrorDomain, kOutputURLNotSet,
                         Json{{ns::kLocalizedDescriptionKey, "Output URL not set"}}));
    std::move(handler)();
    return;
  }
  // Any existing file at the URL is deleted first, before the reader or writer exists.
  removeFile(*outputURL_);
  ns::Error failure;
  auto reader = av::AssetReader::assetReaderWithAsset(asset_, &failure);
  if (!reader) {
    storeError(failure);
    std::move(handler)();
    return;
  }
  auto writer = av::AssetWriter::assetWriterWithURL(*outputURL_, outputFileType_, &failure);
  if (!writer) {
    storeError(failure);
    std::move(handler)();
    return;
  }
  {
    // Published under the lock because the queue callbacks and status() read these fields from
    // other threads.
    base::MutexLock lock(mutex_);
    reader_ = reader;
    writer_ = writer;
    completionHandler_ = std::move(handler);
  }
  duration_ = timeRange_.duration.seconds();
  if (!timeRange_.duration.isValid() || timeRange_.duration.isPositiveInfinity()) {
    duration_ = asset_->duration().seconds();
  }
  reader->setTimeRange(timeRange_);
  writer->setShouldOptimizeForNetworkUse(optimizeForNetworkUse_);
  writer->setMetadata(metadata_);

  // Audio is set up before video. Either side may end without an input, and that side is then
  // never pulled.
  setupAudioUsingTracks(asset_->tracksWithMediaType(av::kMediaTypeAudio));
  setupVideoUsingTracks(asset_->tracksWithMediaType(av::kMediaTypeVideo));

  const bool reading = reader->startReading();
  // Writing starts only after reading has started, so a reader failure is the one reported.
  const bool writing = reading && writer->startWriting();
  if (!reading || !writing) {
    storeError(!reading ? reader->error().value_or(ns::Error())
                        : writer->error().value_or(ns::Error()));
    // The handler is taken out under the lock so that it can run only once.
    ns::OnceFunction<void()> block;
    {
      base::MutexLock lock(mutex_);
      block = std::move(completionHandler_);
      completionHandler_ = nullptr;
    }
    if (block) std::move(block)();
    return;
  }
  // Samples are appended with their own presentation times, so the session starts at the range's
  // start rather than at zero.
  writer->startSessionAtSourceTime(timeRange_.start);
  beginReadWriteOnAudio();
  beginReadWriteOnVideo();
  std::weak_ptr<MZAssetExportSession> weak =
      std::static_pointer_cast<MZAssetExportSession>(shared_from_this());
  // Runs on the main queue once every entered side has left the group. The weak capture lets a
  // destroyed session skip it.
  group_->notify(dispatch::MainQueue::shared(), [weak] {
    if (auto self = weak.lock()) self->groupEmptied();
  });
}

void MZAssetExportSession::setupAudioUsingTracks(
    const std::vector<std::shared_ptr<av::AssetTrack>>& tracks) {
  // audioInput_ stays null when there are no audio tracks, or when the output or the input cannot
  // be added.
  if (tracks.empty()) return;
  const Json format = readerAudioFormat();
  std::shared_ptr<av::AssetReaderOutput> output;
  // With a mix, every audio track is read and mixed; without one, only the first track is
  // exported.
  if (audioMix_) {
    auto mixed =
        av::AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(tracks, &format);
    if (mixed) mixed->setAudioMix(audioMix_);
    output = mixed;
  } else {
    output = av::AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(tracks.front(), &format);
  }
  if (!output) return;
  // Lets the reader hand out samples without copying their data.
  output->setAlwaysCopiesSampleData(false);
  if (!reader_->canAddOutput(output)) return;
  reader_->addOutput(output);
  audioOutput_ = output;

  const Json settings = audioSettings_ ? *audioSettings_ : defaultAudioSettings();
  auto input = av::AssetWriterInput::assetWriterInputWithMediaType(av::kMediaTypeAudio, &settings);
  input->setExpectsMediaDataInRealTime(false);
  if (writer_->canAddInput(input)) {
    writer_->addInput(input);
    audioInput_ = input;
  }
}

void MZAssetExportSession::setupVideoUsingTracks(
    const std::vector<std::shared_ptr<av::AssetTrack>>& tracks) {
  if (tracks.empty()) return;
  std::shared_ptr<const av::VideoComposition> composition = videoComposition_;
  // With no composition set, one is built only for a rotated source; an upright source gets none.
  if (!composition) composition = buildDefaultVideoComposition();
  const Json format = videoOutputSettings_ ? *videoOutputSettings_ : readerVideoFormat();
  std::shared_ptr<av::AssetReaderOutput> output;
  if (composition) {
    // The size that frames arrive at: the composition's render size, or else the track's natural
    // size. It sizes both the default writer settings and the adaptor's buffers.
    inputBufferSize_ = composition->renderSize();
    auto composed =
        av::AssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
            tracks, &format);
    if (composed) composed->setVideoComposition(composition);
    output = composed;
  } else {
    inputBufferSize_ = tracks.front()->naturalSize();
    output = av::AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(tracks.front(), &format);
  }
  if (!output) return;
  output->setAlwaysCopiesSampleData(false);
  if (!reader_->canAddOutput(output)) return;
  reader_->addOutput(output);
  videoOutput_ = output;

  const Json settings =
      videoSettings_ ? *videoSettings_ : defaultVideoSettings(inputBufferSize_, preset_);
  auto input = av::AssetWriterInput::assetWriterInputWithMediaType(av::kMediaTypeVideo, &settings);
  input->setExpectsMediaDataInRealTime(false);
  if (!writer_->canAddInput(input)) return;
  writer_->addInput(input);
  videoInput_ = input;
  // BGRA buffers of the incoming frame size feed the delegate's render hook through the adaptor's
  // pool.
  const Json attributes{
      {av::kCVPixelBufferPixelFormatTypeKey, static_cast<std::uint32_t>(av::PixelFormat::BGRA32)},
      {av::kCVPixelBufferWidthKey, static_cast<int>(inputBufferSize_.width)},
      {av::kCVPixelBufferHeightKey, static_cast<int>(inputBufferSize_.height)},
      {"OpenGLESCompatibility", true}};
  adaptor_ = av::AssetWriterInputPixelBufferAdaptor::
      assetWriterInputPixelBufferAdaptorWithAssetWriterInput(input, &attributes);
}

std::shared_ptr<av::VideoComposition> MZAssetExportSession::buildDefaultVideoComposition() const {
  auto composition = fixedCompositionWithAsset();
  if (!composition) return nullptr;
  // An explicit video settings dictionary supplies the rate through its compression properties;
  // otherwise the track's nominal rate is used. A 0 from either source falls back to 30.
  double rate = 0;
  if (videoSettings_) {
    rate = number(child(videoSettings_.get(), av::kAVVideoCompressionPropertiesKey),
                  av::kAVVideoAverageNonDroppableFrameRateKey);
  } else {
    auto tracks = asset_->tracksWithMediaType(av::kMediaTypeVideo);
    if (!tracks.empty()) rate = tracks.front()->nominalFrameRate();
  }
  if (rate == 0) rate = 30;
  // The frame duration is 1 over the rate, with the rate cast to an integer, so 30 gives 1/30 s.
  composition->setFrameDuration(av::Time::make(1, static_cast<std::int32_t>(rate)));
  return composition;
}

std::shared_ptr<av::VideoComposition> MZAssetExportSession::fixedCompositionWithAsset() const {
  // Returns null for unrotated video, so that no composition is used and the track's natural size
  // applies.
  if (videoOrientation_ == 0) return nullptr;
  auto tracks = asset_->tracksWithMediaType(av::kMediaTypeVideo);
  if (tracks.empty()) return nullptr;
  const cg::Size n = tracks.front()->naturalSize();
  const double w = n.width, h = n.height;
  auto composition = std::make_shared<av::VideoComposition>();
  av::VideoCompositionLayerInstruction layer;
  layer.trackID = tracks.front()->trackID();
  cg::AffineTransform transform;
  bool turned = true;
  switch (videoOrientation_) {
    case 90:
      // Maps (x, y) to (h - y, x), so a 1920x1080 track is turned onto a 1080x1920 canvas. The h
      // shift keeps it in positive coordinates.
      transform = {0, 1, -1, 0, h, 0};
      composition->setRenderSize({h, w});
      break;
    case 180:
      // Maps (x, y) to (w - x, h - y) and keeps the canvas size.
      transform = {-1, 0, 0, -1, w, h};
      composition->setRenderSize({w, h});
      break;
    case 270:
      // Maps (x, y) to (y, w - x), again swapping the render sides.
      transform = {0, -1, 1, 0, 0, w};
      composition->setRenderSize({h, w});
      break;
    default:
      composition->setRenderSize({w, h});
      turned = false;
  }
  if (turned) layer.setTransform(transform, av::Time::zero());
  // One instruction spans the whole asset duration and holds the single layer.
  composition->setInstructions({av::VideoCompositionInstruction{
      av::TimeRange::make(av::Time::zero(), asset_->duration()), {layer}}});
  return composition;
}

// --- reading and writing ----------------------------------------------------------------------

void MZAssetExportSession::beginReadWriteOnAudio() {
  // Enters the group only when the side has an input, and flags that a leave is owed.
  if (!audioInput_) return;
  group_->enter();
  needsLeaveAudio_ = true;
  std::weak_ptr<MZAssetExportSession> weak =
      std::static_pointer_cast<MZAssetExportSession>(shared_from_this());
  // The weak capture keeps the writer's callback from holding the session alive.
  audioInput_->requestMediaDataWhenReadyOnQueue(audioQueue_, [weak] {
    if (auto self = weak.lock()) self->readWrite(false);
  });
}

void MZAssetExportSession::beginReadWriteOnVideo() {
  if (!videoInput_) return;
  group_->enter();
  needsLeaveVideo_ = true;
  std::weak_ptr<MZAssetExportSession> weak =
      std::static_pointer_cast<MZAssetExportSession>(shared_from_this());
  videoInput_->requestMediaDataWhenReadyOnQueue(videoQueue_, [weak] {
    if (auto self = weak.lock()) self->readWrite(true);
  });
}

bool MZAssetExportSession::readWrite(bool video) {
  std::shared_ptr<av::AssetWriterInput> input;
  std::shared_ptr<av::AssetReaderOutput> output;
  std::shared_ptr<av::AssetWriterInputPixelBufferAdaptor> adaptor;
  {
    base::MutexLock lock(mutex_);
    input = video ? videoInput_ : audioInput_;
    output = video ? videoOutput_ : audioOutput_;
    adaptor = adaptor_;
  }
  // A side without an input or an output, as after reset, is ignored.
  if (!input || !output) return false;
  auto delegate = delegate_.lock();
  // The render hook applies only to video, and only when the delegate implements it.
  const bool hook = video && delegate && delegate->implementsRenderFrame();
  // Pulls samples while the writer input wants more. Cancellation stops the loop and leaves the
  // group leave to cancelExport.
  while (input->isReadyForMoreMediaData() && !cancelled_) {
    av::SampleBufferRef sample = output->copyNextSampleBuffer();
    bool appended = false;
    if (sample) {
      if (!video) {
        appended = input->appendSampleBuffer(sample);
        // Progress counts from the range's start, as the video side does.
        if (appended) didAppendToInput(input, sample->presentationTimeStamp() - timeRange_.start);
      } else {
        // The time relative to the range start, used for progress and handed to the delegate.
        const av::Time time = sample->presentationTimeStamp() - timeRange_.start;
        if (hook) {
          auto pool = adaptor ? adaptor->pixelBufferPool() : nullptr;
          // If the adaptor has no pool, or the pool yields no buffer, the unrendered sample is
          // appended instead.
          av::PixelBufferRef buffer = pool ? pool->createPixelBuffer() : nullptr;
          if (buffer) {
            delegate->assetExportSessionRenderFrame(*this, sample->imageBuffer(), time, buffer);
            // The writer's session starts at the range's start: the sample's own time keeps
            // the frame where the sound is.
            appended = adaptor->appendPixelBuffer(buffer, sample->presentationTimeStamp());
          } else {
            base::log(base::LogLevel::kError, "Failed to create pixel buffer");
            appended = input->appendSampleBuffer(sample);
          }
        } else {
          appended = input->appendSampleBuffer(sample);
        }
        if (appended) didAppendToInput(input, time);
      }
    }
    // After a successful append, the loop continues while the input is ready; otherwise it returns
    // and waits for the next ready callback.
    if (sample && appended) {
      if (input->isReadyForMoreMediaData()) continue;
      return true;
    }
    // A missing sample, or a refused append, ends the side: the input is finished and the group is
    // left once. The flag swap under the lock means readWrite and cancelExport never both leave.
    markInputComplete(input, std::nullopt);
    bool leave = false;
    {
      base::MutexLock lock(mutex_);
      bool& flag = video ? needsLeaveVideo_ : needsLeaveAudio_;
      leave = flag;
      flag = false;
    }
    if (leave) group_->leave();
    return false;
  }
  // Reached when the input stops being ready or the export was cancelled; the group stays entered
  // for this side.
  return true;
}

void MZAssetExportSession::markInputComplete(const std::shared_ptr<av::AssetWriterInput>& input,
                                             std::optional<ns::Error> error) {
  std::shared_ptr<av::AssetReader> reader;
  std::shared_ptr<av::AssetWriter> writer;
  {
    base::MutexLock lock(mutex_);
    reader = reader_;
    writer = writer_;
  }
  // A failed reader's error is stored ahead of one passed in; this file always passes nullopt.
  if (reader && reader->status() == av::AssetReaderStatus::Failed) {
    storeError(reader->error().value_or(ns::Error()));
  } else if (error) {
    storeError(*error);
  }
  // The input is not finished once the writer is cancelled.
  if (writer && writer->status() != av::AssetWriterStatus::Cancelled) input->markAsFinished();
}

void MZAssetExportSession::didAppendToInput(const std::shared_ptr<av::AssetWriterInput>& input,
                                            const av::Time& time) {
  std::shared_ptr<av::AssetWriterInput> video;
  {
    base::MutexLock lock(mutex_);
    video = videoInput_;
  }
  // When there is a video input, only it drives progress; audio drives progress only in audio-only
  // exports.
  if (input != video && video) return;
  // For example, 5 s appended of a 20 s export gives 0.25, and a zero duration reports 1.
  setProgress(duration_ == 0 ? 1.0f : static_cast<float>(time.seconds() / duration_));
}

void MZAssetExportSession::setProgress(float progress) {
  auto main = dispatch::MainQueue::shared();
  // Hops to the main queue so that progress_ and the delegate call always happen there. The weak
  // capture drops updates for a destroyed session.
  if (!main->isCurrent()) {
    std::weak_ptr<MZAssetExportSession> weak =
        std::static_pointer_cast<MZAssetExportSession>(shared_from_this());
    main->async([weak, progress] {
      if (auto self = weak.lock()) self->setProgress(progress);
    });
    return;
  }
  progress_ = progress;
  if (auto delegate = delegate_.lock()) delegate->assetExportSessionDidProgress(*this);
}

void MZAssetExportSession::groupEmptied() {
  std::shared_ptr<av::AssetWriter> writer;
  std::shared_ptr<av::AssetReader> reader;
  bool stored;
  {
    base::MutexLock lock(mutex_);
    writer = writer_;
    reader = reader_;
    stored = error_.has_value();
  }
  if (!writer) return;
  // An error stored by markInputComplete, or earlier, ends the export without finishing the file.
  if (stored) {
    // A reader that failed on the way: nothing half-written stays, and the export failed.
    if (writer->status() == av::AssetWriterStatus::Writing) {
      writer->cancelWriting();
      base::MutexLock lock(mutex_);
      failedByReader_ = true;
    }
    complete();
    return;
  }
  // Without a stored error, the writer's own error decides whether the file is finished.
  if (auto error = writer->error()) storeError(*error);
  {
    base::MutexLock lock(mutex_);
    stored = error_.has_value();
  }
  if (!stored && writer->status() != av::AssetWriterStatus::Cancelled) {
    std::weak_ptr<MZAssetExportSession> weak =
        std::static_pointer_cast<MZAssetExportSession>(shared_from_this());
    // The writer is captured strongly so it outlives reset(), and its result is handled back on
    // the main queue.
    writer->finishWritingWithCompletionHandler([weak, writer] {
      dispatch::MainQueue::shared()->async([weak, writer] {
        auto self = weak.lock();
        if (!self) return;
        if (auto error = writer->error()) self->storeError(*error);
        self->complete();
      });
    });
    return;
  }
  complete();
}

void MZAssetExportSession::complete() {
  // A cancelled export keeps its last progress instead of jumping to 1.
  if (!cancelled_) setProgress(1);
  std::shared_ptr<av::AssetWriter> writer;
  ns::OnceFunction<void()> block;
  {
    base::MutexLock lock(mutex_);
    writer = writer_;
    block = std::move(completionHandler_);
    completionHandler_ = nullptr;
  }
  // Failed or cancelled output files are deleted before the handler runs.
  if (writer && (writer->status() == av::AssetWriterStatus::Failed ||
                 writer->status() == av::AssetWriterStatus::Cancelled)) {
    removeFile(writer->outputURL());
  }
  // The handler runs before reset(), so inside it status() and error() still report this export.
  // Afterwards they report 0 and no error.
  if (block) std::move(block)();
  reset();
}

// Drops every per-export object and result, but keeps the settings, the output URL, the needsLeave
// flags and cancelled_.
void MZAssetExportSession::reset() {
  base::MutexLock lock(mutex_);
  error_.reset();
  failedByReader_ = false;
  progress_ = 0;
  inputBufferSize_ = {};
  reader_.reset();
  audioOutput_.reset();
  videoOutput_.reset();
  writer_.reset();
  audioInput_.reset();
  videoInput_.reset();
  adaptor_.reset();
  completionHandler_ = nullptr;
}

void MZAssetExportSession::cancelExport() {
  // Setting the flag first makes any running readWrite loop stop at its next check.
  cancelled_ = true;
  // The nested sync calls wait for any readWrite running on each queue, then settle that side's
  // owed leave, so each side leaves the group at most once. The reader and writer are cancelled
  // only after both sides have left.
  videoQueue_->sync([this] {
    bool leave;
    {
      base::MutexLock lock(mutex_);
      leave = needsLeaveVideo_;
      needsLeaveVideo_ = false;
    }
    if (leave) group_->leave();
    audioQueue_->sync([this] {
      bool leaveAudio;
      {
        base::MutexLock lock(mutex_);
        leaveAudio = needsLeaveAudio_;
        needsLeaveAudio_ = false;
      }
      if (leaveAudio) group_->leave();
      std::shared_ptr<av::AssetReader> reader;
      std::shared_ptr<av::AssetWriter> writer;
      {
        base::MutexLock lock(mutex_);
        reader = reader_;
        writer = writer_;
      }
      if (reader) reader->cancelReading();
      if (writer) writer->cancelWriting();
    });
  });
}
