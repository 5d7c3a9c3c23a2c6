#include "editor/video/MZFilterVideoExportSession.h"

#include <cmath>
#include <system_error>

#include "editor/toolkit/MZFilter.h"
#include "editor/toolkit/MZMutableFilter.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/base/Log.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/VideoCompositing.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

namespace {

namespace fs = std::filesystem;

ns::Error sessionError(long code, const char* description) {
  return ns::Error(kMZFilterVideoExportSessionErrorDomain, code,
                   Json{{ns::kLocalizedDescriptionKey, description}});
}

// The asset's first track of a media type; null when it has none.
std::shared_ptr<av::AssetTrack> firstTrackOf(const std::shared_ptr<av::Asset>& asset,
                                             const std::string& mediaType) {
  if (!asset) return nullptr;
  auto tracks = asset->tracksWithMediaType(mediaType);
  return tracks.empty() ? nullptr : tracks.front();
}

// Inserts `range` of `source` at time zero of a new composition track with the source's
// transform, then scales it from the range's length to `scaled`, so it plays at the rate.
void addScaledTrack(av::MutableComposition& composition, const std::string& mediaType,
                    const std::shared_ptr<av::AssetTrack>& source, const av::TimeRange& range,
                    av::Time scaled) {
  auto track = composition.addMutableTrackWithMediaType(mediaType, 0);
  track->setPreferredTransform(source->preferredTransform());
  (void)track->insertTimeRange(range, source, av::Time::zero());
  track->scaleTimeRange(av::TimeRange::make(av::Time::zero(), range.duration), scaled);
}

// One music file on a new audio track as long as the video (`length`): its first audio track,
// cut to `length` when longer, else repeated from zero with the last repeat cut so that the track
// ends exactly at `length`; then scaled to `scaled` like the video. Its mix keeps the pitch and
// ramps the volume from full to 30 % over the scaled length. Nothing for a file without sound.
std::optional<av::AudioMixInputParameters> addLoopedMusic(av::MutableComposition& composition,
                                                          const ns::Url& url, av::Time length,
                                                          av::Time scaled) {
  auto music = av::Asset::assetWithURL(url);
  auto tracks = music->tracksWithMediaType(av::kMediaTypeAudio);
  if (tracks.empty()) return std::nullopt;
  const auto& source = tracks.front();
  const av::Time musicLength = music->duration();
  // Nothing to loop without a length (the repeats divide by it).
  if (!musicLength.isNumeric() || musicLength.value <= 0) return std::nullopt;
  const av::TimeRange fromZero = av::TimeRange::make(av::Time::zero(), length);
  av::TimeRange piece = av::TimeRange::make(av::Time::zero(), musicLength);
  if (av::compare(musicLength, length) > 0) piece = fromZero;
  long repeats = 0;
  if (av::compare(piece.duration, length) < 0) {
    repeats = static_cast<long>(std::ceil(length.seconds() / piece.duration.seconds())) - 1;
  }
  auto track = composition.addMutableTrackWithMediaType(av::kMediaTypeAudio, 0);
  track->setPreferredTransform(source->preferredTransform());
  (void)track->insertTimeRange(piece, source, av::Time::zero());
  av::Time cursor = av::Time::zero();
  for (long i = 0; i < repeats; ++i) {
    cursor = cursor + piece.duration;
    if (i == repeats - 1) {
      (void)track->insertTimeRange(av::TimeRange::make(av::Time::zero(), length - cursor), source,
                                   cursor);
    } else {
      (void)track->insertTimeRange(piece, source, cursor);
    }
  }
  track->scaleTimeRange(fromZero, scaled);
  av::AudioMixInputParameters mix(track->trackID());
  mix.setAudioTimePitchAlgorithm(av::kAudioTimePitchAlgorithmTimeDomain);
  mix.setVolumeRamp(1.0f, 0.3f, av::TimeRange::make(av::Time::zero(), scaled));
  return mix;
}

// The render size: the video track's natural size, turned for a quarter turn either way.
cg::Size renderSizeOf(const std::shared_ptr<av::AssetTrack>& video, long orientation) {
  const cg::Size natural = video ? video->naturalSize() : cg::Size{};
  if (orientation == 2 || orientation == 3) return {natural.height, natural.width};
  return natural;
}

// What the written file must be to count as a success.
struct ExpectedOutput {
  std::optional<fs::path> path;
  bool video = false;  // the source has a video track
  bool audio = false;  // the source's own sound is kept, or music lies under it
};

// The log line for how the inner session ended: completed, cancelled or failed.
void logExportEnd(long status, const std::optional<ns::Error>& error) {
  if (status == 3) {
    base::log(base::LogLevel::kInfo, "Export completed");
  } else if (status == 5) {
    base::log(base::LogLevel::kInfo, "Export canceled");
  } else if (status == 4) {
    base::log(base::LogLevel::kError,
              "Export failed: " + (error ? error->localizedDescription() : std::string()));
  }
}

// What the completion block hears: success only when the session completed and its file holds
// every track it should; otherwise the session's error, or why the file does not count. A
// cancelled export, or one without a file, is no success.
ns::Result<void> exportOutcome(long status, const std::optional<ns::Error>& error,
                               const ExpectedOutput& expected) {
  std::error_code ec;
  const bool written = expected.path && fs::exists(*expected.path, ec);
  if (status == 3 && written) {
    auto file = av::Asset::assetWithURL(ns::Url::fileUrlWithPath(expected.path->string()));
    const bool video = !file->tracksWithMediaType(av::kMediaTypeVideo).empty();
    const bool audio = !file->tracksWithMediaType(av::kMediaTypeAudio).empty();
    if ((!expected.video || video) && (!expected.audio || audio)) return {};
    return sessionError(-102, "The output file lacks a track");
  }
  if (error) return *error;
  if (status == 3) return sessionError(-102, "The output file is missing");
  if (status == 5) return sessionError(-101, "Export canceled");
  return sessionError(-102, "The output file is missing");
}

}  // namespace

