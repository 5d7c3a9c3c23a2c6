/*
 * Draws the grid's add cell as one fixed 24×24 icon, kept centred in the content view whatever
 * size the grid gives the cell.
 */
#include "picker/QNKVAddCollectionViewCell.h"

#include "picker/Bundle.h"
#include "platform/graphics/BezierPath.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"

QNKVAddCollectionViewCell::QNKVAddCollectionViewCell(const cg::Rect& frame)
    : ui::CollectionViewCell(frame) {
  contentView()->addSubview(imageView());
}

// Creates the icon view on first call and returns the same one after; the constructor makes that
// first call, so the view is added to the content view once.
const std::shared_ptr<ui::ImageView>& QNKVAddCollectionViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("limit_add_icon"));
  }
  return imageView_;
}

void QNKVAddCollectionViewCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  auto size = contentView()->bounds().size;
  // For an 80×80 content view the icon's origin is (28, 28).
  imageView()->setFrame(cg::Rect{{(size.width - 24) / 2, (size.height - 24) / 2}, {24, 24}});
}
