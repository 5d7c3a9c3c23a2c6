#pragma once

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

// The grid's collection view: a touch that starts on a control may still scroll.
class QNKVCollectionView : public ui::CollectionView {
 public:
  using ui::CollectionView::CollectionView;
  bool touchesShouldCancelInContentView(ui::View* view) override;
};
