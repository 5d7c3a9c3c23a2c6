#pragma once

#include <vector>

#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Size.h"
#include "platform/uikit/CollectionViewLayout.h"

namespace ui {

enum class CollectionViewScrollDirection { Vertical = 0, Horizontal = 1 };

// Items in lines: rows that stack downwards (vertical scrolling, a grid) or columns that stack to
// the right (horizontal scrolling, a pager). A line takes as many items as fit across the
// collection view's bounds less its content insets and the section insets, at least one; the
// items of a full line spread to fill it, and a last, shorter line keeps the spacing of the full
// lines above it so columns stay aligned. Items are centred along a line's depth. Sizes come
// from the delegate when it gives one, else from `itemSize`; so do each section's insets,
// spacings and header and footer room. Main thread.
class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  CollectionViewScrollDirection scrollDirection() const { return direction_; }
  void setScrollDirection(CollectionViewScrollDirection direction);
  cg::Size itemSize() const { return itemSize_; }
  void setItemSize(const cg::Size& size);
  // Between lines.
  double minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(double spacing);
  // Between items of one line.
  double minimumInteritemSpacing() const { return interitemSpacing_; }
  void setMinimumInteritemSpacing(double spacing);
  EdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(const EdgeInsets& insets);
  // Room before and after each section along the scrolling direction (no views are shown).
  cg::Size headerReferenceSize() const { return headerSize_; }
  void setHeaderReferenceSize(const cg::Size& size);
  cg::Size footerReferenceSize() const { return footerSize_; }
  void setFooterReferenceSize(const cg::Size& size);
  // Kept for callers; items are laid out at their given sizes.
  cg::Size estimatedItemSize() const { return estimatedItemSize_; }
  void setEstimatedItemSize(const cg::Size& size) { estimatedItemSize_ = size; }

  void prepareLayout() override;
  cg::Size collectionViewContentSize() const override { return contentSize_; }
  std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
      const cg::Rect& rect) const override;
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const override;

 private:
  CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
  cg::Size itemSize_{50, 50};
  double lineSpacing_ = 10;
  double interitemSpacing_ = 10;
  EdgeInsets sectionInset_;
  cg::Size headerSize_;
  cg::Size footerSize_;
  cg::Size estimatedItemSize_;
  // Frames per section, in item order.
  std::vector<std::vector<cg::Rect>> frames_;
  cg::Size contentSize_;
};

}  // namespace ui
