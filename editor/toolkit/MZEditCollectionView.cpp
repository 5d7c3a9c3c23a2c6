/*
 * Wraps a collection view with a flow layout inside a plain view. Answers acts as both data source
 * and delegate. It takes counts and items from the owner's sections, builds cells through the
 * identifier and configure blocks, sends selection to the select block, and passes display and
 * scroll events to the owner's delegate. Layout sizes come from that delegate when it answers,
 * else from flowLayout_. Scroll and content properties are forwarded to the inner view, and layout
 * properties to flowLayout_, each with a fixed fallback when the target is gone.
 */
#include "editor/toolkit/MZEditCollectionView.h"

#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/CollectionViewDataSource.h"
#include "platform/uikit/CollectionViewDelegate.h"
#include "platform/uikit/ScrollView.h"

// Holds its owner by reference, so it is usable only while that owner lives; it reads the owner's
// private sections and blocks directly.
class MZEditCollectionView::Answers final : public ui::CollectionViewDataSource,
                                            public ui::CollectionViewDelegate {
 public:
  explicit Answers(MZEditCollectionView& owner) : owner_(owner) {}

  long numberOfSectionsInCollectionView(ui::CollectionView&) override {
    // One section per entry of dataSources_; an empty list means no sections.
    return static_cast<long>(owner_.dataSources_.size());
  }
  long collectionView_numberOfItemsInSection(ui::CollectionView&, long section) override {
    // Sections outside dataSources_ count as empty rather than failing.
    if (section < 0 || section >= static_cast<long>(owner_.dataSources_.size())) return 0;
    return static_cast<long>(owner_.dataSources_[section].size());
  }
  std::shared_ptr<ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(
      ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override {
    const Item* item = owner_.itemAt(indexPath);
    // Without an identifier block every cell uses kDefaultCellIdentifier.
    const std::string identifier =
        owner_.identifierBlock_ ? owner_.identifierBlock_(indexPath) : kDefaultCellIdentifier;
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(identifier, indexPath);
    if (owner_.configureBlock_ && cell) {
      // The configure block receives nullptr in place of the item when the index path falls
      // outside dataSources_, for example when the data changed without a reload.
      owner_.configureBlock_(indexPath, item ? *item : nullptr, *cell);
    }
    return cell;
  }

  void collectionView_didSelectItemAtIndexPath(ui::CollectionView&,
                                               const ui::IndexPath& indexPath) override {
    if (!owner_.didSelectBlock_) return;
    const Item* item = owner_.itemAt(indexPath);
    // The block is copied before the call, so it may replace the blocks from inside without
    // destroying itself while running.
    auto block = owner_.didSelectBlock_;
    block(indexPath, item ? *item : nullptr);
  }
  void collectionView_didEndDisplayingCell_forItemAtIndexPath(
      ui::CollectionView& collectionView, ui::CollectionViewCell& cell,
      const ui::IndexPath& indexPath) override {
    // Display-end and scroll events are only passed on; nothing here acts on them, and without a
    // delegate they are dropped.
    if (auto d = owner_.delegate()) {
      d->collectionView_didEndDisplayingCell_forItemAtIndexPath(collectionView, cell, indexPath);
    }
  }

  void scrollViewDidScroll(ui::ScrollView& scrollView) override {
    if (auto d = owner_.delegate()) d->scrollViewDidScroll(scrollView);
  }
  void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override {
    if (auto d = owner_.delegate()) d->scrollViewWillBeginDragging(scrollView);
  }
  void scrollViewWillEndDragging(ui::ScrollView& scrollView, cg::Point velocity,
                                 cg::Point* targetContentOffset) override {
    if (auto d = owner_.delegate()) {
      d->scrollViewWillEndDragging(scrollView, velocity, targetContentOffset);
    }
  }
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override {
    if (auto d = owner_.delegate()) d->scrollViewDidEndDragging(scrollView, decelerate);
  }
  void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override {
    if (auto d = owner_.delegate()) d->scrollViewWillBeginDecelerating(scrollView);
  }
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override {
    if (auto d = owner_.delegate()) d->scrollViewDidEndDecelerating(scrollView);
  }

  std::optional<cg::Size> collectionView_layout_sizeForItemAtIndexPath(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
      const ui::IndexPath& indexPath) override {
    // Each layout query asks the delegate first. No delegate, or an empty answer, falls back to
    // this view's flow-layout setting: a delegate that returns nothing for section 2 gets
    // sectionInset() there.
    if (auto d = owner_.delegate()) {
      if (auto size =
              d->collectionView_layout_sizeForItemAtIndexPath(collectionView, layout, indexPath)) {
        return size;
      }
    }
    // With a non-flow layout this is an empty size.
    return owner_.itemSize();
  }
  std::optional<ui::EdgeInsets> collectionView_layout_insetForSectionAtIndex(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout, long section) override {
    if (auto d = owner_.delegate()) {
      if (auto v =
              d->collectionView_layout_insetForSectionAtIndex(collectionView, layout, section)) {
        return v;
      }
    }
    return owner_.sectionInset();
  }
  std::optional<double> collectionView_layout_minimumLineSpacingForSectionAtIndex(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout, long section) override {
    if (auto d = owner_.delegate()) {
      if (auto v = d->collectionView_layout_minimumLineSpacingForSectionAtIndex(collectionView,
                                                                                layout, section)) {
        return v;
      }
    }
    return owner_.minimumLineSpacing();
  }
  std::optional<double> collectionView_layout_minimumInteritemSpacingForSectionAtIndex(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout, long section) override {
    if (auto d = owner_.delegate()) {
      if (auto v = d->collectionView_layout_minimumInteritemSpacingForSectionAtIndex(
              collectionView, layout, section)) {
        return v;
      }
    }
    return owner_.minimumInteritemSpacing();
  }
  std::optional<cg::Size> collectionView_layout_referenceSizeForHeaderInSection(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout, long section) override {
    if (auto d = owner_.delegate()) {
      if (auto v = d->collectionView_layout_referenceSizeForHeaderInSection(collectionView, layout,
                                                                            section)) {
        return v;
      }
    }
    return owner_.headerReferenceSize();
  }
  std::optional<cg::Size> collectionView_layout_referenceSizeForFooterInSection(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout, long section) override {
    if (auto d = owner_.delegate()) {
      if (auto v = d->collectionView_layout_referenceSizeForFooterInSection(collectionView, layout,
                                                                            section)) {
        return v;
      }
    }
    return owner_.footerReferenceSize();
  }

 private:
  MZEditCollectionView& owner_;
};

// The inner collection view and its layout exist from construction.
MZEditCollectionView::MZEditCollectionView(const cg::Rect& frame) : ui::View(frame) { UI_init(); }

MZEditCollectionView::~MZEditCollectionView() = default;

void MZEditCollectionView::UI_init() {
  // The inner view does not exist yet, so this call only records flowLayout_; the inner view is
  // then created with that layout.
  setCollectionViewLayout(std::make_shared<ui::CollectionViewFlowLayout>());
  // answers_ keeps the single object that serves as both data source and delegate.
  answers_ = std::make_shared<Answers>(*this);
  auto collectionView = std::make_shared<ui::CollectionView>(bounds(), flowLayout_);
  // Flexible width and height keep the inner view filling this view as its bounds change.
  collectionView->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                      ui::kViewAutoresizingFlexibleHeight);
  collectionView->setBackgroundColor(ui::Color::clearColor());
  collectionView->setDataSource(answers_);
  collectionView->setDelegate(answers_);
  // With Never, the inner view does not add safe-area insets; only contentInset applies.
  collectionView->setContentInsetAdjustmentBehavior(
      ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  addSubview(collectionView);
  collectionView_ = collectionView;
}

// Checks section and item against dataSources_ and returns nullptr outside them. The pointer stays
// valid only until dataSources_ changes.
const MZEditCollectionView::Item* MZEditCollectionView::itemAt(
    const ui::IndexPath& indexPath) const {
  if (indexPath.section < 0 || indexPath.section >= static_cast<long>(dataSources_.size())) {
    return nullptr;
  }
  const auto& section = dataSources_[indexPath.section];
  if (indexPath.item < 0 || indexPath.item >= static_cast<long>(section.size())) return nullptr;
  return &section[indexPath.item];
}

// For a layout that is not a flow layout, flowLayout_ becomes null. The layout getters then give
// their fallbacks and the setters do nothing, while the inner view still uses the given layout.
void MZEditCollectionView::setCollectionViewLayout(
    std::shared_ptr<ui::CollectionViewLayout> layout) {
  if (auto view = collectionView()) view->setCollectionViewLayout(layout);
  flowLayout_ = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(layout);
}

// Replaces all three blocks together; an empty block turns its part off: default identifier, no
// configuring, or no selection handling.
void MZEditCollectionView::callbackCellIdentifier_configureCell_didSelectItemAtIndexPath(
    CellIdentifierBlock identifier, CellConfigureBlock configure, DidSelectBlock didSelect) {
  identifierBlock_ = std::move(identifier);
  configureBlock_ = std::move(configure);
  didSelectBlock_ = std::move(didSelect);
}

void MZEditCollectionView::registerClass(ui::CollectionView::CellFactory factory,
                                         const std::string& identifier) {
  // Cell registration does nothing once the inner view is gone.
  if (auto view = collectionView()) view->registerClass(std::move(factory), identifier);
}

// The inner collection view lives as long as this view (it is a subview): forward without
// checks for it beyond the weak pointer's.
#define MZ_INNER(expr, fallback)        \
  do {                                  \
    if (auto view = collectionView()) { \
      expr;                             \
    }                                   \
    return fallback;                    \
  } while (0)

// When expr returns, its value is used. Otherwise, or when the inner view is gone, the fallback is
// returned, so bounces() reads false without an inner view, and setters with an empty fallback
// simply return.
bool MZEditCollectionView::bounces() const { MZ_INNER(return view->bounces(), false); }
void MZEditCollectionView::setBounces(bool bounces) { MZ_INNER(view->setBounces(bounces), ); }
cg::Point MZEditCollectionView::contentOffset() const {
  MZ_INNER(return view->contentOffset(), cg::Point{});
}
void MZEditCollectionView::setContentOffset(const cg::Point& offset) {
  MZ_INNER(view->setContentOffset(offset), );
}
void MZEditCollectionView::setContentOffset(const cg::Point& offset, bool animated) {
  MZ_INNER(view->setContentOffset(offset, animated), );
}
cg::Size MZEditCollectionView::contentSize() const {
  MZ_INNER(return view->contentSize(), cg::Size{});
}
void MZEditCollectionView::setContentSize(const cg::Size& size) {
  MZ_INNER(view->setContentSize(size), );
}
ui::EdgeInsets MZEditCollectionView::contentInset() const {
  MZ_INNER(return view->contentInset(), ui::EdgeInsets{});
}
void MZEditCollectionView::setContentInset(const ui::EdgeInsets& insets) {
  MZ_INNER(view->setContentInset(insets), );
}
bool MZEditCollectionView::isPagingEnabled() const {
  MZ_INNER(return view->isPagingEnabled(), false);
}
void MZEditCollectionView::setPagingEnabled(bool enabled) {
  MZ_INNER(view->setPagingEnabled(enabled), );
}
bool MZEditCollectionView::showsVerticalScrollIndicator() const {
  MZ_INNER(return view->showsVerticalScrollIndicator(), false);
}
void MZEditCollectionView::setShowsVerticalScrollIndicator(bool shows) {
  MZ_INNER(view->setShowsVerticalScrollIndicator(shows), );
}
bool MZEditCollectionView::showsHorizontalScrollIndicator() const {
  MZ_INNER(return view->showsHorizontalScrollIndicator(), false);
}
void MZEditCollectionView::setShowsHorizontalScrollIndicator(bool shows) {
  MZ_INNER(view->setShowsHorizontalScrollIndicator(shows), );
}
bool MZEditCollectionView::isPrefetchingEnabled() const {
  MZ_INNER(return view->isPrefetchingEnabled(), false);
}
void MZEditCollectionView::setPrefetchingEnabled(bool enabled) {
  MZ_INNER(view->setPrefetchingEnabled(enabled), );
}
void MZEditCollectionView::scrollRectToVisible(const cg::Rect& rect, bool animated) {
  MZ_INNER(view->scrollRectToVisible(rect, animated), );
}
void MZEditCollectionView::scrollToItemAtIndexPath(const ui::IndexPath& indexPath,
                                                   ui::CollectionViewScrollPosition position,
                                                   bool animated) {
  MZ_INNER(view->scrollToItemAtIndexPath(indexPath, position, animated), );
}
std::shared_ptr<ui::CollectionViewCell> MZEditCollectionView::cellForItemAtIndexPath(
    const ui::IndexPath& indexPath) const {
  MZ_INNER(return view->cellForItemAtIndexPath(indexPath), nullptr);
}
// Changes to dataSources_ reach the screen through this, reloadItemsAtIndexPaths or
// performBatchUpdates.
void MZEditCollectionView::reloadData() { MZ_INNER(view->reloadData(), ); }
void MZEditCollectionView::performBatchUpdates(const std::function<void()>& updates,
                                               std::function<void(bool finished)> completion) {
  // Without an inner view, neither updates nor completion run.
  MZ_INNER(view->performBatchUpdates(updates, std::move(completion)), );
}
void MZEditCollectionView::reloadItemsAtIndexPaths(const std::vector<ui::IndexPath>& indexPaths) {
  MZ_INNER(view->reloadItemsAtIndexPaths(indexPaths), );
}
std::vector<std::shared_ptr<ui::CollectionViewCell>> MZEditCollectionView::visibleCells() const {
  MZ_INNER(return view->visibleCells(), {});
}
std::vector<ui::IndexPath> MZEditCollectionView::indexPathsForVisibleItems() const {
  MZ_INNER(return view->indexPathsForVisibleItems(), {});
}
std::optional<ui::IndexPath> MZEditCollectionView::indexPathForItemAtPoint(
    const cg::Point& point) const {
  MZ_INNER(return view->indexPathForItemAtPoint(point), std::nullopt);
}
void MZEditCollectionView::invalidateLayout() {
  // Invalidates the layout the inner view currently uses, whichever kind it is.
  MZ_INNER(if (auto layout = view->collectionViewLayout()) layout->invalidateLayout(), );
}

#undef MZ_INNER

double MZEditCollectionView::minimumLineSpacing() const {
  // Layout getters read flowLayout_, not the inner view, so they give 0 or empty values after a
  // non-flow layout is set; Answers then uses these as its fallbacks.
  return flowLayout_ ? flowLayout_->minimumLineSpacing() : 0;
}
void MZEditCollectionView::setMinimumLineSpacing(double spacing) {
  if (flowLayout_) flowLayout_->setMinimumLineSpacing(spacing);
}
double MZEditCollectionView::minimumInteritemSpacing() const {
  return flowLayout_ ? flowLayout_->minimumInteritemSpacing() : 0;
}
void MZEditCollectionView::setMinimumInteritemSpacing(double spacing) {
  if (flowLayout_) flowLayout_->setMinimumInteritemSpacing(spacing);
}
cg::Size MZEditCollectionView::itemSize() const {
  return flowLayout_ ? flowLayout_->itemSize() : cg::Size{};
}
void MZEditCollectionView::setItemSize(const cg::Size& size) {
  if (flowLayout_) flowLayout_->setItemSize(size);
}
cg::Size MZEditCollectionView::estimatedItemSize() const {
  return flowLayout_ ? flowLayout_->estimatedItemSize() : cg::Size{};
}
void MZEditCollectionView::setEstimatedItemSize(const cg::Size& size) {
  if (flowLayout_) flowLayout_->setEstimatedItemSize(size);
}
ui::CollectionViewScrollDirection MZEditCollectionView::scrollDirection() const {
  // Vertical is reported when there is no flow layout.
  return flowLayout_ ? flowLayout_->scrollDirection() : ui::CollectionViewScrollDirection::Vertical;
}
void MZEditCollectionView::setScrollDirection(ui::CollectionViewScrollDirection direction) {
  if (flowLayout_) flowLayout_->setScrollDirection(direction);
}
cg::Size MZEditCollectionView::headerReferenceSize() const {
  return flowLayout_ ? flowLayout_->headerReferenceSize() : cg::Size{};
}
void MZEditCollectionView::setHeaderReferenceSize(const cg::Size& size) {
  if (flowLayout_) flowLayout_->setHeaderReferenceSize(size);
}
cg::Size MZEditCollectionView::footerReferenceSize() const {
  return flowLayout_ ? flowLayout_->footerReferenceSize() : cg::Size{};
}
void MZEditCollectionView::setFooterReferenceSize(const cg::Size& size) {
  if (flowLayout_) flowLayout_->setFooterReferenceSize(size);
}
ui::EdgeInsets MZEditCollectionView::sectionInset() const {
  return flowLayout_ ? flowLayout_->sectionInset() : ui::EdgeInsets{};
}
void MZEditCollectionView::setSectionInset(const ui::EdgeInsets& insets) {
  if (flowLayout_) flowLayout_->setSectionInset(insets);
}
