/*
 * Lays the table's rows out as content: prepareRowsIfNeeded asks the data source and delegate for
 * sections, rows and heights and caches each row's top and height until something marks rowsValid_
 * false or the width changes. Each layout pass then compares the cached rows with the bounds and
 * hands cells to visible_, which takes them from the data source and puts them back into reuse_
 * when they scroll off. Updates collect pending deletes and reloads between beginUpdates and
 * endUpdates and check the new counts against a snapshot. Touch handlers share swipeRow_, swiping_
 * and deleteRow_ to decide whether a touch selects a row, opens the delete button or closes it.
 */
#include "platform/uikit/TableView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "platform/graphics/Font.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/Touch.h"

namespace ui {
namespace {

// Linear search; the lists here are the selection and the pending deletes, which hold each path at
// most once.
bool containsRow(const std::vector<IndexPath>& list, const IndexPath& path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

// How far left a finger goes on a row before its delete button shows, and the button's width.
constexpr double kSwipeDistance = 30;
constexpr double kDeleteButtonWidth = 80;
constexpr const char* kDeleteTitle = "Delete";

}  // namespace

// Vertical bounce stays on so the table can be dragged even when its rows are shorter than the
// bounds.
TableView::TableView(const cg::Rect& frame, TableViewStyle style)
    : ScrollView(frame), style_(style) {
  setKitClassName("UITableView");
  setBackgroundColor(Color::whiteColor());
  setAlwaysBounceVertical(true);
}

TableView::~TableView() = default;

// Everything cached about the old source is dropped, including the selection and any delete
// button, through reloadData.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  reloadData();
}

// The table delegate is also given to the scroll view as its delegate, which compiles only because
// TableViewDelegate derives from ScrollViewDelegate; the weak pointer is rebuilt from a locked
// one, so an expired delegate clears both.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  delegate_ = delegate;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
  rowsValid_ = false;
  setNeedsLayout();
}

// Takes effect only for rows whose delegate returns no height; the next layout re-measures every
// row.
void TableView::setRowHeight(double height) {
  rowHeight_ = height;
  rowsValid_ = false;
  setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height) {
  sectionHeaderHeight_ = height;
  rowsValid_ = false;
  setNeedsLayout();
}

// Shown cells get the inset now; cells shown later get it in updateVisibleCells because
// separatorInset_ is set from here on.
void TableView::setSeparatorInset(const EdgeInsets& insets) {
  separatorInset_ = insets;
  for (auto& cell : visible_.cells()) cell->setSeparatorInset(insets);
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
  separatorStyle_ = style;
  for (auto& cell : visible_.cells()) {
    cell->setSeparatorHidden(style == TableViewCellSeparatorStyle::None);
  }
}

// The old view is detached first so it never stays on screen beside the new one; the rows are
// re-measured because every row's top depends on this view's height.
void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (headerView_) headerView_->removeFromSuperview();
  headerView_ = std::move(view);
  if (headerView_) addSubview(headerView_);
  rowsValid_ = false;
  setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (footerView_) footerView_->removeFromSuperview();
  footerView_ = std::move(view);
  if (footerView_) addSubview(footerView_);
  rowsValid_ = false;
  setNeedsLayout();
}

void TableView::registerClass(CellFactory factory, const std::string& identifier) {
  reuse_.registerFactory(identifier, std::move(factory));
}

// A queued cell is preferred; only when none waits and a factory exists does reuse_ make a new
// one, so an unregistered identifier with an empty queue gives nullptr.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
  if (auto cell = reuse_.takeQueued(identifier)) return cell;
  if (!reuse_.isRegistered(identifier)) return nullptr;
  return reuse_.dequeue(identifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier, const IndexPath&) {
  return reuse_.dequeue(identifier);
}

// Counts come from the cached rows, so asking may call the data source right away if the cache is
// stale.
long TableView::numberOfSections() {
  prepareRowsIfNeeded();
  return static_cast<long>(counts_.size());
}

// Out-of-range sections, including negative ones, report 0 instead of failing.
long TableView::numberOfRowsInSection(long section) {
  prepareRowsIfNeeded();
  if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
  return counts_[section];
}

