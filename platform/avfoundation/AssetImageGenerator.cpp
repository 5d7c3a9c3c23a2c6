#include "platform/avfoundation/AssetImageGenerator.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/AssetTrack.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/foundation/Json.h"

namespace av {
namespace {

void fail(ns::Error* error, const std::string& message) {
  if (error) {
    *error = ns::Error(kAVFoundationErrorDomain, kAVErrorUnknown,
                       Json{{ns::kLocalizedDescriptionKey, message}});
  }
}

}  // namespace

std::shared_ptr<AssetImageGenerator> AssetImageGenerator::assetImageGeneratorWithAsset(
    std::shared_ptr<Asset> asset) {
  return std::make_shared<AssetImageGenerator>(std::move(asset));
}

cg::ImageRef AssetImageGenerator::copyCGImageAtTime(Time requestedTime, Time* actualTime,
                                                    ns::Error* error) const {
  if (!asset_) {
    fail(error, "No asset");
    return nullptr;
  }
  auto videoTracks = asset_->tracksWithMediaType(kMediaTypeVideo);
  if (videoTracks.empty()) {
    ns::Error loadError;
    if (asset_->statusOfValueForKey(kAssetKeyTracks, &loadError) == KeyValueStatus::Failed) {
      if (error) *error = loadError;
    } else {
      fail(error, "The asset has no pictures");
    }
    return nullptr;
  }
  const auto& track = videoTracks.front();
  const double wanted = requestedTime.isNumeric() ? std::max(0.0, requestedTime.seconds()) : 0;
  pipeline::VideoTrackFrames frames(track->segments());
  frames.seek(wanted);
  // The frame showing at the time: the latest starting by then; past the end, the last one.
  std::optional<pipeline::VideoTrackFrames::Frame> kept;
  while (auto frame = frames.next()) {
    if (kept && frame->time > wanted + 1e-6) break;
    kept = std::move(frame);
    if (kept->time > wanted + 1e-6) break;
  }
  if (!kept) {
    if (frames.error() && error) {
      *error = *frames.error();
    } else {
      fail(error, "Cannot decode the pictures");
    }
    return nullptr;
  }
  if (actualTime) *actualTime = Time::makeWithSeconds(kept->time, 600);

  const AVFrame& picture = *kept->frame;
  const int turns = appliesTransform_ ? pipeline::quarterTurns(track->preferredTransform()) : 0;
  const int uprightW = turns % 2 ? picture.height : picture.width;
  const int uprightH = turns % 2 ? picture.width : picture.height;
  double scale = 1;
  if (maximumSize_.width > 0) scale = std::min(scale, maximumSize_.width / uprightW);
  if (maximumSize_.height > 0) scale = std::min(scale, maximumSize_.height / uprightH);
  const int width = std::max(1, static_cast<int>(std::lround(uprightW * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(uprightH * scale)));
  pipeline::FrameConverter converter(turns, width, height, PixelFormat::BGRA32);
  ns::Error convertError;
  PixelBufferRef buffer = converter.convert(picture, &convertError);
  if (!buffer) {
    if (error) *error = convertError;
    return nullptr;
  }
  // BGRA bytes are the native-endian 0xAARRGGBB words of an opaque picture on this machine.
  auto image = cg::Image::createWithPixels(width, height, buffer->baseAddressOfPlane(0),
                                           buffer->bytesPerRowOfPlane(0),
                                           cg::ImageAlphaInfo::NoneSkipFirst);
  if (!image) fail(error, "Cannot allocate the picture");
  return image;
}

}  // namespace av
