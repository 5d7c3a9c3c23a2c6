#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/OnceFunction.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/CollectionViewDataSource.h"
#include "platform/uikit/CollectionViewDelegate.h"
#include "platform/uikit/CollectionViewLayout.h"
#include "platform/uikit/ReuseQueue.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/VisibleCells.h"

namespace ui {

// Where scrollToItemAtIndexPath puts the item, with the device's bit values.
using CollectionViewScrollPosition = unsigned;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionNone = 0;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionTop = 1u << 0;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionCenteredVertically =
    1u << 1;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionBottom = 1u << 2;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionLeft = 1u << 3;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionCenteredHorizontally =
    1u << 4;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionRight = 1u << 5;

// A scroll view of items placed by a layout. Cells are asked of the data source only for the
// items visible when the collection view lays out, and cells that leave the visible area are
// kept per reuse identifier for the next item that needs one. Data changes (reload, batch
// updates) take effect at the next layout pass. A tap on a cell that no control inside it took
// selects the item. Main thread.
class CollectionView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;

  CollectionView(const cg::Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
  ~CollectionView() override;

  std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
  std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);

  const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated);

  // Cells for an identifier come from `factory` when none is waiting for reuse.
  void registerClass(CellFactory factory, const std::string& identifier);
  template <class Cell>
  void registerClass(const std::string& identifier) {
    registerClass([] { return std::make_shared<Cell>(); }, identifier);
  }
  // A cell waiting for reuse (prepared for it) or a new one; throws std::invalid_argument for an
  // identifier nothing was registered for.
  std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(
      const std::string& identifier, const IndexPath& indexPath);

  // Counts as the data source last gave them (asked again after a reload).
  long numberOfSections();
  long numberOfItemsInSection(long section);

  void reloadData();
  void reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
  // Inserted index paths are positions after the update, deleted and reloaded ones positions
  // before it. The data source must agree: a count that does not add up throws
  // std::logic_error, as the device raises.
  void insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
  void deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
  void moveItemAtIndexPath(const IndexPath& from, const IndexPath& to);
  // Applies the changes `updates` makes as one; `completion` runs on the next turn of the main
  // loop.
  void performBatchUpdates(const std::function<void()>& updates,
                           ns::OnceFunction<void(bool finished)> completion = nullptr);

  // Cells on screen, in index-path order.
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  // nullptr unless the item is visible.
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath) const;
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
  // `point` in the collection view's (content) coordinates.
  std::optional<IndexPath> indexPathForItemAtPoint(const cg::Point& point);
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath);

  // Scrolls so that the item sits at `position`, within the offsets the content may rest at.
  void scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position,
                               bool animated);

  // Kept for callers: cells are only ever asked for when they show.
  bool isPrefetchingEnabled() const { return prefetchingEnabled_; }
  void setPrefetchingEnabled(bool enabled) { prefetchingEnabled_ = enabled; }

  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
  std::vector<IndexPath> indexPathsForSelectedItems() const;
  // Programmatic selection tells the delegate nothing.
  void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                             CollectionViewScrollPosition position);
  void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

  // For the layout: the delegate's size for an item of a flow layout, if it gives one.
  std::optional<cg::Size> flowLayoutSizeForItem(CollectionViewLayout& layout,
                                                const IndexPath& indexPath);
  // For the layout: it must be prepared again.
  void layoutDidInvalidate();

  void layoutSubviews() override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;

 protected:
  void boundsSizeDidChange(const cg::Size& oldSize) override;

 private:
  struct Update {
    std::vector<IndexPath> inserted;
    std::vector<IndexPath> deleted;
    std::vector<IndexPath> reloaded;
    std::vector<std::pair<IndexPath, IndexPath>> moved;
  };

  void loadCountsIfNeeded();
  void prepareLayoutIfNeeded();
  void updateVisibleCells();
  void recycle(const IndexPath& indexPath, const std::shared_ptr<CollectionViewCell>& cell);
  void applyUpdate(const Update& update, const std::vector<long>& oldCounts);
  void record(const std::function<void(Update&)>& change);

  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> delegate_;
  std::shared_ptr<CollectionViewLayout> layout_;
  ReuseQueue<CollectionViewCell> reuse_;
  VisibleCells<CollectionViewCell> visible_;
  std::vector<IndexPath> selected_;
  std::vector<long> counts_;
  bool countsValid_ = false;
  bool layoutValid_ = false;
  // Every visible cell is given back at the next layout pass.
  bool reloadPending_ = false;
  // Set while a batch update's block runs.
  std::optional<Update> batch_;
  bool allowsSelection_ = true;
  bool prefetchingEnabled_ = true;
  bool allowsMultipleSelection_ = false;
};

}  // namespace ui
