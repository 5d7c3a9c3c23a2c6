#pragma once

#include <memory>
#include <optional>

#include "platform/uikit/IndexPath.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/TableViewDataSource.h"

namespace ui {

class TableView;
class TableViewCell;
class View;

// Row heights, selection and cells coming on and going off screen; also the table view's
// scroll-view delegate. Every method is optional. Table views hold their delegate weakly.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  // nullopt keeps the table's row height.
  virtual std::optional<double> tableView_heightForRowAtIndexPath(TableView& tableView,
                                                                  const IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return std::nullopt;
  }
  // nullopt keeps the table's section header height.
  virtual std::optional<double> tableView_heightForHeaderInSection(TableView& tableView,
                                                                   long section) {
    (void)tableView;
    (void)section;
    return std::nullopt;
  }
  // Laid out above the section's rows at the header height; nullptr for none.
  virtual std::shared_ptr<View> tableView_viewForHeaderInSection(TableView& tableView,
                                                                 long section) {
    (void)tableView;
    (void)section;
    return nullptr;
  }
  virtual TableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(
      TableView& tableView, const IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return TableViewCellEditingStyle::Delete;
  }
  virtual bool tableView_shouldHighlightRowAtIndexPath(TableView& tableView,
                                                       const IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return true;
  }
  virtual void tableView_didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
  }
  virtual void tableView_didDeselectRowAtIndexPath(TableView& tableView,
                                                   const IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
  }
  virtual void tableView_willDisplayCell_forRowAtIndexPath(TableView& tableView,
                                                           TableViewCell& cell,
                                                           const IndexPath& indexPath) {
    (void)tableView;
    (void)cell;
    (void)indexPath;
  }
  virtual void tableView_didEndDisplayingCell_forRowAtIndexPath(TableView& tableView,
                                                                TableViewCell& cell,
                                                                const IndexPath& indexPath) {
    (void)tableView;
    (void)cell;
    (void)indexPath;
  }

 protected:
  ~TableViewDelegate() = default;
};

}  // namespace ui
