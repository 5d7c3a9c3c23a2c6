#include "platform/avfoundation/AssetImageGenerator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/AssetTrack.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Json.h"

namespace av {
namespace {

constexpr double kEpsilon = 1e-6;

ns::Error generatorError(const std::string& message) {
  return ns::Error(kAVFoundationErrorDomain, kAVErrorUnknown,
                   Json{{ns::kLocalizedDescriptionKey, message}});
}

void failGenerating(ns::Error* error, const std::string& message) {
  if (error) *error = generatorError(message);
}

// The first video track, or the reason there is none.
std::shared_ptr<AssetTrack> videoTrackOf(const std::shared_ptr<Asset>& asset, ns::Error* error) {
  if (!asset) {
    failGenerating(error, "No asset");
    return nullptr;
  }
  auto videoTracks = asset->tracksWithMediaType(kMediaTypeVideo);
  if (!videoTracks.empty()) return videoTracks.front();
  ns::Error loadError;
  if (asset->statusOfValueForKey(kAssetKeyTracks, &loadError) == KeyValueStatus::Failed) {
    if (error) *error = loadError;
  } else {
    failGenerating(error, "The asset has no pictures");
  }
  return nullptr;
}

// A decoded frame as an upright picture fitting `maximumSize`.
cg::ImageRef generatorPictureOf(const AVFrame& picture, int turns, const cg::Size& maximumSize,
                                ns::Error* error) {
  const int uprightW = turns % 2 ? picture.height : picture.width;
  const int uprightH = turns % 2 ? picture.width : picture.height;
  double scale = 1;
  if (maximumSize.width > 0) scale = std::min(scale, maximumSize.width / uprightW);
  if (maximumSize.height > 0) scale = std::min(scale, maximumSize.height / uprightH);
  const int width = std::max(1, static_cast<int>(std::lround(uprightW * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(uprightH * scale)));
  pipeline::FrameConverter converter(turns, width, height, PixelFormat::BGRA32, false);
  auto converted = converter.convert(picture);
  if (!converted) {
    if (error) *error = converted.error();
    return nullptr;
  }
  const PixelBufferRef& buffer = *converted;
  // BGRA bytes are the native-endian 0xAARRGGBB words of an opaque picture on this machine.
  auto image =
      cg::Image::createWithPixels(width, height, buffer->baseAddressOfPlane(0),
                                  buffer->bytesPerRowOfPlane(0), cg::ImageAlphaInfo::NoneSkipFirst);
  if (!image) failGenerating(error, "Cannot allocate the picture");
  return image;
}

// Without a number (the default, any distance) the exact frame is decoded all the same: taking
// whatever frame comes first could leave a long stretch of the video showing one early frame.
double toleranceSeconds(const Time& tolerance) {
  if (!tolerance.isNumeric()) return 0;
  return std::max(0.0, tolerance.seconds());
}

double wantedSeconds(const Time& time) {
  return time.isNumeric() ? std::max(0.0, time.seconds()) : 0;
}

}  // namespace

std::shared_ptr<AssetImageGenerator> AssetImageGenerator::assetImageGeneratorWithAsset(
    std::shared_ptr<Asset> asset) {
  return std::make_shared<AssetImageGenerator>(std::move(asset));
}

cg::ImageRef AssetImageGenerator::copyCGImageAtTime(Time requestedTime, Time* actualTime,
                                                    ns::Error* error) const {
  auto track = videoTrackOf(asset_, error);
  if (!track) return nullptr;
  const double wanted = wantedSeconds(requestedTime);
  const auto segments = track->segments();
  // A clip's poster: at the start of a track that plays its file from the file's start, the
  // picture showing is the file's first frame, a key frame. Nothing after it is decoded.
  const bool poster = wanted <= kEpsilon && !segments.empty() && !segments.front().isEmpty() &&
                      segments.front().source.start.seconds() <= kEpsilon &&
                      segments.front().target.start.seconds() <= kEpsilon;
  pipeline::VideoTrackFrames frames(segments, poster
                                                  ? pipeline::StreamDecoder::Reading::FirstKeyFrame
                                                  : pipeline::StreamDecoder::Reading::Frames);
  frames.seek(wanted);
  // The frame showing at the time: the latest starting by then; past the end, the last one.
  std::optional<pipeline::VideoTrackFrames::Frame> kept;
  while (auto frame = frames.next()) {
    if (kept && frame->time > wanted + kEpsilon) break;
    kept = std::move(frame);
    if (kept->time > wanted + kEpsilon || poster) break;
  }
  if (!kept) {
    if (frames.error() && error) {
      *error = *frames.error();
    } else {
      failGenerating(error, "Cannot decode the pictures");
    }
    return nullptr;
  }
  if (actualTime) *actualTime = Time::makeWithSeconds(kept->time, 600);
  const int turns = appliesTransform_ ? pipeline::quarterTurns(track->preferredTransform()) : 0;
  return generatorPictureOf(*kept->frame, turns, maximumSize_, error);
}

// What one asynchronous call asked for, copied so that it runs without the generator.
struct AssetImageGenerator::Batch {
  std::shared_ptr<Asset> asset;
  bool appliesTransform = false;
  cg::Size maximumSize;
  double before = 0, after = 0;
  std::vector<Time> times;
  CompletionHandler handler;
  std::uint64_t id = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> cancelledBefore;

