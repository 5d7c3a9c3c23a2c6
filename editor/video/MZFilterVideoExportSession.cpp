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
  // 1. A new export replaces the last one.
  if (exportSession_) exportSession_->cancelExport();
  progressHandler_ = nullptr;
  exportSession_.reset();
  composition_.reset();
  audioMix_.reset();
  videoComposition_.reset();
  progressHandler_ = std::move(progress);

  // 2.
  if (outputURL_) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(*outputURL_, ec))) {
      fs::remove(*outputURL_, ec);
      if (ec) {
        base::log(base::LogLevel::kError, "removeTrimPath error: " + ec.message() + " \n");
      }
    }
  }

  // 3. The range is kept inside the asset: a range beyond it would make a file without its
  // video, or a longer container than its pictures.
  const std::optional<av::TimeRange> clamped = clampedTimeRange();
  if (!clamped) {
    if (completion) completion(sessionError(-100, "exportSession init fail"));
    return;
  }
  const av::TimeRange range = *clamped;
  const av::Time d = range.duration;
  auto videoTracks = asset_ ? asset_->tracksWithMediaType(av::kMediaTypeVideo)
                            : std::vector<std::shared_ptr<av::AssetTrack>>{};
  auto audioTracks = asset_ ? asset_->tracksWithMediaType(av::kMediaTypeAudio)
                            : std::vector<std::shared_ptr<av::AssetTrack>>{};
  std::shared_ptr<av::AssetTrack> v = videoTracks.empty() ? nullptr : videoTracks.front();
  std::shared_ptr<av::AssetTrack> a = audioTracks.empty() ? nullptr : audioTracks.front();
  composition_ = av::MutableComposition::composition();

  // 4. Single precision, truncated, as the device computes it.
  const av::Time scaled =
      av::Time::make(static_cast<std::int64_t>(static_cast<float>(d.value) / rate_), d.timescale);
  const av::TimeRange fromZero = av::TimeRange::make(av::Time::zero(), d);

  // 5, 6.
  if (v && d.isNumeric()) {
    auto track = composition_->addMutableTrackWithMediaType(av::kMediaTypeVideo, 0);
    track->setPreferredTransform(v->preferredTransform());
    (void)track->insertTimeRange(range, v, av::Time::zero());
    track->scaleTimeRange(fromZero, scaled);
  }
  if (a && isOrignalSound_ && d.isNumeric()) {
    auto track = composition_->addMutableTrackWithMediaType(av::kMediaTypeAudio, 0);
    track->setPreferredTransform(a->preferredTransform());
    (void)track->insertTimeRange(range, a, av::Time::zero());
    track->scaleTimeRange(fromZero, scaled);
  }

  // 7. Background music.
  std::vector<av::AudioMixInputParameters> parameters;
  for (const auto& url : d.isNumeric() ? audioUrls_ : std::vector<ns::Url>{}) {
    auto music = av::Asset::assetWithURL(url);
    auto tracks = music->tracksWithMediaType(av::kMediaTypeAudio);
    if (tracks.empty()) continue;
    const auto& source = tracks.front();
    const av::Time length = music->duration();
    // Nothing to loop without a length (the repeats divide by it).
    if (!length.isNumeric() || length.value <= 0) continue;
    av::TimeRange piece = av::TimeRange::make(av::Time::zero(), length);
    if (av::compare(length, d) > 0) piece = fromZero;
    long repeats = 0;
    if (av::compare(piece.duration, d) < 0) {
      repeats = static_cast<long>(std::ceil(d.seconds() / piece.duration.seconds())) - 1;
    }
    auto track = composition_->addMutableTrackWithMediaType(av::kMediaTypeAudio, 0);
    track->setPreferredTransform(source->preferredTransform());
    (void)track->insertTimeRange(piece, source, av::Time::zero());
    av::Time cursor = av::Time::zero();
    for (long i = 0; i < repeats; ++i) {
      cursor = cursor + piece.duration;
      if (i == repeats - 1) {
        (void)track->insertTimeRange(av::TimeRange::make(av::Time::zero(), d - cursor), source,
                                     cursor);
      } else {
        (void)track->insertTimeRange(piece, source, cursor);
      }
    }
    track->scaleTimeRange(fromZero, scaled);
    av::AudioMixInputParameters mix(track->trackID());
    mix.setAudioTimePitchAlgorithm(av::kAudioTimePitchAlgorithmTimeDomain);
    mix.setVolumeRamp(1.0f, 0.3f, av::TimeRange::make(av::Time::zero(), scaled));
    parameters.push_back(std::move(mix));
  }
  const bool withMusic = !parameters.empty();
  // 8.
  if (!parameters.empty()) {
    audioMix_ = std::make_shared<av::MutableAudioMix>();
    audioMix_->setInputParameters(std::move(parameters));
  }

  // 9, 10.
  cg::Size renderSize = v ? v->naturalSize() : cg::Size{};
  const long orientation = orientationFromAVAssetTrack(v);
  if (orientation == 2 || orientation == 3) renderSize = {renderSize.height, renderSize.width};
  std::shared_ptr<MZFilter> frameFilter = _generateRenderingFilterForVideoSize(renderSize);
  if (!frameFilter && orientation != 0) frameFilter = MZFilter::emptyFilter();

  // 11.
  if (frameFilter) {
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

  // 12.
  exportSession_ = MZAssetExportSession::exportSessionWithAsset(composition_, 7);
  exportSession_->setVideoComposition(videoComposition_);
  exportSession_->setOutputURL(outputURL_);
  exportSession_->setOutputFileType(av::kFileTypeMPEG4);
  exportSession_->setAudioMix(audioMix_);
  exportSession_->setDelegate(
      std::dynamic_pointer_cast<MZFilterVideoExportSession>(shared_from_this()));

  // 13.
  if (asset_ && asset_->duration().timescale != 0 && exportSession_) {
    std::weak_ptr<MZFilterVideoExportSession> weak =
        std::dynamic_pointer_cast<MZFilterVideoExportSession>(shared_from_this());
    std::weak_ptr<MZAssetExportSession> inner = exportSession_;
    const std::optional<fs::path> output = outputURL_;
    // What the file must hold to count as written.
    const bool wantsVideo = static_cast<bool>(v);
    const bool wantsAudio = (a && isOrignalSound_) || withMusic;
    exportSession_->exportAsynchronouslyWithCompletionHandler([inner, output, completion,
                                                               wantsVideo, wantsAudio] {
      auto session = inner.lock();
      // Taken at once: the session resets itself when this returns.
      const long status = session ? session->status() : 0;
      std::optional<ns::Error> error = session ? session->error() : std::nullopt;
      dispatch::MainQueue::shared()->async([status, error, output, completion, wantsVideo,
                                            wantsAudio] {
        if (status == 3) {
          base::log(base::LogLevel::kInfo, "Export completed");
        } else if (status == 5) {
          base::log(base::LogLevel::kInfo, "Export canceled");
        } else if (status == 4) {
          base::log(base::LogLevel::kError,
                    "Export failed: " + (error ? error->localizedDescription() : std::string()));
        }
        if (!completion) return;
        std::error_code ec;
        const bool written = output && fs::exists(*output, ec);
        if (status == 3 && written) {
          auto file = av::Asset::assetWithURL(ns::Url::fileUrlWithPath(output->string()));
          const bool video = !file->tracksWithMediaType(av::kMediaTypeVideo).empty();
          const bool audio = !file->tracksWithMediaType(av::kMediaTypeAudio).empty();
          if ((!wantsVideo || video) && (!wantsAudio || audio)) return completion(std::nullopt);
          return completion(sessionError(-102, "The output file lacks a track"));
        }
        // Cancelled or without a file is no success.
        if (error) return completion(error);
        if (status == 3) return completion(sessionError(-102, "The output file is missing"));
        if (status == 5) return completion(sessionError(-101, "Export canceled"));
        completion(sessionError(-102, "The output file is missing"));
      });
    });
    return;
  }
  // 14.
  if (completion) completion(sessionError(-100, "exportSession init fail"));
}
