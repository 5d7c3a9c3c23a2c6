/*
 * Declares a collection-view cell for one sticker, registered under its class-name identifier. It
 * holds its image view weakly and carries a free-form text tag that is cleared on reuse.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/CollectionViewCell.h"

namespace ui {
class ImageView;
}

// A plain sticker cell with a tag. Main thread.
class MZStickerCollectionViewCell : public ui::CollectionViewCell {
 public:
  static std::string identifier() { return "MZStickerCollectionViewCell"; }
  explicit MZStickerCollectionViewCell(const cg::Rect& frame = {});

  const std::string& mz_tagStr() const { return tag_; }
  void setMz_tagStr(std::string tag) { tag_ = std::move(tag); }
  std::shared_ptr<ui::ImageView> mz_imageView() const { return imageView_.lock(); }

  void layoutSubviews() override;
  void prepareForReuse() override;

 private:
  std::string tag_;
  std::weak_ptr<ui::ImageView> imageView_;
};