// Nothing is asked of the data source here; reloadPending_ makes the next updateVisibleCells
// recycle every shown cell, and the cleared cache makes it re-measure.
void TableView::reloadData() {
  rowsValid_ = false;
  reloadPending_ = true;
  selected_.clear();
  hideDelete();
  setNeedsLayout();
}

std::shared_ptr<View> TableView::headerViewForSection(long section) const {
  if (section < 0 || section >= static_cast<long>(sectionHeaders_.size())) return nullptr;
  return sectionHeaders_[section];
}

// Only the outermost begin snapshots the row counts, so nested blocks compare against the counts
// from before the first begin.
void TableView::beginUpdates() {
  if (updateDepth_++ == 0) {
    prepareRowsIfNeeded();
    countsBeforeUpdate_ = counts_;
  }
}

// An unmatched end is ignored; depth is already back to 0 when applyUpdates runs, so a throw from
// it leaves no block open.
void TableView::endUpdates() {
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0) applyUpdates();
}

// Which rows are named is not used: any non-empty list marks a reload, and applyUpdates then
// recycles every shown cell.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation) {
  if (indexPaths.empty()) return;
  beginUpdates();
  pendingReload_ = true;
  endUpdates();
}

// Duplicates are dropped here, so the per-section counts in applyUpdates count each deleted row
// once.
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation) {
  beginUpdates();
  for (const auto& path : indexPaths) {
    if (!containsRow(pendingDeletes_, path)) pendingDeletes_.push_back(path);
  }
  endUpdates();
}

// Runs only when the outermost update block closes. With nothing to delete and no reload asked
// for, nothing changes; with deletes, it validates them and fixes up the selection before all
// shown cells are recycled.
void TableView::applyUpdates() {
  std::vector<IndexPath> deletes = std::exchange(pendingDeletes_, {});
  const bool reload = std::exchange(pendingReload_, false) || !deletes.empty();
  if (!reload) return;
  if (!deletes.empty()) {
    std::map<long, long> removed;
    // Each delete must name a row that existed at the snapshot; for example, if section 0 had 5
    // rows, {0, 5} throws.
    for (const auto& path : deletes) {
      if (path.section < 0 || path.section >= static_cast<long>(countsBeforeUpdate_.size()) ||
          path.item < 0 || path.item >= countsBeforeUpdate_[path.section]) {
        throw std::logic_error("the table view was asked to delete a row it does not have");
      }
      ++removed[path.section];
    }
    // The data source is asked again now, so its new counts can be checked against the snapshot
    // before anything is shown.
    rowsValid_ = false;
    prepareRowsIfNeeded();
    // Worked case: section 0 had 5 rows and two distinct rows were deleted, so the data source
    // must now report 3; a section that vanished altogether also throws.
    for (const auto& [section, count] : removed) {
      if (section >= static_cast<long>(counts_.size()) ||
          counts_[section] != countsBeforeUpdate_[section] - count) {
        throw std::logic_error(
            "the table view's rows after the delete do not match its data source");
      }
    }
    // Selections move up past the deleted rows; deleted ones go.
    std::vector<IndexPath> kept;
    for (const auto& path : selected_) {
      if (containsRow(deletes, path)) continue;
      // Counts the deleted rows above this one in the same section; with {0,1} and {0,3} deleted,
      // a selected {0,4} becomes {0,2}.
      long shift = 0;
      for (const auto& gone : deletes)
        shift += gone.section == path.section && gone.item < path.item;
      kept.push_back({path.section, path.item - shift});
    }
    selected_ = std::move(kept);
    // A delete button over a row that may have moved or gone is removed rather than left
    // misplaced.
    hideDelete();
  }
  // The cells shown are asked for again at the next layout.
  rowsValid_ = false;
  // Every shown cell goes back to reuse_ and tells the delegate it ended display; the next layout
  // asks the data source for fresh ones.
  visible_.takeAll([this](const IndexPath& path, const std::shared_ptr<TableViewCell>& cell) {
    recycle(path, cell);
  });
  setNeedsLayout();
}

