/*
 * Builds a sticker cell with an aspect-fit image view that covers the content view, and clears the
 * image and tag on reuse.
 */
#include "editor/toolkit/MZStickerCollectionViewCell.h"

#include "platform/uikit/ImageView.h"

MZStickerCollectionViewCell::MZStickerCollectionViewCell(const cg::Rect& frame)
    : ui::CollectionViewCell(frame) {
  // Held weakly; the content view keeps it alive.
  auto imageView = std::make_shared<ui::ImageView>(contentView()->bounds());
  imageView->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  contentView()->addSubview(imageView);
  imageView_ = imageView;
}

void MZStickerCollectionViewCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  if (auto imageView = mz_imageView()) imageView->setFrame(contentView()->bounds());
}

void MZStickerCollectionViewCell::prepareForReuse() {
  ui::CollectionViewCell::prepareForReuse();
  if (auto imageView = mz_imageView()) imageView->setImage(nullptr);
  // Clearing the image and tag keeps a reused cell from showing the previous sticker or tag.
  tag_.clear();
}
