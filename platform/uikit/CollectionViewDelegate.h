/*
 * Declares the callbacks a collection view's delegate may override, on top of the scroll-view
 * delegate. Each method has a default body: the two should-questions answer true, the
 * notifications do nothing, and each flow-layout query returns nullopt, which the flow layout
 * reads with value_or so that its own property stands.
 */
#pragma once

#include <optional>

#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Size.h"
#include "platform/uikit/IndexPath.h"
#include "platform/uikit/ScrollViewDelegate.h"

namespace ui {

// Forward declarations are enough because the methods take these types only by reference.
class CollectionView;
class CollectionViewCell;
class CollectionViewLayout;

// Told about selection and about cells coming on and going off screen; also the collection
// view's scroll-view delegate, and, for a flow layout, the size of each item. Every method is
// optional. Collection views hold their delegate weakly.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  // Default true: every item may be highlighted unless an override says no.
  virtual bool collectionView_shouldHighlightItemAtIndexPath(CollectionView& collectionView,
                                                             const IndexPath& indexPath) {
    (void)collectionView;
    (void)indexPath;
    return true;
  }
  // Default true: every item may be selected.
  virtual bool collectionView_shouldSelectItemAtIndexPath(CollectionView& collectionView,
                                                          const IndexPath& indexPath) {
    (void)collectionView;
    (void)indexPath;
    return true;
  }
  virtual void collectionView_didSelectItemAtIndexPath(CollectionView& collectionView,
                                                       const IndexPath& indexPath) {
    (void)collectionView;
    (void)indexPath;
  }
  virtual void collectionView_didDeselectItemAtIndexPath(CollectionView& collectionView,
                                                         const IndexPath& indexPath) {
    (void)collectionView;
    (void)indexPath;
  }
  virtual void collectionView_willDisplayCell_forItemAtIndexPath(CollectionView& collectionView,
                                                                 CollectionViewCell& cell,
                                                                 const IndexPath& indexPath) {
    (void)collectionView;
    (void)cell;
    (void)indexPath;
  }
  virtual void collectionView_didEndDisplayingCell_forItemAtIndexPath(
      CollectionView& collectionView, CollectionViewCell& cell, const IndexPath& indexPath) {
    (void)collectionView;
    (void)cell;
    (void)indexPath;
  }
  // A flow layout's size for the item; nullopt keeps the layout's item size.
  virtual std::optional<cg::Size> collectionView_layout_sizeForItemAtIndexPath(
      CollectionView& collectionView, CollectionViewLayout& layout, const IndexPath& indexPath) {
    (void)collectionView;
    (void)layout;
    (void)indexPath;
    // nullopt makes the flow layout fall back to its itemSize, 50 by 50 unless set.
    return std::nullopt;
  }
  // A flow layout's values for one section; nullopt keeps the layout's own.
  virtual std::optional<EdgeInsets> collectionView_layout_insetForSectionAtIndex(
      CollectionView& collectionView, CollectionViewLayout& layout, long section) {
    (void)collectionView;
    (void)layout;
    (void)section;
    // Read once per section in the flow layout's prepareLayout; nullopt keeps sectionInset.
    return std::nullopt;
  }
  virtual std::optional<double> collectionView_layout_minimumLineSpacingForSectionAtIndex(
      CollectionView& collectionView, CollectionViewLayout& layout, long section) {
    (void)collectionView;
    (void)layout;
    (void)section;
    // nullopt keeps minimumLineSpacing, the gap between lines along the scrolling direction.
    return std::nullopt;
  }
  virtual std::optional<double> collectionView_layout_minimumInteritemSpacingForSectionAtIndex(
      CollectionView& collectionView, CollectionViewLayout& layout, long section) {
    (void)collectionView;
    (void)layout;
    (void)section;
    // nullopt keeps minimumInteritemSpacing, the smallest gap within a line; full lines may spread
    // wider.
    return std::nullopt;
  }
  virtual std::optional<cg::Size> collectionView_layout_referenceSizeForHeaderInSection(
      CollectionView& collectionView, CollectionViewLayout& layout, long section) {
    (void)collectionView;
    (void)layout;
    (void)section;
    // Only the size along the scrolling direction counts: height for vertical scrolling, width for
    // horizontal.
    return std::nullopt;
  }
  virtual std::optional<cg::Size> collectionView_layout_referenceSizeForFooterInSection(
      CollectionView& collectionView, CollectionViewLayout& layout, long section) {
    (void)collectionView;
    (void)layout;
    (void)section;
    return std::nullopt;
  }

 protected:
  // Protected and non-virtual: an object cannot be deleted through this base, so implementers own
  // and destroy it by their own type; the collection view only holds it weakly.
  ~CollectionViewDelegate() = default;
};

}  // namespace ui