// The cache holds while rowsValid_ is true and the width is unchanged; preparedWidth_ starts at
// -1, so the first call always builds it.
void TableView::prepareRowsIfNeeded() {
  const double width = bounds().width();
  if (rowsValid_ && width == preparedWidth_) return;
  rowsValid_ = true;
  preparedWidth_ = width;
  counts_.clear();
  rowTops_.clear();
  rowHeights_.clear();
  double y = 0;
  // The header view keeps its own height but always spans the table's width at the top.
  if (headerView_) {
    headerView_->setFrame({{0, 0}, {width, headerView_->frame().height()}});
    y = headerView_->frame().height();
  }
  auto source = dataSource();
  auto d = delegate();
  // Section header views are re-asked on every rebuild, so the old ones are detached first to
  // avoid piling up duplicates.
  for (auto& header : sectionHeaders_) {
    if (header) header->removeFromSuperview();
  }
  sectionHeaders_.clear();
  long sections = source ? std::max(0L, source->numberOfSectionsInTableView(*this)) : 0;
  for (long s = 0; s < sections; ++s) {
    // A delegate's height wins, the table default otherwise; negatives become 0, and a 0-height
    // section asks for no header view.
    const double headerHeight = std::max(
        0.0, d ? d->tableView_heightForHeaderInSection(*this, s).value_or(sectionHeaderHeight_)
               : sectionHeaderHeight_);
    std::shared_ptr<View> header =
        d && headerHeight > 0 ? d->tableView_viewForHeaderInSection(*this, s) : nullptr;
    if (header) {
      header->setFrame({{0, y}, {width, headerHeight}});
      addSubview(header);
    }
    sectionHeaders_.push_back(header);
    y += headerHeight;
    // This line is only reached when sections is above 0, which requires a data source, so source
    // is not null here.
    long rows = std::max(0L, source->tableView_numberOfRowsInSection(*this, s));
    counts_.push_back(rows);
    for (long r = 0; r < rows; ++r) {
      IndexPath path{s, r};
      // Each row's height comes from the delegate if it gives one, else rowHeight_, clamped at 0.
      // Example: a 50-point table header, a 20-point section header and two 44-point rows put the
      // rows at 70 and 114 and the footer at 158.
      double h =
          d ? d->tableView_heightForRowAtIndexPath(*this, path).value_or(rowHeight_) : rowHeight_;
      rowTops_.push_back({path, y});
      rowHeights_.push_back(std::max(0.0, h));
      y += std::max(0.0, h);
    }
  }
  // The end of the last row, before the footer is added below it.
  rowsBottom_ = y;
  if (footerView_) {
    footerView_->setFrame({{0, y}, {width, footerView_->frame().height()}});
    y += footerView_->frame().height();
  }
  // Content height is the table header, all sections and the footer together.
  setContentSize({width, y});
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  updateVisibleCells();
}

// The cell is detached before the delegate hears of it and before it is queued, so a dequeue never
// hands out a cell still on screen.
void TableView::recycle(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell) {
  cell->removeFromSuperview();
  if (auto d = delegate())
    d->tableView_didEndDisplayingCell_forRowAtIndexPath(*this, *cell, indexPath);
  reuse_.enqueue(cell);
}