std::shared_ptr<MZFilterVideoExportSession> MZFilterVideoExportSession::sessionWithAsset(
    std::shared_ptr<av::Asset> asset) {
  return std::make_shared<MZFilterVideoExportSession>(std::move(asset));
}

std::shared_ptr<MZFilterVideoExportSession> MZFilterVideoExportSession::sessionWithURL(
    const ns::Url& url) {
  return sessionWithAsset(av::Asset::assetWithURL(url));
}

MZFilterVideoExportSession::MZFilterVideoExportSession(std::shared_ptr<av::Asset> asset)
    : asset_(std::move(asset)) {
  timeRange_ =
      av::TimeRange::make(av::Time::zero(), asset_ ? asset_->duration() : av::Time::invalid());
}

MZFilterVideoExportSession::~MZFilterVideoExportSession() {
  if (exportSession_) exportSession_->cancelExport();
  exportSession_.reset();
  composition_.reset();
  videoComposition_.reset();
}

long MZFilterVideoExportSession::orientationFromAVAssetTrack(
    const std::shared_ptr<av::AssetTrack>& track) {
  if (!track) return 0;
  const cg::AffineTransform t = track->preferredTransform();
  auto is = [&](double a, double b, double c, double d) {
    return t.a == a && t.b == b && t.c == c && t.d == d;
  };
  if (is(0, 1, -1, 0)) return 3;
  if (is(0, -1, 1, 0)) return 2;
  if (is(1, 0, 0, 1)) return 0;
  if (is(-1, 0, 0, -1)) return 1;
  return 0;
}

double MZFilterVideoExportSession::roundedOverlaySide(double value) {
  const double whole = std::trunc(value);
  const double fraction = value - whole;
  if (fraction > 0.59) return std::trunc(value + 0.5);
  if (fraction > 0.1 && fraction < 0.59) return whole + 0.5;
  return whole;
}

cg::ImageRef MZFilterVideoExportSession::_generateWaterImageForVideoSize(cg::Size size) const {
  if (!overlayView_) return nullptr;
  const cg::Rect frame = overlayView_->frame();
  const cg::Size rounded{roundedOverlaySide(frame.size.width),
                         roundedOverlaySide(frame.size.height)};
  if (!(rounded.width > 0 && rounded.height > 0 && size.width >= 1 && size.height >= 1)) {
    return nullptr;
  }
  ui::GraphicsBeginImageContextWithOptions(rounded, false, ui::mainScreenScale());
  if (auto context = ui::GraphicsGetCurrentContext())
    overlayView_->layer()->renderInContext(context);
  auto drawn = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  if (!drawn) return nullptr;
  ui::GraphicsBeginImageContextWithOptions(size, false, 1);
  drawn->drawInRect(cg::Rect{0, 0, size.width, size.height});
  auto stretched = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  return stretched ? stretched->CGImage() : nullptr;
}

