/*
 * A touch that began on any control can be cancelled so the grid still scrolls; other views follow
 * the collection view's usual rule.
 */
#include "picker/QNKVCollectionView.h"

#include "platform/uikit/Control.h"
#include "platform/uikit/Layer.h"

bool QNKVCollectionView::touchesShouldCancelInContentView(ui::View* view) {
  if (dynamic_cast<ui::Control*>(view)) return true;
  return ui::CollectionView::touchesShouldCancelInContentView(view);
}
