#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/graphics/Rect.h"

// What the gallery, the camera and the photo editor share of a page's media options: where files
// go, crop to size, JPEG quality, compression choices, popover anchor, animation. Parsed once per
// call, then only read; one thread at a time.
class PGBaseOption {
 public:
  PGBaseOption() = default;
  virtual ~PGBaseOption() = default;

  // The keys read inside the options' "crop" dictionary, and only there.
  static constexpr std::array<std::string_view, 5> kCropKeys = {"width", "height", "quality",
                                                                "resize", "saveToAlbum"};

  // The save path under the "filename" key, else "_doc/gallery_temp/". The staff rectangle (the
  // calling page's bounds) is the reference for page-relative measurements.
  void parse(const Json& options, const cg::Rect& staffRect);

  const std::optional<std::string>& savePath() const { return savePath_; }
  void setSavePath(std::optional<std::string> path) { savePath_ = std::move(path); }
  const cg::Rect& rect() const { return rect_; }
  void setRect(const cg::Rect& rect) { rect_ = rect; }
  bool rectValid() const { return rectValid_; }
  void setRectValid(bool valid) { rectValid_ = valid; }
  const std::string& callbackId() const { return callbackId_; }
  void setCallbackId(std::string callbackId) { callbackId_ = std::move(callbackId); }
  bool animation() const { return animation_; }
  void setAnimation(bool animation) { animation_ = animation; }
  int cropWidth() const { return cropWidth_; }
  void setCropWidth(int width) { cropWidth_ = width; }
  int cropHeight() const { return cropHeight_; }
  void setCropHeight(int height) { cropHeight_ = height; }
  int quality() const { return quality_; }
  void setQuality(int quality) { quality_ = quality; }
  bool resize() const { return resize_; }
  void setResize(bool resize) { resize_ = resize; }
  bool saveToAlbum() const { return saveToAlbum_; }
  void setSaveToAlbum(bool save) { saveToAlbum_ = save; }
  // The page's crop dictionary as given; null when no crop was asked.
  const Json& crop() const { return crop_; }
  void setCrop(Json crop) { crop_ = std::move(crop); }
  bool videoCompress() const { return videoCompress_; }
  void setVideoCompress(bool compress) { videoCompress_ = compress; }
  // 0 compressed only, 1 original only, 2 the user chooses.
  long compressMode() const { return compressMode_; }
  void setCompressMode(long mode) { compressMode_ = mode; }

  // A crop dictionary with both sizes at least 1.
  bool isCropToSize() const { return !crop_.is_null() && cropWidth_ >= 1 && cropHeight_ >= 1; }

 protected:
  // The "crop" dictionary: sizes, quality, "resize" and "saveToAlbum".
  void parseCrop(const Json& crop);
  // "sizeType": an array naming "original" and/or "compressed".
  void parseSizeType(const Json& sizeType);

 private:
  std::optional<std::string> savePath_;
  cg::Rect rect_;
  bool rectValid_ = false;
  std::string callbackId_;
  bool animation_ = true;
  int cropWidth_ = 0;
  int cropHeight_ = 0;
  int quality_ = 0;
  bool resize_ = false;
  bool saveToAlbum_ = false;
  Json crop_;
  bool videoCompress_ = false;
  long compressMode_ = 0;
};

namespace omvi::picker {

// The value under `key` of a page's option dictionary, or null when it has none.
const Json& optionMember(const Json& dict, const std::string& key);

}  // namespace omvi::picker
