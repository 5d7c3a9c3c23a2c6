#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/uikit/PickerViewDataSource.h"
#include "platform/uikit/PickerViewDelegate.h"
#include "platform/uikit/View.h"

namespace ui {

class PanGestureRecognizer;
class TapGestureRecognizer;

// Wheels side by side (components), each a column of rows with the selected row in the middle
// band. A vertical drag on a column turns it by whole rows (the nearest row to where the finger
// lets go) and tells the delegate the new row; a tap above or below the band turns the column to
// the row tapped. Selecting a row from code tells nobody. Rows show the delegate's view, else a
// label with its title. Main thread.
class PickerView : public View {
 public:
  static constexpr double kDefaultRowHeight = 32;

  explicit PickerView(const cg::Rect& frame = {});
  ~PickerView() override;

  std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
  std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);

  long numberOfComponents();
  long numberOfRowsInComponent(long component);
  // The width of the column and the height of its rows.
  cg::Size rowSizeForComponent(long component);

  // Asks the data source and the delegate again; a selected row beyond the new rows moves to
  // the last one.
  void reloadAllComponents();
  void reloadComponent(long component);
  // A row outside the column is ignored.
  void selectRow(long row, long component, bool animated);
  // -1 for a column that does not exist or has no rows.
  long selectedRowInComponent(long component);
  // The view showing the row, or nullptr when it is not on screen.
  std::shared_ptr<View> viewForRow(long row, long component);

  void layoutSubviews() override;

 private:
  struct Column {
    long rows = 0;
    double width = 0;
    double rowHeight = kDefaultRowHeight;
    long selected = 0;
    // Fractional row at the centre while a finger turns the wheel.
    double position = 0;
    std::shared_ptr<View> container;
    std::map<long, std::shared_ptr<View>> rowViews;
    std::vector<std::shared_ptr<View>> spare;
  };

  void loadIfNeeded();
  void loadColumn(long component, Column& column);
  void placeColumns();
  void layoutRows(long component);
  std::shared_ptr<View> makeRowView(long row, long component, std::shared_ptr<View> reusing);
  long columnAt(double x) const;
  void handlePan(PanGestureRecognizer& pan);
  void handleTap(TapGestureRecognizer& tap);
  void turnTo(long component, long row);

  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  std::vector<Column> columns_;
  bool loaded_ = false;
  std::shared_ptr<View> selectionBand_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<TapGestureRecognizer> tap_;
  long panColumn_ = -1;
  double panStart_ = 0;
};

}  // namespace ui
