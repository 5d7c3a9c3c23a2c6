#pragma once

#include <memory>

#include "platform/uikit/IndexPath.h"

namespace ui {

class TableView;
class TableViewCell;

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

 protected:
  ~TableViewDataSource() = default;
};

}  // namespace ui