  bool cancelled() const { return id < cancelledBefore->load(); }
};

void AssetImageGenerator::generateCGImagesAsynchronouslyForTimes(std::vector<Time> requestedTimes,
                                                                 CompletionHandler handler) {
  if (!handler || requestedTimes.empty()) return;
  if (!worker_) worker_ = dispatch::SerialQueue::create("av.AssetImageGenerator");
  auto batch = std::make_shared<Batch>();
  batch->asset = asset_;
  batch->appliesTransform = appliesTransform_;
  batch->maximumSize = maximumSize_;
  batch->before = toleranceSeconds(toleranceBefore_);
  batch->after = toleranceSeconds(toleranceAfter_);
  batch->times = std::move(requestedTimes);
  batch->handler = std::move(handler);
  batch->id = nextBatch_++;
  batch->cancelledBefore = cancelledBefore_;
  worker_->async([batch] { run(*batch); });
}

void AssetImageGenerator::cancelAllCGImageGeneration() { cancelledBefore_->store(nextBatch_); }

void AssetImageGenerator::run(const Batch& batch) {
  std::vector<std::size_t> order(batch.times.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return wantedSeconds(batch.times[a]) < wantedSeconds(batch.times[b]);
  });
  auto answerFailed = [&](std::size_t i, const ns::Error& error) {
    batch.handler(batch.times[i], nullptr, Time::invalid(), AssetImageGeneratorResult::Failed,
                  error);
  };
  auto answerCancelled = [&](std::size_t i) {
    batch.handler(batch.times[i], nullptr, Time::invalid(), AssetImageGeneratorResult::Cancelled,
                  std::nullopt);
  };

  ns::Error trackError;
  auto track = batch.cancelled() ? nullptr : videoTrackOf(batch.asset, &trackError);
  if (!track) {
    for (std::size_t i : order) {
      if (batch.cancelled())
        answerCancelled(i);
      else
        answerFailed(i, trackError);
    }
    return;
  }
  const int turns =
      batch.appliesTransform ? pipeline::quarterTurns(track->preferredTransform()) : 0;
  const auto segments = track->segments();
  // Times past the track's end take its last frame: it is sought just before the end.
  double trackEnd = 0;
  for (const auto& segment : segments) {
    if (!segment.isEmpty()) trackEnd = std::max(trackEnd, segment.target.end().seconds());
  }
  pipeline::VideoTrackFrames frames(segments);
  using Frame = pipeline::VideoTrackFrames::Frame;
  // The latest frame taken (showing at the last time) and one read beyond it, if any.
  std::optional<Frame> shown, ahead;
  bool started = false, ended = false;
  for (std::size_t i : order) {
    if (batch.cancelled()) {
      answerCancelled(i);
      continue;
    }
    const double wanted = std::min(wantedSeconds(batch.times[i]), std::max(0.0, trackEnd - 1e-3));
    const double decodedUpTo = ahead ? ahead->time : shown ? shown->time : -1;
    const bool behind = shown && shown->time > wanted + kEpsilon;
    if (!started || behind ||
        (!ended && decodedUpTo < wanted - kEpsilon && frames.seekSkipsAhead(decodedUpTo, wanted))) {
      frames.seek(wanted);
      shown.reset();
      ahead.reset();
      started = true;
      ended = false;
    }
    // Decode forward: the first frame within the tolerance before the time serves at once;
    // otherwise the frame showing at the time, or the next one within the tolerance after.
    std::optional<Frame>* answer = nullptr;
    while (!answer) {
      if (!ahead && !ended) {
        ahead = frames.next();
        if (!ahead) ended = true;
      }
      if (!ahead) break;
      if (ahead->time <= wanted + kEpsilon) {
        shown = std::move(ahead);
        ahead.reset();
        if (shown->time >= wanted - batch.before - kEpsilon) answer = &shown;
        continue;
      }
      if (!shown || (shown->time < wanted - batch.before - kEpsilon &&
                     ahead->time <= wanted + batch.after + kEpsilon)) {
        // Nothing shows before it (a first frame late), or only the later frame is close enough.
        if (!shown || ahead->time - wanted < wanted - shown->time) {
          answer = &ahead;
          break;
        }
      }
      break;
    }
    if (!answer && shown) answer = &shown;
    if (!answer) {
      answerFailed(i,
                   frames.error() ? *frames.error() : generatorError("Cannot decode the pictures"));
      continue;
    }
    ns::Error error;
    cg::ImageRef image = generatorPictureOf(*(*answer)->frame, turns, batch.maximumSize, &error);
    if (!image) {
      answerFailed(i, error);
      continue;
    }
    batch.handler(batch.times[i], std::move(image), Time::makeWithSeconds((*answer)->time, 600),
                  AssetImageGeneratorResult::Succeeded, std::nullopt);
  }
}

}  // namespace av
