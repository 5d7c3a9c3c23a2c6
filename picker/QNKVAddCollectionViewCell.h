#pragma once

#include <memory>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/View.h"

namespace ui {
class ImageView;
}  // namespace ui

// The grid's cell that adds photos to a limited library selection.
class QNKVAddCollectionViewCell : public ui::CollectionViewCell {
 public:
  explicit QNKVAddCollectionViewCell(const cg::Rect& frame = {});
  const std::shared_ptr<ui::ImageView>& imageView();
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> imageView_;
};