std::shared_ptr<MZFilter> MZFilterVideoExportSession::_generateWaterFilterForVideoSize(
    cg::Size size) const {
  if (!overlayView_) return nullptr;
  cg::ImageRef image = _generateWaterImageForVideoSize(size);
  if (!image) return nullptr;
  return MZFilter::filterWithCIImage(ci::Image::imageWithCGImage(image));
}

std::shared_ptr<MZFilter> MZFilterVideoExportSession::_generateRenderingFilterForVideoSize(
    cg::Size size) const {
  std::shared_ptr<MZFilter> overlay = _generateWaterFilterForVideoSize(size);
  std::shared_ptr<MZFilter> result;
  if (!filter_) {
    result = overlay;
  } else if (overlay) {
    auto group = std::make_shared<MZMutableFilter>();
    group->addSubFilter(filter_);
    group->addSubFilter(overlay);
    result = group;
  } else {
    result = filter_;
  }
  if (result && result->isEmpty()) return nullptr;
  return result;
}

std::optional<av::TimeRange> MZFilterVideoExportSession::clampedTimeRange() const {
  if (!asset_) return std::nullopt;
  const av::Time total = asset_->duration();
  const av::TimeRange& asked = timeRange_;
  if (!total.isNumeric() || !asked.isValid() || !asked.start.isNumeric()) return std::nullopt;
  const av::Time zero = av::Time::make(0, total.timescale);
  const av::Time start = av::maximum(asked.start, zero);
  const av::Time end =
      asked.duration.positiveInfinity ? total : av::minimum(asked.start + asked.duration, total);
  if (av::compare(end, start) <= 0) return std::nullopt;
  return av::TimeRange::fromTimeToTime(start, end);
}

void MZFilterVideoExportSession::assetExportSessionDidProgress(MZAssetExportSession& session) {
  if (progressHandler_) progressHandler_(session.progress());
}

void MZFilterVideoExportSession::cancelExport() {
  if (exportSession_) exportSession_->cancelExport();
}

void MZFilterVideoExportSession::exportAsynchronouslyWithCompletionHandler(
    CompletionHandler completion, ProgressHandler progress) {
  replaceLastExport(std::move(progress));
  removeExistingOutput();

  // The range is kept inside the asset: a range beyond it would make a file without its video, or
  // a longer container than its pictures.
  const std::optional<av::TimeRange> clamped = clampedTimeRange();
  if (!clamped) {
    if (completion) std::move(completion)(sessionError(-100, "exportSession init fail"));
    return;
  }
  const av::TimeRange range = *clamped;
  const av::Time d = range.duration;
  // The source's first video and first audio track (either may be missing) go into a new, empty
  // composition.
  std::shared_ptr<av::AssetTrack> v = firstTrackOf(asset_, av::kMediaTypeVideo);
  std::shared_ptr<av::AssetTrack> a = firstTrackOf(asset_, av::kMediaTypeAudio);
  composition_ = av::MutableComposition::composition();
  // The scaled length: the range's length divided by the rate, in single precision and
  // truncated, as the device computes it.
  const av::Time scaled =
      av::Time::make(static_cast<std::int64_t>(static_cast<float>(d.value) / rate_), d.timescale);
  // The video, and the source's own sound when it is kept (at full volume, without a mix).
  if (v && d.isNumeric()) addScaledTrack(*composition_, av::kMediaTypeVideo, v, range, scaled);
  if (a && isOrignalSound_ && d.isNumeric()) {
    addScaledTrack(*composition_, av::kMediaTypeAudio, a, range, scaled);
  }
  const bool withMusic = addBackgroundMusic(d, scaled);
  makeVideoComposition(v);
  makeInnerSession();

  // Only an asset with a usable duration is exported; otherwise the completion block hears at
  // once, on this thread, that the export could not start.
  if (asset_ && asset_->duration().timescale != 0 && exportSession_) {
    startInnerSession(std::move(completion), static_cast<bool>(v),
                      (a && isOrignalSound_) || withMusic);
    return;
  }
  if (completion) std::move(completion)(sessionError(-100, "exportSession init fail"));
}

