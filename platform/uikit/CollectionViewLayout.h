#pragma once

#include <optional>
#include <vector>

#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/IndexPath.h"

namespace ui {

class CollectionView;

// Where one item of a collection view goes, in the content's coordinates. Plain value.
struct CollectionViewLayoutAttributes {
  IndexPath indexPath;
  cg::Rect frame;
};

// Says where a collection view's items go and how large its content is. A collection view
// prepares its layout before it first lays out, after its data changed and after its size
// changed; the layout reads the collection view's counts and bounds then. Owned by the
// collection view it is set on. Main thread.
class CollectionViewLayout {
 public:
  virtual ~CollectionViewLayout() = default;

  // The collection view this layout is set on, or nullptr.
  CollectionView* collectionView() const { return collectionView_; }

  virtual void prepareLayout() {}
  virtual cg::Size collectionViewContentSize() const = 0;
  // The items whose frames meet `rect`, in index-path order.
  virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
      const cg::Rect& rect) const = 0;
  virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const = 0;
  // Whether moving to `newBounds` needs the layout prepared again; by default when the size
  // changes.
  virtual bool shouldInvalidateLayoutForBoundsChange(const cg::Rect& newBounds) const;
  // Has the collection view prepare the layout again at its next layout pass.
  void invalidateLayout();

 private:
  friend class CollectionView;
  // Cleared by the collection view when it lets go of this layout.
  CollectionView* collectionView_ = nullptr;
  // What the layout was last prepared for.
  cg::Size preparedSize_;
  EdgeInsets preparedInsets_;
};

}  // namespace ui
