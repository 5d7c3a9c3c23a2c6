#pragma once

#include <memory>

#include "platform/uikit/IndexPath.h"

namespace ui {

class CollectionView;
class CollectionViewCell;

// Gives a collection view its counts and the cell of each item (made with
// dequeueReusableCellWithReuseIdentifier). Collection views hold their data source weakly.
class CollectionViewDataSource {
 public:
  virtual long numberOfSectionsInCollectionView(CollectionView& collectionView) {
    (void)collectionView;
    return 1;
  }
  virtual long collectionView_numberOfItemsInSection(CollectionView& collectionView,
                                                     long section) = 0;
  virtual std::shared_ptr<CollectionViewCell> collectionView_cellForItemAtIndexPath(
      CollectionView& collectionView, const IndexPath& indexPath) = 0;

 protected:
  ~CollectionViewDataSource() = default;
};

}  // namespace ui
