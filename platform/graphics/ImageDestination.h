#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageFormat.h"

namespace ns {
struct Error;
}

namespace cg {

struct ImageDestinationFrameProperties {
  std::optional<double> quality{};  // JPEG, 0-1; the writer's default when absent
  double delayTime = 0;             // GIF, seconds
  int orientation = 1;              // JPEG: EXIF orientation tag written when not 1
};

// Writes images into encoded data: JPEG and PNG (one image), GIF (any number of frames with their
// delays and a loop count). Finalising fails when fewer images than declared were added. One
// thread at a time.
class ImageDestination {
 public:
  static constexpr double kDefaultJPEGQuality = 0.75;

  // nullptr for a type that cannot be written or a count of 0.
  static std::unique_ptr<ImageDestination> create(std::string_view type, std::size_t count);

  void setLoopCount(int loopCount) { loopCount_ = loopCount; }
  // Images beyond the declared count are ignored.
  void addImage(ImageRef image, const ImageDestinationFrameProperties& properties = {});
  std::optional<std::vector<std::uint8_t>> finalize(ns::Error* error = nullptr);

 private:
  ImageDestination(ImageFormat format, std::size_t count) : format_(format), count_(count) {}

  ImageFormat format_;
  std::size_t count_;
  int loopCount_ = 0;
  std::vector<std::pair<ImageRef, ImageDestinationFrameProperties>> images_;
};

}  // namespace cg