// Locks a strong reference to itself so data-source and delegate callbacks that drop the table
// cannot destroy it mid-layout.
void TableView::updateVisibleCells() {
  auto keep = weak_from_this().lock();
  auto recycleCell = [this](const IndexPath& path, const std::shared_ptr<TableViewCell>& cell) {
    recycle(path, cell);
  };
  // A pending reloadData recycles every shown cell before the rows are re-measured, so no cell
  // from the old data stays visible.
  if (reloadPending_) {
    reloadPending_ = false;
    visible_.takeAll(recycleCell);
  }
  prepareRowsIfNeeded();
  const cg::Rect b = bounds();
  std::vector<std::pair<IndexPath, cg::Rect>> wanted;
  for (std::size_t i = 0; i < rowTops_.size(); ++i) {
    double top = rowTops_[i].second;
    double height = rowHeights_[i];
    // A row is wanted only if it overlaps the bounds: with minY 100 and maxY 600, a row at 60 of
    // height 44 (bottom 104) shows, one at 600 does not, and a 0-height row never does.
    if (top + height <= b.minY() || top >= b.maxY() || height <= 0) continue;
    wanted.push_back({rowTops_[i].first, {{0, top}, {b.width(), height}}});
  }
  auto source = dataSource();
  visible_.sync(
      wanted, recycleCell,
      [&](const IndexPath& path) -> std::shared_ptr<TableViewCell> {
        // Without a data source no cell is made; a source that returns no cell for a row it
        // counted throws.
        if (!source) return nullptr;
        auto cell = source->tableView_cellForRowAtIndexPath(*this, path);
        if (!cell) throw std::logic_error("the table view's data source returned no cell");
        return cell;
      },
      [&](const IndexPath& path, const std::shared_ptr<TableViewCell>& cell) {
        // Cells are reconfigured from the table's state each time they are shown, since a reused
        // cell may carry another row's selection or separator settings.
        cell->setSelected(containsRow(selected_, path));
        cell->setHighlighted(false);
        cell->setSeparatorHidden(separatorStyle_ == TableViewCellSeparatorStyle::None);
        if (separatorInset_) cell->setSeparatorInset(*separatorInset_);
        // Index 0 puts the cell behind the section headers, table header and footer, and the
        // delete button.
        insertSubview(cell, 0);
        if (auto d = delegate()) d->tableView_willDisplayCell_forRowAtIndexPath(*this, *cell, path);
      });
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  return visible_.cells();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const { return visible_.paths(); }

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const {
  return visible_.at(indexPath);
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  return visible_.pathOf(cell);
}

// Scans the cached rows with half-open ranges [top, top + height), so a point on a row's bottom
// edge belongs to the next row; uses the cache as is, so callers refresh it first.
std::optional<IndexPath> TableView::pathAtOffset(double y) const {
  for (std::size_t i = 0; i < rowTops_.size(); ++i) {
    if (y >= rowTops_[i].second && y < rowTops_[i].second + rowHeights_[i]) {
      return rowTops_[i].first;
    }
  }
  return std::nullopt;
}

// Points left of 0 or at or right of the table's width hit no row.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(const cg::Point& point) {
  prepareRowsIfNeeded();
  if (point.x < 0 || point.x >= bounds().width()) return std::nullopt;
  return pathAtOffset(point.y);
}

// Scans the cached rows; a path not among them, such as a stale one after a delete, gives the null
// rect.
cg::Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) {
  prepareRowsIfNeeded();
  for (std::size_t i = 0; i < rowTops_.size(); ++i) {
    if (rowTops_[i].first == indexPath) {
      return {{0, rowTops_[i].second}, {bounds().width(), rowHeights_[i]}};
    }
  }
  return cg::Rect::null();
}

// Offsets account for the adjusted content insets so the row lands inside the unobscured area.
void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                                       bool animated) {
  cg::Rect row = rectForRowAtIndexPath(indexPath);
  if (row.isNull()) return;
  const cg::Rect b = bounds();
  const EdgeInsets in = adjustedContentInset();
  cg::Point offset = contentOffset();
  switch (position) {
    case TableViewScrollPosition::Top:
      offset.y = row.minY() - in.top;
      break;
    case TableViewScrollPosition::Middle:
      // Centres the row in the space between the insets: with bounds height 600, top inset 64,
      // bottom 0 and row midY 1000, the offset is 1000 - 268 - 64 = 668.
      offset.y = row.midY() - (b.height() - in.top - in.bottom) / 2 - in.top;
      break;
    case TableViewScrollPosition::Bottom:
      offset.y = row.maxY() - b.height() + in.bottom;
      break;
    // Scrolls only when the row is partly hidden under an inset or off screen, and then by the
    // least amount that shows it.
    case TableViewScrollPosition::None:
      if (row.minY() < b.minY() + in.top) {
        offset.y = row.minY() - in.top;
      } else if (row.maxY() > b.maxY() - in.bottom) {
        offset.y = row.maxY() - b.height() + in.bottom;
      }
      break;
  }
  cg::Point min = minimumContentOffset();
  cg::Point max = maximumContentOffset();
  // Clamping keeps rows near either end from scrolling the content past its limits.
  offset.y = std::clamp(offset.y, min.y, max.y);
  setContentOffset(offset, animated);
}

