/*
 * Shows one image view that fills the whole cell over a white, clipped background; the view's own
 * half-transparent white stays behind any picture the grid sets.
 */
#include "picker/QNKVAssetCameraCell.h"

#include "platform/graphics/Color.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"

QNKVAssetCameraCell::QNKVAssetCameraCell(const cg::Rect& frame) : ui::CollectionViewCell(frame) {
  setBackgroundColor(ui::Color::whiteColor());
  setClipsToBounds(true);
  imageView_ = std::make_shared<ui::ImageView>();
  imageView_->setBackgroundColor(ui::Color::colorWithWhite(1, 0.5));
  imageView_->setContentMode(ui::ViewContentMode::ScaleAspectFill);
  addSubview(imageView_);
}

void QNKVAssetCameraCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  // Follows the cell's bounds on every layout.
  imageView_->setFrame(bounds());
}
