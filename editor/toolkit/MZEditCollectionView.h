/*
 * Declares a plain view that hosts one inner collection view with a flow layout and feeds it from
 * an array of sections of item objects, with no data source object of its own. Cells come from
 * three blocks: one picks a reuse identifier per index path, one fills a dequeued cell with its
 * item, and one handles a tap. Scroll events and the flow layout's per-section questions go to an
 * optional weak delegate whose default methods do nothing or return nullopt. A private Answers
 * object, owned by the wrapper, answers the inner view for all of these. Scroll settings and flow
 * layout settings are exposed as forwarding accessors.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Size.h"
#include "platform/objc/Object.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/CollectionViewFlowLayout.h"
#include "platform/uikit/IndexPath.h"
#include "platform/uikit/View.h"

namespace ui {
class CollectionViewCell;
class CollectionViewLayout;
class ScrollView;
}  // namespace ui

// Hears the inner collection view's scrolling. Every method is optional.
class MZEditCollectionViewScrollDelegate {
 public:
  virtual ~MZEditCollectionViewScrollDelegate() = default;
  // Each default ignores its arguments, so a delegate overrides only the events it cares about.
  virtual void scrollViewDidScroll(ui::ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewWillBeginDragging(ui::ScrollView& scrollView) { (void)scrollView; }
  // targetContentOffset is passed as a pointer so an override can write a different resting offset
  // into it.
  virtual void scrollViewWillEndDragging(ui::ScrollView& scrollView, cg::Point velocity,
                                         cg::Point* targetContentOffset) {
    (void)scrollView;
    (void)velocity;
    (void)targetContentOffset;
  }
  // decelerate tells whether the view keeps moving after the finger lifts. MZEditToolbar snaps the
  // row here only when it is false; otherwise it waits for scrollViewDidEndDecelerating.
  virtual void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) {
    (void)scrollView;
    (void)decelerate;
  }
  virtual void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) { (void)scrollView; }
};

// The edit collection view's delegate: scrolling, cells going off screen, and, when it answers
// them (a value rather than nullopt), the flow layout's questions.
class MZEditCollectionViewDelegate : public MZEditCollectionViewScrollDelegate {
 public:
  // Called with the cell that left the screen and the index path it was showing.
  virtual void collectionView_didEndDisplayingCell_forItemAtIndexPath(
      ui::CollectionView& collectionView, ui::CollectionViewCell& cell,
      const ui::IndexPath& indexPath) {
    (void)collectionView;
    (void)cell;
    (void)indexPath;
  }
  // Every layout query defaults to nullopt, so a subclass overrides only the ones it wants to
  // answer.
  virtual std::optional<cg::Size> collectionView_layout_sizeForItemAtIndexPath(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
      const ui::IndexPath& indexPath) {
    (void)collectionView;
    (void)layout;
    (void)indexPath;
    return std::nullopt;
  }
  virtual std::optional<ui::EdgeInsets> collectionView_layout_insetForSectionAtIndex(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout, long section) {
    (void)collectionView;
    (void)layout;
    (void)section;
    return std::nullopt;
  }
  virtual std::optional<double> collectionView_layout_minimumLineSpacingForSectionAtIndex(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout, long section) {
    (void)collectionView;
    (void)layout;
    (void)section;
    return std::nullopt;
  }
  virtual std::optional<double> collectionView_layout_minimumInteritemSpacingForSectionAtIndex(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout, long section) {
    (void)collectionView;
    (void)layout;
    (void)section;
    return std::nullopt;
  }
  virtual std::optional<cg::Size> collectionView_layout_referenceSizeForHeaderInSection(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout, long section) {
    (void)collectionView;
    (void)layout;
    (void)section;
    return std::nullopt;
  }
  virtual std::optional<cg::Size> collectionView_layout_referenceSizeForFooterInSection(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout, long section) {
    (void)collectionView;
    (void)layout;
    (void)section;
    return std::nullopt;
  }
};

// A view around one collection view with a flow layout, driven by three blocks and an array of
// sections (arrays of item objects) instead of a data source of its own; scrolling and the flow
// layout's questions go to a weak delegate, the common settings are its own properties. Main
// thread.
class MZEditCollectionView : public ui::View {
 public:
  using Item = objc::Id;
  using Sections = std::vector<std::vector<Item>>;
  using CellIdentifierBlock = std::function<std::string(const ui::IndexPath& indexPath)>;
  using CellConfigureBlock = std::function<void(const ui::IndexPath& indexPath, const Item& item,
                                                ui::CollectionViewCell& cell)>;
  using DidSelectBlock = std::function<void(const ui::IndexPath& indexPath, const Item& item)>;

  static constexpr const char* kDefaultCellIdentifier = "MZEditCollectionViewCell";

  // The frame defaults to an empty rectangle; MZEditToolbar passes its bar's bounds.
  explicit MZEditCollectionView(const cg::Rect& frame = {});
  ~MZEditCollectionView() override;

  const Sections& dataSources() const { return dataSources_; }
  // Only replaces the stored sections. Nothing in this setter reloads the inner view, so call
  // reloadData to show a change once cells are on screen.
  void setDataSources(Sections sections) { dataSources_ = std::move(sections); }
  // The flow layout, or nullptr after another kind of layout was set.
  const std::shared_ptr<ui::CollectionViewFlowLayout>& collectionViewLayout() const {
    return flowLayout_;
  }
  void setCollectionViewLayout(std::shared_ptr<ui::CollectionViewLayout> layout);
  // Locks the weak delegate on each call, so callers get null once its owner has released it.
  std::shared_ptr<MZEditCollectionViewDelegate> delegate() const { return delegate_.lock(); }
  // The delegate is held weakly so that one owning this view, as MZEditToolbar does through its
  // subviews, forms no retain cycle.
  void setDelegate(std::weak_ptr<MZEditCollectionViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // May return null if the inner view has been released, because the wrapper holds it only weakly.
  std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_.lock(); }

  const CellIdentifierBlock& dequeueReusableCellBlock() const { return identifierBlock_; }
  const CellConfigureBlock& cellConfigureBlock() const { return configureBlock_; }
  const DidSelectBlock& didSelectItemAtIndexPathBlock() const { return didSelectBlock_; }
  // Sets all three blocks at once; there are no separate setters for them.
  void callbackCellIdentifier_configureCell_didSelectItemAtIndexPath(CellIdentifierBlock identifier,
                                                                     CellConfigureBlock configure,
                                                                     DidSelectBlock didSelect);

  void registerClass(ui::CollectionView::CellFactory factory, const std::string& identifier);
  template <class Cell>
  void registerClass(const std::string& identifier) {
    // Cell must be default-constructible; each call of the factory makes a new shared cell.
    registerClass([] { return std::make_shared<Cell>(); }, identifier);
  }

  // Forwarded to the inner collection view.
  bool bounces() const;
  void setBounces(bool bounces);
  cg::Point contentOffset() const;
  void setContentOffset(const cg::Point& offset);
  void setContentOffset(const cg::Point& offset, bool animated);
  cg::Size contentSize() const;
  void setContentSize(const cg::Size& size);
  ui::EdgeInsets contentInset() const;
  void setContentInset(const ui::EdgeInsets& insets);
  bool isPagingEnabled() const;
  void setPagingEnabled(bool enabled);
  bool showsVerticalScrollIndicator() const;
  void setShowsVerticalScrollIndicator(bool shows);
  bool showsHorizontalScrollIndicator() const;
  void setShowsHorizontalScrollIndicator(bool shows);
  bool isPrefetchingEnabled() const;
  void setPrefetchingEnabled(bool enabled);
  void scrollRectToVisible(const cg::Rect& rect, bool animated);
  void scrollToItemAtIndexPath(const ui::IndexPath& indexPath,
                               ui::CollectionViewScrollPosition position, bool animated);
  std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(
      const ui::IndexPath& indexPath) const;
  void reloadData();
  void performBatchUpdates(const std::function<void()>& updates,
                           std::function<void(bool finished)> completion);
  void reloadItemsAtIndexPaths(const std::vector<ui::IndexPath>& indexPaths);
  std::vector<std::shared_ptr<ui::CollectionViewCell>> visibleCells() const;
  std::vector<ui::IndexPath> indexPathsForVisibleItems() const;
  // `point` in the inner collection view's coordinates.
  std::optional<ui::IndexPath> indexPathForItemAtPoint(const cg::Point& point) const;
  void invalidateLayout();

  // Forwarded to `collectionViewLayout`; zero, and ignored, with another kind of layout.
  double minimumLineSpacing() const;
  void setMinimumLineSpacing(double spacing);
  double minimumInteritemSpacing() const;
  void setMinimumInteritemSpacing(double spacing);
  cg::Size itemSize() const;
  void setItemSize(const cg::Size& size);
  cg::Size estimatedItemSize() const;
  void setEstimatedItemSize(const cg::Size& size);
  ui::CollectionViewScrollDirection scrollDirection() const;
  void setScrollDirection(ui::CollectionViewScrollDirection direction);
  cg::Size headerReferenceSize() const;
  void setHeaderReferenceSize(const cg::Size& size);
  cg::Size footerReferenceSize() const;
  void setFooterReferenceSize(const cg::Size& size);
  ui::EdgeInsets sectionInset() const;
  void setSectionInset(const ui::EdgeInsets& insets);

 private:
  // The inner collection view's data source and delegate; owned here, held weakly there.
  class Answers;
  void UI_init();
  const Item* itemAt(const ui::IndexPath& indexPath) const;

  // The outer vector holds sections and the inner one holds items. MZEditToolbar reads section 0
  // back with an item index.
  Sections dataSources_;
  std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
  std::weak_ptr<MZEditCollectionViewDelegate> delegate_;
  std::weak_ptr<ui::CollectionView> collectionView_;
  CellIdentifierBlock identifierBlock_;
  CellConfigureBlock configureBlock_;
  DidSelectBlock didSelectBlock_;
  std::shared_ptr<Answers> answers_;
};
