#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/objc/Object.h"

namespace av {
class Asset;
}
namespace ui {
class Image;
}

// What the video editor hands back after an export: the source, the exported file, the edit
// data, the duration and the first frame as a preview (within the screen's pixels) and as a
// poster whose shorter side is 160 points. Without an exported file the source stands in.
class MZVideoEdit : public objc::Object {
 public:
  MZVideoEdit(std::shared_ptr<av::Asset> editAsset, std::optional<ns::Url> editFinalURL, Json data);

  const std::shared_ptr<ui::Image>& editPosterImage() const { return poster_; }
  const std::shared_ptr<ui::Image>& editPreviewImage() const { return preview_; }
  const std::optional<ns::Url>& editFinalURL() const { return finalURL_; }
  const std::shared_ptr<av::Asset>& editAsset() const { return asset_; }
  const Json& editData() const { return data_; }
  double duration() const { return duration_; }

 private:
  std::shared_ptr<av::Asset> asset_;
  std::optional<ns::Url> finalURL_;
  Json data_;
  double duration_ = 0;
  std::shared_ptr<ui::Image> preview_;
  std::shared_ptr<ui::Image> poster_;
};
