/*
 * Decides re-preparation from the size last prepared for, and forwards invalidation to the
 * collection view the layout is set on.
 */
#include "platform/uikit/CollectionViewLayout.h"

#include "platform/uikit/CollectionView.h"

namespace ui {

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const cg::Rect& newBounds) const {
  return newBounds.size != preparedSize_;
}

void CollectionViewLayout::invalidateLayout() {
  if (collectionView_) collectionView_->layoutDidInvalidate();
}

}  // namespace ui
