#pragma once

#include <memory>

#include "platform/uikit/IndexPath.h"

namespace ui {

class TableView;
class TableViewCell;

enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };

// Gives a table view its counts and the cell of each row. Table views hold their data source
// weakly.
class TableViewDataSource {
 public:
  virtual long numberOfSectionsInTableView(TableView& tableView) {
    (void)tableView;
    return 1;
  }
  virtual long tableView_numberOfRowsInSection(TableView& tableView, long section) = 0;
  virtual std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(
      TableView& tableView, const IndexPath& indexPath) = 0;
  // Rows that can be edited offer their editing style (a leftward swipe shows "Delete").
  virtual bool tableView_canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return false;
  }
  // The user confirmed the edit of a row; the data source changes its data and tells the table.
  virtual void tableView_commitEditingStyle_forRowAtIndexPath(TableView& tableView,
                                                              TableViewCellEditingStyle style,
                                                              const IndexPath& indexPath) {
    (void)tableView;
    (void)style;
    (void)indexPath;
  }

 protected:
  ~TableViewDataSource() = default;
};

}  // namespace ui
