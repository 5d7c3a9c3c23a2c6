/*
 * Runs a collection view that asks a weakly held data source for counts and cells, caches the
 * counts, and lets a layout object compute item frames, prepared lazily. Three flags drive the
 * deferred work: countsValid_ and layoutValid_ mark stale caches, and reloadPending_ drops every
 * visible cell. layoutSubviews acts on these flags and then syncs the visible cells with the
 * layout's attributes for the bounds. Single changes are gathered into a batch, which
 * performBatchUpdates checks against the new counts before remapping the visible cells and the
 * selection.
 */
#include "platform/uikit/CollectionView.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Touch.h"

namespace ui {
namespace {

// Linear search, comparing paths by value.
bool containsPath(const std::vector<IndexPath>& list, const IndexPath& path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

}  // namespace

CollectionView::CollectionView(const cg::Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame) {
  setKitClassName("UICollectionView");
  setCollectionViewLayout(std::move(layout));
}

// Clears the layout's back pointer only while it still names this view, since another view may
// have taken the layout.
CollectionView::~CollectionView() {
  if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  reloadData();
}

// The same object also becomes the scroll view delegate; if it has already expired, that delegate
// is set empty. Layout is invalidated because item sizes can come from this delegate through
// flowLayoutSizeForItem.
void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
  delegate_ = delegate;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
  layoutValid_ = false;
  setNeedsLayout();
}

// Detaches the old layout before attaching the new one; with a null layout no cells are laid out.
void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
  if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
  layout_ = std::move(layout);
  if (layout_) layout_->collectionView_ = this;
  layoutDidInvalidate();
}

// The change is immediate, as in the one-argument form.
void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool) {
  setCollectionViewLayout(std::move(layout));
}

void CollectionView::layoutDidInvalidate() {
  layoutValid_ = false;
  setNeedsLayout();
}

void CollectionView::registerClass(CellFactory factory, const std::string& identifier) {
  reuse_.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const IndexPath&) {
  return reuse_.dequeue(identifier);
}

// Counts are marked valid even without a data source, leaving zero sections. Negative answers
// become zero: -2 sections yields none, and -1 items yields 0 for that section.
void CollectionView::loadCountsIfNeeded() {
  if (countsValid_) return;
  countsValid_ = true;
  counts_.clear();
  auto source = dataSource();
  if (!source) return;
  long sections = std::max(0L, source->numberOfSectionsInCollectionView(*this));
  for (long s = 0; s < sections; ++s) {
    counts_.push_back(std::max(0L, source->collectionView_numberOfItemsInSection(*this, s)));
  }
}

long CollectionView::numberOfSections() {
  loadCountsIfNeeded();
  return static_cast<long>(counts_.size());
}

// An out-of-range section reports 0 items.
long CollectionView::numberOfItemsInSection(long section) {
  loadCountsIfNeeded();
  if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
  return counts_[section];
}

std::optional<cg::Size> CollectionView::flowLayoutSizeForItem(CollectionViewLayout& layout,
                                                              const IndexPath& indexPath) {
  auto d = delegate();
  if (!d) return std::nullopt;
  return d->collectionView_layout_sizeForItemAtIndexPath(*this, layout, indexPath);
}

// Re-prepares only when layout was invalidated, when the layout asks to after a bounds change, or
// when the adjusted insets differ from the prepared ones. Size and insets are stored on the layout
// before prepareLayout, and the content size follows the new layout.
void CollectionView::prepareLayoutIfNeeded() {
  if (!layout_) return;
  EdgeInsets insets = adjustedContentInset();
  if (layoutValid_ && !layout_->shouldInvalidateLayoutForBoundsChange(bounds()) &&
      insets == layout_->preparedInsets_) {
    return;
  }
  loadCountsIfNeeded();
  layoutValid_ = true;
  layout_->preparedSize_ = bounds().size;
  layout_->preparedInsets_ = insets;
  layout_->prepareLayout();
  setContentSize(layout_->collectionViewContentSize());
}