// With several selected, the least path by IndexPath's ordering, not the first one picked.
std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  return *std::min_element(selected_.begin(), selected_.end());
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition position) {
  // In single selection, or when clearing with nullopt, every other selected row is deselected;
  // the list is copied because deselect erases from selected_.
  if (!allowsMultipleSelection_ || !indexPath) {
    for (const auto& path : std::vector<IndexPath>(selected_)) {
      if (!indexPath || path != *indexPath) deselectRowAtIndexPath(path, animated);
    }
  }
  // With selection disallowed the earlier deselects still happen but nothing new is selected.
  if (!indexPath || !allowsSelection_) return;
  if (!containsRow(selected_, *indexPath)) selected_.push_back(*indexPath);
  // A row that is off screen is only recorded; its cell picks up the state in updateVisibleCells.
  if (auto cell = cellForRowAtIndexPath(*indexPath)) cell->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) {
    scrollToRowAtIndexPath(*indexPath, position, animated);
  }
}

// Erasing a path that is not selected is harmless.
void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
  std::erase(selected_, indexPath);
  if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false, animated);
}

// Needs a data source that says the row is editable; with no delegate the Delete style is assumed.
bool TableView::canSwipeToDelete(const IndexPath& path) {
  auto source = dataSource();
  if (!source || !source->tableView_canEditRowAtIndexPath(*this, path)) return false;
  auto d = delegate();
  return !d || d->tableView_editingStyleForRowAtIndexPath(*this, path) ==
                   TableViewCellEditingStyle::Delete;
}

// Only one delete button exists at a time; a row without a rect gets none. The button sits at the
// row's right end, 80 points wide and as tall as the row.
void TableView::showDelete(const IndexPath& path) {
  hideDelete();
  cg::Rect row = rectForRowAtIndexPath(path);
  if (row.isNull()) return;
  deleteRow_ = path;
  deleteButton_ = Button::buttonWithType(ButtonType::Custom);
  deleteButton_->setTitle(std::string(kDeleteTitle), kControlStateNormal);
  deleteButton_->setTitleColor(Color::whiteColor(), kControlStateNormal);
  deleteButton_->setBackgroundColor(Color::redColor());
  deleteButton_->setAccessibilityLabel(std::string(kDeleteTitle));
  deleteButton_->setFrame(
      {{row.maxX() - kDeleteButtonWidth, row.minY()}, {kDeleteButtonWidth, row.height()}});
  // The button's action holds the table only weakly; since the table holds the button, a strong
  // capture would keep the table alive through its own subview. shared_from_this requires the
  // table to be owned by a shared_ptr.
  std::weak_ptr<TableView> weak = std::static_pointer_cast<TableView>(shared_from_this());
  deleteButton_->addTarget(
      [weak](Control&) {
        if (auto self = weak.lock()) self->commitDelete();
      },
      kControlEventTouchUpInside);
  addSubview(deleteButton_);
}

void TableView::hideDelete() {
  deleteRow_.reset();
  if (auto button = std::exchange(deleteButton_, nullptr)) button->removeFromSuperview();
}

// The path is copied before hideDelete clears deleteRow_, and the table is held alive because the
// data source usually deletes rows and may release the table.
void TableView::commitDelete() {
  auto keep = weak_from_this().lock();
  auto path = deleteRow_;
  hideDelete();
  if (!path) return;
  if (auto source = dataSource()) {
    source->tableView_commitEditingStyle_forRowAtIndexPath(*this, TableViewCellEditingStyle::Delete,
                                                           *path);
  }
}

