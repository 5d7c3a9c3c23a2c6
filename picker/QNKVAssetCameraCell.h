#pragma once

#include <memory>

#include "platform/uikit/CollectionViewCell.h"

namespace ui {
class ImageView;
}  // namespace ui

// The grid's take-a-photo cell: the grid gives its image view a picture.
class QNKVAssetCameraCell : public ui::CollectionViewCell {
 public:
  explicit QNKVAssetCameraCell(const cg::Rect& frame = {});
  const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> imageView_;
};
