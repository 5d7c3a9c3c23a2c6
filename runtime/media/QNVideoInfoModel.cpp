/*
 * Re-encodes a video through the platform export session at a chosen size, bit rate and frame
 * rate, and reports the written file and its size once the export ends. The short overload takes
 * half the first video track's natural size and the default rates, then calls the full one.
 * getVideoInfoByAsset turns the first track's size by its preferred transform and builds a
 * composition at that upright size.
 */
#include "runtime/media/QNVideoInfoModel.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/foundation/Url.h"

namespace {

std::shared_ptr<av::AssetTrack> firstVideoTrack(const std::shared_ptr<av::Asset>& asset) {
  auto tracks = asset->tracksWithMediaType(av::kMediaTypeVideo);
  return tracks.empty() ? nullptr : tracks.front();
}

// Halves, rounds, then doubles, with a floor of 2: 641 gives 320.5, which rounds to 321 and
// becomes 642; 0.4 gives 0, which is raised to 2.
int evenSide(double side) { return std::max(2, static_cast<int>(std::lround(side / 2)) * 2); }

}  // namespace

void QNVideoInfoModel::compressVideoWithVideoUrl(const ns::Url& videoUrl,
                                                 const std::string& outputPath, long biteRate,
                                                 double frameRate, double videoWidth,
                                                 double videoHeight,
                                                 CompressComplete compressComplete) {
  auto complete = [compressComplete](std::optional<Json> result) {
    if (compressComplete) compressComplete(result);
  };
  // NaN and negative sizes fail here; sizes beyond the encoder's fail in the export.
  if (!(videoWidth > 0 && videoHeight > 0) || videoWidth > 1e6 || videoHeight > 1e6) {
    return complete(std::nullopt);
  }
  auto session = av::AssetExportSession::exportSessionWithAsset(
      av::Asset::assetWithURL(videoUrl), av::kAssetExportPresetMediumQuality);
  session->setOutputURL(outputPath);
  session->setOutputFileType(av::kFileTypeMPEG4);
  session->setShouldOptimizeForNetworkUse(true);
  // A bit rate of zero or below becomes the default of 1.5 Mbit/s. A frame rate that is not finite
  // or not positive is passed as 0.
  session->setVideoSettings(av::VideoExportSettings{
      evenSide(videoWidth), evenSide(videoHeight), biteRate > 0 ? biteRate : kDefaultBitRate,
      std::isfinite(frameRate) && frameRate > 0 ? frameRate : 0});
  // The handler captures the session weakly, so the session is not kept alive by its own handler.
  // If the session is gone when the handler runs, the export counts as failed.
  std::weak_ptr<av::AssetExportSession> weak = session;
  session->exportAsynchronouslyWithCompletionHandler([weak, outputPath, complete] {
    auto session = weak.lock();
    if (!session || session->status() != av::AssetExportSessionStatus::Completed) {
      return complete(std::nullopt);
    }
    std::error_code ec;
    // When the size cannot be read, the result is still reported, with a size of 0.
    auto size = std::filesystem::file_size(outputPath, ec);
    complete(Json{{"tempFilePath", outputPath}, {"size", ec ? 0 : size}});
  });
}

void QNVideoInfoModel::compressVideoWithVideoUrl(const ns::Url& videoUrl,
                                                 const std::string& outputPath,
                                                 CompressComplete compressComplete) {
  auto track = firstVideoTrack(av::Asset::assetWithURL(videoUrl));
  if (!track) {
    if (compressComplete) compressComplete(std::nullopt);
    return;
  }
  // For example, a 1920×1080 track is compressed at 960×540, 30 fps, 1.5 Mbit/s.
  compressVideoWithVideoUrl(videoUrl, outputPath, kDefaultBitRate, kDefaultFrameRate,
                            track->naturalSize().width * kDefaultScale,
                            track->naturalSize().height * kDefaultScale,
                            std::move(compressComplete));
}

std::shared_ptr<QNVideoInfoModel> QNVideoInfoModel::getVideoInfoByAsset(
    const std::shared_ptr<av::Asset>& asset) {
  auto track = asset ? firstVideoTrack(asset) : nullptr;
  if (!track) return nullptr;
  const cg::AffineTransform transform = track->preferredTransform();
  // A quarter-turn transform swaps the sides and can make one of them negative, hence the std::abs
  // below.
  const cg::Size turned = transform.apply(track->naturalSize());
  auto model = std::make_shared<QNVideoInfoModel>();
  model->width_ = std::abs(turned.width);
  model->height_ = std::abs(turned.height);
  model->videoComposition_ = std::make_shared<av::VideoComposition>();
  model->videoComposition_->setRenderSize({model->width_, model->height_});
  model->videoComposition_->setFrameDuration(
      av::Time::make(1, static_cast<int>(kDefaultFrameRate)));
  model->videoComposition_->setLayerTransform(transform);
  return model;
}
