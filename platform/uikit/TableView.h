#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/ReuseQueue.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/VisibleCells.h"

namespace ui {

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1 };
enum class TableViewRowAnimation {
  Fade = 0,
  Right,
  Left,
  Top,
  Bottom,
  None,
  Middle,
  Automatic = 100
};

class Button;

// A scroll view of rows in one column, laid out as a plain list: an optional header view, then
// each section's header view (when its height is above 0) and rows, an optional footer view.
// Cells are asked of the data source only for rows visible when the table lays out and are kept
// per reuse identifier when they leave the screen; a reload takes effect at the next layout
// pass. A tap on a row that no control inside it took selects it (it stays selected until
// deselected). Row reloads and deletes apply at once, or at the end of an update block; the
// data source's counts must then match. A leftward drag on an editable row of the delete style
// shows "Delete" at its end; a tap on it commits the delete through the data source, any other
// touch hides it. Animations are not played: changes show at once. Main thread.
class TableView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;

  explicit TableView(const cg::Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
  std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  // Of sections whose delegate gives none (0 by default).
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double height);
  // Kept only: heights here are always exact.
  double estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(double height) { estimatedRowHeight_ = height; }
  double estimatedSectionHeaderHeight() const { return estimatedHeaderHeight_; }
  void setEstimatedSectionHeaderHeight(double height) { estimatedHeaderHeight_ = height; }
  double estimatedSectionFooterHeight() const { return estimatedFooterHeight_; }
  void setEstimatedSectionFooterHeight(double height) { estimatedFooterHeight_ = height; }
  bool cellLayoutMarginsFollowReadableWidth() const { return followsReadableWidth_; }
  void setCellLayoutMarginsFollowReadableWidth(bool follows) { followsReadableWidth_ = follows; }
  // Given to every cell shown once set (cells keep their own before).
  EdgeInsets separatorInset() const { return separatorInset_.value_or(EdgeInsets{0, 15, 0, 0}); }
  void setSeparatorInset(const EdgeInsets& insets);
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle style);
  // Above the first row and below the last; their heights count in the content size.
  const std::shared_ptr<View>& tableHeaderView() const { return headerView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& tableFooterView() const { return footerView_; }
  void setTableFooterView(std::shared_ptr<View> view);

  void registerClass(CellFactory factory, const std::string& identifier);
  template <class Cell>
  void registerClass(const std::string& identifier) {
    registerClass(
        [identifier] { return std::make_shared<Cell>(TableViewCellStyle::Default, identifier); },
        identifier);
  }
  // A cell waiting for reuse, else one of the registered class, else nullptr.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // The same, but throws std::invalid_argument when nothing is registered for the identifier.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                   const IndexPath& indexPath);

  long numberOfSections();
  long numberOfRowsInSection(long section);
  void reloadData();

  // Changes between these apply together at the end; blocks nest.
  void beginUpdates();
  void endUpdates();
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                              TableViewRowAnimation animation);
  // Throws std::logic_error when a section's row count afterwards is not the count before less
  // the rows deleted from it.
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                              TableViewRowAnimation animation);
  // The header view shown above a section, if any.
  std::shared_ptr<View> headerViewForSection(long section) const;
  // The row whose "Delete" shows, if any.
  std::optional<IndexPath> rowShowingDelete() const { return deleteRow_; }

  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  std::optional<IndexPath> indexPathForRowAtPoint(const cg::Point& point);
  // In the table's content coordinates; null for a row that does not exist.
  cg::Rect rectForRowAtIndexPath(const IndexPath& indexPath);
  void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                              bool animated);

  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const { return selected_; }
  // Programmatic selection tells the delegate nothing.
  void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                            TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

  void layoutSubviews() override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

 private:
  void applyUpdates();
  bool canSwipeToDelete(const IndexPath& path);
  void showDelete(const IndexPath& path);
  void hideDelete();
  void commitDelete();
  void prepareRowsIfNeeded();
  void updateVisibleCells();
  void recycle(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell);
  std::optional<IndexPath> pathAtOffset(double y) const;

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  double rowHeight_ = 44;
  double sectionHeaderHeight_ = 0;
  double estimatedRowHeight_ = 0, estimatedHeaderHeight_ = 0, estimatedFooterHeight_ = 0;
  bool followsReadableWidth_ = false;
  std::optional<EdgeInsets> separatorInset_;
  // Section headers shown, with their frames in content coordinates.
  std::vector<std::shared_ptr<View>> sectionHeaders_;
  int updateDepth_ = 0;
  std::vector<IndexPath> pendingDeletes_;
  bool pendingReload_ = false;
  std::vector<long> countsBeforeUpdate_;
  // Swipe to delete: where the finger went down on which row, and the button shown.
  std::optional<IndexPath> swipeRow_;
  cg::Point swipeStart_;
  bool swiping_ = false;
  std::optional<IndexPath> deleteRow_;
  std::shared_ptr<Button> deleteButton_;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  std::shared_ptr<View> headerView_;
  std::shared_ptr<View> footerView_;
  ReuseQueue<TableViewCell> reuse_;
  VisibleCells<TableViewCell> visible_;
  // Rows in order with the top of each in content coordinates.
  std::vector<std::pair<IndexPath, double>> rowTops_;
  std::vector<double> rowHeights_;
  std::vector<long> counts_;
  double rowsBottom_ = 0;
  double preparedWidth_ = -1;
  bool rowsValid_ = false;
  bool reloadPending_ = false;
  std::vector<IndexPath> selected_;
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
};

}  // namespace ui