// Refuses the scroll pan when the drag is leftward and more sideways than vertical on a row that
// can swipe; for example a translation of (-40, 10) starts no scroll.
bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  // A leftward drag on an editable row is a swipe, not a scroll.
  if (&recognizer == static_cast<GestureRecognizer*>(panGestureRecognizer().get()) && swipeRow_) {
    const cg::Point t = panGestureRecognizer()->translationInView(this);
    if (t.x < 0 && std::abs(t.x) > std::abs(t.y)) return false;
  }
  return ScrollView::gestureRecognizerShouldBegin(recognizer);
}

// A new touch resets swipe state; only a single finger on a row that can be deleted can start a
// swipe.
void TableView::touchesBegan(const TouchSet& touches, const Event* event) {
  swipeRow_.reset();
  swiping_ = false;
  if (touches.size() == 1) {
    swipeStart_ = touches.front()->locationInView(this);
    prepareRowsIfNeeded();
    if (auto path = pathAtOffset(swipeStart_.y); path && canSwipeToDelete(*path)) swipeRow_ = path;
  }
  // While a delete button shows, touches highlight nothing, since the next touch end only puts the
  // button away.
  if (allowsSelection_ && !deleteRow_) {
    visible_.touchBegan(touches, this, [this](const IndexPath& path) {
      auto d = delegate();
      return !d || d->tableView_shouldHighlightRowAtIndexPath(*this, path);
    });
  }
  ScrollView::touchesBegan(touches, event);
}

// The swipe starts once the finger is at least 30 points left of where it went down and has moved
// more sideways than up or down; dx -35 with dy 10 qualifies. Any row highlight is cancelled then.
void TableView::touchesMoved(const TouchSet& touches, const Event* event) {
  if (swipeRow_ && !swiping_ && touches.size() == 1) {
    const cg::Point p = touches.front()->locationInView(this);
    const double dx = p.x - swipeStart_.x, dy = p.y - swipeStart_.y;
    if (dx <= -kSwipeDistance && std::abs(dx) > std::abs(dy)) {
      swiping_ = true;
      visible_.touchCancelled();
    }
  }
  ScrollView::touchesMoved(touches, event);
}

void TableView::touchesCancelled(const TouchSet& touches, const Event* event) {
  swipeRow_.reset();
  swiping_ = false;
  visible_.touchCancelled();
  ScrollView::touchesCancelled(touches, event);
}

// Three outcomes, checked in order: a finished swipe shows the delete button; a touch while the
// button shows hides it; otherwise the touched row is selected or toggled. The table is held alive
// through the delegate callbacks.
void TableView::touchesEnded(const TouchSet& touches, const Event* event) {
  auto keep = weak_from_this().lock();
  if (std::exchange(swiping_, false) && swipeRow_) {
    showDelete(*std::exchange(swipeRow_, std::nullopt));
    ScrollView::touchesEnded(touches, event);
    return;
  }
  swipeRow_.reset();
  if (deleteRow_) {
    // A touch anywhere else puts the delete button away; it selects nothing.
    visible_.touchCancelled();
    hideDelete();
    ScrollView::touchesEnded(touches, event);
    return;
  }
  if (auto path = visible_.touchEnded(touches)) {
    auto d = delegate();
    // In multiple selection a tap on a selected row deselects it; otherwise it is selected, and in
    // single selection the others are deselected first, each reported to the delegate.
    if (allowsMultipleSelection_ && containsRow(selected_, *path)) {
      deselectRowAtIndexPath(*path, false);
      if (d) d->tableView_didDeselectRowAtIndexPath(*this, *path);
    } else {
      if (!allowsMultipleSelection_) {
        for (const auto& other : std::vector<IndexPath>(selected_)) {
          if (other == *path) continue;
          deselectRowAtIndexPath(other, false);
          if (d) d->tableView_didDeselectRowAtIndexPath(*this, other);
        }
      }
      selectRowAtIndexPath(*path, false, TableViewScrollPosition::None);
      if (d) d->tableView_didSelectRowAtIndexPath(*this, *path);
    }
  }
  ScrollView::touchesEnded(touches, event);
}

}  // namespace ui
