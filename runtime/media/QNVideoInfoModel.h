#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"

namespace ns {
class Url;
}
namespace av {
class Asset;
class VideoComposition;
}  // namespace av

// The runtime's video compressor: re-encodes a video file as H.264 and AAC in an MP4 at a given
// size, bit rate and frame rate (the platform's export session does the work), and describes a
// video for exports that turn it upright. Any thread; the compression runs on a background queue
// and completes there, once.
class QNVideoInfoModel : public objc::Object {
 public:
  // {"tempFilePath": the file written, "size": its length in bytes}; nothing when compression
  // failed (no file is left then).
  using CompressComplete = std::function<void(const std::optional<Json>& result)>;

  // Width and height in pixels of the stored frames (the source's display transform is kept),
  // rounded to even numbers of at least 2; a size that is not positive fails. A frame rate of 0
  // keeps the source's; a higher rate than the source's is not made up. The output file must not
  // exist yet.
  static void compressVideoWithVideoUrl(const ns::Url& videoUrl, const std::string& outputPath,
                                        long biteRate, double frameRate, double videoWidth,
                                        double videoHeight, CompressComplete compressComplete);
  // Half the size of the first video track at 30 frames per second and 1.5 Mbit/s.
  static void compressVideoWithVideoUrl(const ns::Url& videoUrl, const std::string& outputPath,
                                        CompressComplete compressComplete);

  // The first video track's upright size and a composition that draws it upright at that size,
  // 30 frames per second; nullptr without a video track.
  static std::shared_ptr<QNVideoInfoModel> getVideoInfoByAsset(
      const std::shared_ptr<av::Asset>& asset);

  static constexpr long kDefaultBitRate = 1500000;
  static constexpr double kDefaultFrameRate = 30;
  static constexpr double kDefaultScale = 0.5;

  double width() const { return width_; }
  double height() const { return height_; }
  const std::shared_ptr<av::VideoComposition>& videoComposition() const {
    return videoComposition_;
  }

 private:
  double width_ = 0;
  double height_ = 0;
  std::shared_ptr<av::VideoComposition> videoComposition_;
};