// Selection is cleared because the old paths may no longer name the same items. reloadPending_
// makes the next layout pass recycle every visible cell.
void CollectionView::reloadData() {
  countsValid_ = false;
  layoutValid_ = false;
  reloadPending_ = true;
  selected_.clear();
  setNeedsLayout();
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  updateVisibleCells();
}

void CollectionView::boundsSizeDidChange(const cg::Size& oldSize) {
  ScrollView::boundsSizeDidChange(oldSize);
  setNeedsLayout();
}

// Detaches the cell, tells the delegate, then queues the cell for the next dequeue.
void CollectionView::recycle(const IndexPath& indexPath,
                             const std::shared_ptr<CollectionViewCell>& cell) {
  cell->removeFromSuperview();
  if (auto d = delegate())
    d->collectionView_didEndDisplayingCell_forItemAtIndexPath(*this, *cell, indexPath);
  reuse_.enqueue(cell);
}

// keep holds a strong reference, so a callback that releases the view cannot destroy it during the
// update.
void CollectionView::updateVisibleCells() {
  auto keep = weak_from_this().lock();
  auto recycleCell = [this](const IndexPath& path,
                            const std::shared_ptr<CollectionViewCell>& cell) {
    recycle(path, cell);
  };
  if (reloadPending_) {
    reloadPending_ = false;
    visible_.takeAll(recycleCell);
  }
  prepareLayoutIfNeeded();
  if (!layout_) return;
  std::vector<std::pair<IndexPath, cg::Rect>> wanted;
  for (const auto& a : layout_->layoutAttributesForElementsInRect(bounds())) {
    wanted.push_back({a.indexPath, a.frame});
  }
  auto source = dataSource();
  visible_.sync(
      wanted, recycleCell,
      [&](const IndexPath& path) -> std::shared_ptr<CollectionViewCell> {
        // With no data source no cell is made; a source that returns null stops the update with a
        // logic_error.
        if (!source) return nullptr;
        auto cell = source->collectionView_cellForItemAtIndexPath(*this, path);
        if (!cell) throw std::logic_error("the collection view's data source returned no cell");
        return cell;
      },
      [&](const IndexPath& path, const std::shared_ptr<CollectionViewCell>& cell) {
        // A newly shown cell takes its selected state from selected_ and never arrives
        // highlighted, whatever state it had before reuse.
        cell->setSelected(containsPath(selected_, path));
        cell->setHighlighted(false);
        // Cells go below whatever else was added to the collection view.
        insertSubview(cell, 0);
        if (auto d = delegate())
          d->collectionView_willDisplayCell_forItemAtIndexPath(*this, *cell, path);
      });
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
  return visible_.cells();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
  return visible_.paths();
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(
    const IndexPath& indexPath) const {
  return visible_.at(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
  return visible_.pathOf(cell);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(const cg::Point& point) {
  prepareLayoutIfNeeded();
  if (!layout_) return std::nullopt;
  // Asks for the elements in a 1×1 rect at the point and returns the first whose frame really
  // contains it.
  for (const auto& a : layout_->layoutAttributesForElementsInRect({point, {1, 1}})) {
    if (a.frame.contains(point)) return a.indexPath;
  }
  return std::nullopt;
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) {
  prepareLayoutIfNeeded();
  if (!layout_) return std::nullopt;
  return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath,
                                             CollectionViewScrollPosition position, bool animated) {
  auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
  if (!attributes) return;
  const cg::Rect f = attributes->frame;
  const cg::Rect b = bounds();
  const EdgeInsets in = adjustedContentInset();
  cg::Point offset = contentOffset();
  if (position & kCollectionViewScrollPositionTop) {
    offset.y = f.minY() - in.top;
  } else if (position & kCollectionViewScrollPositionBottom) {
    offset.y = f.maxY() - b.height() + in.bottom;
  } else if (position & kCollectionViewScrollPositionCenteredVertically) {
    offset.y = f.midY() - (b.height() - in.top - in.bottom) / 2 - in.top;
  }
  if (position & kCollectionViewScrollPositionLeft) {
    offset.x = f.minX() - in.left;
  } else if (position & kCollectionViewScrollPositionRight) {
    offset.x = f.maxX() - b.width() + in.right;
  } else if (position & kCollectionViewScrollPositionCenteredHorizontally) {
    offset.x = f.midX() - (b.width() - in.left - in.right) / 2 - in.left;
  }
  cg::Point min = minimumContentOffset();
  cg::Point max = maximumContentOffset();
  offset = {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
  setContentOffset(offset, animated);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const { return selected_; }

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                           CollectionViewScrollPosition position) {
  // Without multiple selection, or when clearing, every other path is deselected. The loop walks a
  // copy because deselecting erases from selected_. This happens even when selection is disabled.
  if (!allowsMultipleSelection_ || !indexPath) {
    for (const auto& path : std::vector<IndexPath>(selected_)) {
      if (!indexPath || path != *indexPath) deselectItemAtIndexPath(path, animated);
    }
  }
  if (!indexPath || !allowsSelection_) return;
  if (!containsPath(selected_, *indexPath)) selected_.push_back(*indexPath);
  if (auto cell = cellForItemAtIndexPath(*indexPath)) cell->setSelected(true);
  if (position != kCollectionViewScrollPositionNone) {
    scrollToItemAtIndexPath(*indexPath, position, animated);
  }
}

// Erases every occurrence; the cell updates only if it is visible.
void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool) {
  std::erase(selected_, indexPath);
  if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(false);
}

// Highlighting starts only when selection is allowed and the delegate, if there is one, agrees.
void CollectionView::touchesBegan(const TouchSet& touches, const Event* event) {
  if (allowsSelection_) {
    visible_.touchBegan(touches, this, [this](const IndexPath& path) {
      auto d = delegate();
      return !d || d->collectionView_shouldHighlightItemAtIndexPath(*this, path);
    });
  }
  ScrollView::touchesBegan(touches, event);
}

void CollectionView::touchesCancelled(const TouchSet& touches, const Event* event) {
  visible_.touchCancelled();
  ScrollView::touchesCancelled(touches, event);
}

// With multiple selection, tapping a selected item deselects it. Otherwise, once the delegate
// allows it, the other items are deselected here first so the delegate hears didDeselect for each.
// selectItemAtIndexPath alone would clear them without telling it.
void CollectionView::touchesEnded(const TouchSet& touches, const Event* event) {
  auto keep = weak_from_this().lock();
  if (auto path = visible_.touchEnded(touches)) {
    auto d = delegate();
    if (allowsMultipleSelection_ && containsPath(selected_, *path)) {
      deselectItemAtIndexPath(*path, false);
      if (d) d->collectionView_didDeselectItemAtIndexPath(*this, *path);
    } else if (!d || d->collectionView_shouldSelectItemAtIndexPath(*this, *path)) {
      if (!allowsMultipleSelection_) {
        for (const auto& other : std::vector<IndexPath>(selected_)) {
          if (other == *path) continue;
          deselectItemAtIndexPath(other, false);
          if (d) d->collectionView_didDeselectItemAtIndexPath(*this, other);
        }
      }
      selectItemAtIndexPath(*path, false, kCollectionViewScrollPositionNone);
      if (d) d->collectionView_didSelectItemAtIndexPath(*this, *path);
    }
  }
  ScrollView::touchesEnded(touches, event);
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
  record([&](Update& u) {
    u.reloaded.insert(u.reloaded.end(), indexPaths.begin(), indexPaths.end());
  });
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
  record([&](Update& u) {
    u.inserted.insert(u.inserted.end(), indexPaths.begin(), indexPaths.end());
  });
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
  record(
      [&](Update& u) { u.deleted.insert(u.deleted.end(), indexPaths.begin(), indexPaths.end()); });
}

void CollectionView::moveItemAtIndexPath(const IndexPath& from, const IndexPath& to) {
  record([&](Update& u) { u.moved.push_back({from, to}); });
}

// Inside a batch the change joins it; outside one, it runs as a batch of its own.
void CollectionView::record(const std::function<void(Update&)>& change) {
  if (batch_) {
    change(*batch_);
    return;
  }
  performBatchUpdates([&] { change(*batch_); });
}

// batch_ exists only while updates runs, so record calls made there join one Update. Counts are
// read before and after the batch, and the completion always gets true, later, on the main queue.
void CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         ns::OnceFunction<void(bool finished)> completion) {
  auto keep = weak_from_this().lock();
  // After a reload nothing is on screen to carry over: the update is a reload.
  const bool reloading = !countsValid_ || reloadPending_;
  loadCountsIfNeeded();
  const std::vector<long> oldCounts = counts_;
  batch_.emplace();
  if (updates) updates();
  Update update = std::move(*batch_);
  batch_.reset();
  countsValid_ = false;
  loadCountsIfNeeded();
  if (!reloading) applyUpdate(update, oldCounts);
  layoutValid_ = false;
  setNeedsLayout();
  if (completion) {
    dispatch::MainQueue::shared()->async(
        [completion = std::move(completion)]() mutable { std::move(completion)(true); });
  }
}

// Example: a section of 5 items with delete {1} and insert {0} needs 5 − 1 + 1 = 5 new items.
// Survivors then fill the new slots in order, skipping taken ones: old 0 → 1, 2 → 2, 3 → 3, 4 → 4.
void CollectionView::applyUpdate(const Update& u, const std::vector<long>& oldCounts) {
  const long sections = static_cast<long>(counts_.size());
  // A batch may not add or remove sections.
  if (sections != static_cast<long>(oldCounts.size())) {
    throw std::logic_error("invalid update: the number of sections changed from " +
                           std::to_string(oldCounts.size()) + " to " + std::to_string(sections));
  }
  auto inSection = [](const std::vector<IndexPath>& paths, long s) {
    std::set<long> items;
    for (const auto& p : paths) {
      if (p.section == s) items.insert(p.item);
    }
    return items;
  };
  std::map<IndexPath, IndexPath> movedTo;
  std::vector<IndexPath> movedFrom;
  std::vector<IndexPath> movedDestinations;
  for (const auto& [from, to] : u.moved) {
    movedTo[from] = to;
    movedFrom.push_back(from);
    movedDestinations.push_back(to);
  }
  // Where each surviving old item ends up.
  std::map<IndexPath, IndexPath> newPath;
  for (long s = 0; s < sections; ++s) {
    std::set<long> removed = inSection(u.deleted, s);
    for (long i : inSection(movedFrom, s)) removed.insert(i);
    std::set<long> taken = inSection(u.inserted, s);
    for (long i : inSection(movedDestinations, s)) taken.insert(i);
    const long oldN = oldCounts[s];
    const long newN = counts_[s];
    long removedInRange = 0;
    // Only removed indexes within the old range count as removed, while every distinct inserted or
    // destination index counts as added.
    for (long i : removed) removedInRange += (i >= 0 && i < oldN) ? 1 : 0;
    if (oldN - removedInRange + static_cast<long>(taken.size()) != newN) {
      throw std::logic_error("invalid update: invalid number of items in section " +
                             std::to_string(s) + ": it held " + std::to_string(oldN) +
                             " before the update and the data source now gives " +
                             std::to_string(newN));
    }
    long next = 0;
    for (long o = 0; o < oldN; ++o) {
      if (removed.count(o)) continue;
      while (taken.count(next)) ++next;
      newPath[{s, o}] = {s, next++};
    }
  }
  // An explicit move overrides the positional remap for its source.
  for (const auto& [from, to] : movedTo) newPath[from] = to;

  VisibleCells<CollectionViewCell>::Map moved;
  // Cells of deleted or reloaded items are recycled; the rest are re-keyed to their new paths
  // without being rebuilt.
  visible_.takeAll([&](const IndexPath& path, const std::shared_ptr<CollectionViewCell>& cell) {
    auto it = newPath.find(path);
    if (it == newPath.end() || containsPath(u.reloaded, path)) {
      recycle(path, cell);
    } else {
      moved[it->second] = cell;
    }
  });
  visible_.reset(std::move(moved));
  // Selected items follow their items to new paths; deleted ones drop out.
  std::vector<IndexPath> selected;
  for (const auto& path : selected_) {
    if (auto it = newPath.find(path); it != newPath.end()) selected.push_back(it->second);
  }
  selected_ = std::move(selected);
}

}  // namespace ui