void MZFilterVideoExportSession::replaceLastExport(ProgressHandler progress) {
  if (exportSession_) exportSession_->cancelExport();
  progressHandler_ = nullptr;
  exportSession_.reset();
  composition_.reset();
  audioMix_.reset();
  videoComposition_.reset();
  progressHandler_ = std::move(progress);
}

void MZFilterVideoExportSession::removeExistingOutput() const {
  if (!outputURL_) return;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(*outputURL_, ec))) {
    fs::remove(*outputURL_, ec);
    if (ec) {
      base::log(base::LogLevel::kError, "removeTrimPath error: " + ec.message() + " \n");
    }
  }
}

bool MZFilterVideoExportSession::addBackgroundMusic(av::Time length, av::Time scaled) {
  if (!length.isNumeric()) return false;
  std::vector<av::AudioMixInputParameters> parameters;
  for (const ns::Url& url : audioUrls_) {
    if (auto mix = addLoopedMusic(*composition_, url, length, scaled)) {
      parameters.push_back(std::move(*mix));
    }
  }
  if (parameters.empty()) return false;
  audioMix_ = std::make_shared<av::MutableAudioMix>();
  audioMix_->setInputParameters(std::move(parameters));
  return true;
}

void MZFilterVideoExportSession::makeVideoComposition(
    const std::shared_ptr<av::AssetTrack>& video) {
  const long orientation = orientationFromAVAssetTrack(video);
  const cg::Size renderSize = renderSizeOf(video, orientation);
  // A turned video gets a video composition even without a filter or an overlay.
  std::shared_ptr<MZFilter> frameFilter = _generateRenderingFilterForVideoSize(renderSize);
  if (!frameFilter && orientation != 0) frameFilter = MZFilter::emptyFilter();
  if (!frameFilter) return;
  if (!context_) {
    context_ = ci::Context::contextWithOptions(ci::ContextOptions{false, false});
  }
  std::shared_ptr<ci::Context> context = context_;
  videoComposition_ = ci::videoCompositionWithAsset(
      composition_, [frameFilter, context](ci::AsynchronousCIImageFilteringRequest& request) {
        ci::ImageRef source = request.sourceImage();
        ci::ImageRef filtered =
            frameFilter->imageByProcessingImage(source, request.compositionTime().seconds());
        request.finishWithImage(filtered ? filtered : source, context);
      });
  videoComposition_->setFrameDuration(av::Time::make(1, 30));
  videoComposition_->setRenderSize(renderSize);
}

void MZFilterVideoExportSession::makeInnerSession() {
  exportSession_ = MZAssetExportSession::exportSessionWithAsset(composition_, 7);
  exportSession_->setVideoComposition(videoComposition_);
  exportSession_->setOutputURL(outputURL_);
  exportSession_->setOutputFileType(av::kFileTypeMPEG4);
  exportSession_->setAudioMix(audioMix_);
  exportSession_->setDelegate(
      std::dynamic_pointer_cast<MZFilterVideoExportSession>(shared_from_this()));
}

void MZFilterVideoExportSession::startInnerSession(CompletionHandler completion, bool wantsVideo,
                                                   bool wantsAudio) {
  std::weak_ptr<MZAssetExportSession> inner = exportSession_;
  const ExpectedOutput expected{outputURL_, wantsVideo, wantsAudio};
  exportSession_->exportAsynchronouslyWithCompletionHandler(
      [inner, expected, completion = std::move(completion)]() mutable {
        auto session = inner.lock();
        // Taken at once: the session resets itself when this returns.
        const long status = session ? session->status() : 0;
        std::optional<ns::Error> error = session ? session->error() : std::nullopt;
        dispatch::MainQueue::shared()->async(
            [status, error, expected, completion = std::move(completion)]() mutable {
              logExportEnd(status, error);
              if (completion)
                std::move(completion)(exportOutcome(status, error, expected).errorIfAny());
            });
      });
}
