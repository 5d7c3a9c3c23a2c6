/*
 * Builds one clipped container view per component below a selection band and fills each with row
 * views placed around a fractional position. loadIfNeeded asks the data source for components and
 * rows once per reload. loadColumn resets a column, placeColumns sizes and positions the columns
 * and the band, and layoutRows creates, reuses and recycles row views for the visible range. Most
 * public calls begin with loadIfNeeded, so a reload takes effect on the next query or layout. Pan
 * and tap gestures turn columns; only those turns notify the delegate.
 */
#include "platform/uikit/PickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Label.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/TapGestureRecognizer.h"

namespace ui {

PickerView::PickerView(const cg::Rect& frame) : View(frame) {
  setKitClassName("UIPickerView");
  setClipsToBounds(true);
  selectionBand_ = std::make_shared<View>();
  selectionBand_->setUserInteractionEnabled(false);
  selectionBand_->layer()->setBorderWidth(0.5);
  selectionBand_->layer()->setBorderColor(Color::colorWithWhite(0.75, 1));
  addSubview(selectionBand_);
  // Captures a raw `this`, and acts only while the recognizer is still attached to this picker.
  pan_ = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& g) {
    if (g.rawView() == this) handlePan(static_cast<PanGestureRecognizer&>(g));
  });
  attachGestureRecognizer(pan_);
  tap_ = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
    if (g.rawView() == this) handleTap(static_cast<TapGestureRecognizer&>(g));
  });
  attachGestureRecognizer(tap_);
}

PickerView::~PickerView() = default;

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  reloadAllComponents();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate) {
  delegate_ = std::move(delegate);
  reloadAllComponents();
}

void PickerView::loadColumn(long component, Column& column) {
  auto source = dataSource();
  auto d = delegate();
  column.rows =
      source ? std::max(0L, source->pickerView_numberOfRowsInComponent(*this, component)) : 0;
  column.rowHeight = kDefaultRowHeight;
  if (d) {
    if (auto h = d->pickerView_rowHeightForComponent(*this, component); h && *h > 0) {
      column.rowHeight = *h;
    }
  }
  // Keeps the selection inside the new rows: selected 7 with 5 rows becomes 4, and with no rows it
  // becomes 0.
  column.selected = std::clamp(column.selected, 0L, std::max(0L, column.rows - 1));
  column.position = static_cast<double>(column.selected);
  // Views shown so far are offered for reuse.
  for (auto& [row, view] : column.rowViews) {
    view->removeFromSuperview();
    column.spare.push_back(view);
  }
  column.rowViews.clear();
}

void PickerView::loadIfNeeded() {
  if (loaded_) return;
  loaded_ = true;
  auto source = dataSource();
  long count = source ? std::max(0L, source->numberOfComponentsInPickerView(*this)) : 0;
  // Every container is taken out first. Those still needed are reinserted below the band, and
  // those beyond the new count go away with the resize.
  for (auto& column : columns_) {
    if (column.container) column.container->removeFromSuperview();
  }
  columns_.resize(count);
  for (long c = 0; c < count; ++c) {
    Column& column = columns_[c];
    if (!column.container) {
      column.container = std::make_shared<View>();
      column.container->setClipsToBounds(true);
      column.container->setUserInteractionEnabled(false);
    }
    insertSubviewBelow(column.container, selectionBand_.get());
    loadColumn(c, column);
  }
  placeColumns();
}

void PickerView::reloadAllComponents() {
  // Clearing loaded_ makes loadIfNeeded reload at once; setNeedsLayout lets layout place the rows
  // again for the current bounds.
  loaded_ = false;
  setNeedsLayout();
  loadIfNeeded();
}

void PickerView::reloadComponent(long component) {
  loadIfNeeded();
  // Re-reads only this column; the number of components stays as it was.
  if (component < 0 || component >= static_cast<long>(columns_.size())) return;
  loadColumn(component, columns_[component]);
  placeColumns();
}

long PickerView::numberOfComponents() {
  loadIfNeeded();
  return static_cast<long>(columns_.size());
}

long PickerView::numberOfRowsInComponent(long component) {
  loadIfNeeded();
  if (component < 0 || component >= static_cast<long>(columns_.size())) return 0;
  return columns_[component].rows;
}

cg::Size PickerView::rowSizeForComponent(long component) {
  loadIfNeeded();
  if (component < 0 || component >= static_cast<long>(columns_.size())) return {};
  return {columns_[component].width, columns_[component].rowHeight};
}

// The animated flag is ignored and the delegate is not told.
void PickerView::selectRow(long row, long component, bool) {
  loadIfNeeded();
  if (component < 0 || component >= static_cast<long>(columns_.size())) return;
  Column& column = columns_[component];
  if (row < 0 || row >= column.rows) return;
  column.selected = row;
  column.position = static_cast<double>(row);
  layoutRows(component);
}

long PickerView::selectedRowInComponent(long component) {
  loadIfNeeded();
  if (component < 0 || component >= static_cast<long>(columns_.size())) return -1;
  return columns_[component].rows > 0 ? columns_[component].selected : -1;
}

std::shared_ptr<View> PickerView::viewForRow(long row, long component) {
  loadIfNeeded();
  if (component < 0 || component >= static_cast<long>(columns_.size())) return nullptr;
  auto& views = columns_[component].rowViews;
  auto it = views.find(row);
  return it == views.end() ? nullptr : it->second;
}

void PickerView::placeColumns() {
  const cg::Rect b = bounds();
  const long count = static_cast<long>(columns_.size());
  auto d = delegate();
  double total = 0;
  for (long c = 0; c < count; ++c) {
    std::optional<double> width = d ? d->pickerView_widthForComponent(*this, c) : std::nullopt;
    // Without a usable delegate width, the bounds are split equally, e.g. 300 points over 3
    // columns gives 100 each. With no columns the loop does not run, so there is no division by
    // zero.
    columns_[c].width = width && *width >= 0 ? *width : b.width() / count;
    total += columns_[c].width;
  }
  // Columns are centred; when they are wider than the bounds they start at 0.
  double x = std::max(0.0, (b.width() - total) / 2);
  double band = 0;
  for (long c = 0; c < count; ++c) {
    columns_[c].container->setFrame({{x, 0}, {columns_[c].width, b.height()}});
    x += columns_[c].width;
    band = std::max(band, columns_[c].rowHeight);
    layoutRows(c);
  }
  if (band <= 0) band = kDefaultRowHeight;
  // The band is as tall as the tallest rows and centred vertically. It extends one point past each
  // side, so its side borders fall outside the clipped bounds.
  selectionBand_->setFrame({{-1, (b.height() - band) / 2}, {b.width() + 2, band}});
  bringSubviewToFront(selectionBand_.get());
}

std::shared_ptr<View> PickerView::makeRowView(long row, long component,
                                              std::shared_ptr<View> reusing) {
  auto d = delegate();
  if (!d) return nullptr;
  // The delegate's view comes first, then a label with the title. A spare that is not a Label is
  // not used again.
  if (auto view =
          d->pickerView_viewForRow_forComponent_reusingView(*this, row, component, reusing)) {
    return view;
  }
  auto title = d->pickerView_titleForRow_forComponent(*this, row, component);
  if (!title) return nullptr;
  auto label = std::dynamic_pointer_cast<Label>(reusing);
  if (!label) label = std::make_shared<Label>();
  label->setText(*title);
  label->setFont(Font::systemFontOfSize(21));
  label->setTextAlignment(TextAlignment::Center);
  return label;
}

void PickerView::layoutRows(long component) {
  Column& column = columns_[component];
  const double height = column.container->bounds().height();
  const double h = column.rowHeight;
  const double middle = height / 2;
  // The rows that show: those whose band meets the column.
  long first = static_cast<long>(std::floor(column.position - middle / h - 0.5));
  long last = static_cast<long>(std::ceil(column.position + middle / h + 0.5));
  first = std::max(0L, first);
  last = std::min(column.rows - 1, last);
  for (auto it = column.rowViews.begin(); it != column.rowViews.end();) {
    if (it->first >= first && it->first <= last) {
      ++it;
      continue;
    }
    it->second->removeFromSuperview();
    column.spare.push_back(std::move(it->second));
    it = column.rowViews.erase(it);
  }
  for (long row = first; row <= last; ++row) {
    // Centres the row at `position`: row 5 at position 5 has top 64; row 2 has top -32 and is
    // skipped, because its bottom is 0.
    double top = middle - h / 2 + (static_cast<double>(row) - column.position) * h;
    if (top + h <= 0 || top >= height) continue;
    auto found = column.rowViews.find(row);
    std::shared_ptr<View> view;
    if (found != column.rowViews.end()) {
      view = found->second;
    } else {
      std::shared_ptr<View> reusing;
      if (!column.spare.empty()) {
        reusing = std::move(column.spare.back());
        column.spare.pop_back();
      }
      view = makeRowView(row, component, reusing);
      // With no view from the delegate, the row stays empty.
      if (!view) continue;
      column.rowViews[row] = view;
      column.container->addSubview(view);
    }
    view->setFrame({{0, top}, {column.width, h}});
  }
}

void PickerView::layoutSubviews() {
  View::layoutSubviews();
  loadIfNeeded();
  // Columns are placed again on every layout so they follow bounds changes.
  placeColumns();
}

// x is in the picker's coordinates, as the container frames are; a point between or beside the
// columns gives -1.
long PickerView::columnAt(double x) const {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    cg::Rect f = columns_[c].container->frame();
    if (x >= f.minX() && x < f.maxX()) return static_cast<long>(c);
  }
  return -1;
}

void PickerView::turnTo(long component, long row) {
  // Holds the picker while the delegate runs, in case the callback drops its last other owner.
  auto keep = weak_from_this().lock();
  Column& column = columns_[component];
  row = std::clamp(row, 0L, std::max(0L, column.rows - 1));
  bool changed = row != column.selected;
  column.selected = row;
  column.position = static_cast<double>(row);
  layoutRows(component);
  // The delegate hears only of a row that differs from the one selected before.
  if (!changed) return;
  if (auto d = delegate()) d->pickerView_didSelectRow_inComponent(*this, row, component);
}

void PickerView::handlePan(PanGestureRecognizer& pan) {
  loadIfNeeded();
  switch (pan.state()) {
    case GestureRecognizerState::Began: {
      // The column is chosen once, where the finger is when the pan begins, and kept for the whole
      // gesture.
      panColumn_ = columnAt(pan.locationInView(this).x);
      if (panColumn_ < 0 || columns_[panColumn_].rows == 0) {
        panColumn_ = -1;
        return;
      }
      panStart_ = columns_[panColumn_].position;
      // Falls through so the first Began also applies the translation.
      [[fallthrough]];
    }
    case GestureRecognizerState::Changed: {
      if (panColumn_ < 0) return;
      Column& column = columns_[panColumn_];
      // Dragging down lowers the position: start 5 with an 80-point drag on 32-point rows moves
      // 2.5, giving 2.5, clamped to 0 through rows-1.
      double moved = pan.translationInView(this).y / column.rowHeight;
      column.position = std::clamp(panStart_ - moved, 0.0, static_cast<double>(column.rows - 1));
      layoutRows(panColumn_);
      break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled: {
      if (panColumn_ < 0) return;
      long component = panColumn_;
      panColumn_ = -1;
      // Settles on the nearest row; lround takes 2.5 to 3.
      turnTo(component, std::lround(columns_[component].position));
      break;
    }
    default:
      break;
  }
}

void PickerView::handleTap(TapGestureRecognizer& tap) {
  loadIfNeeded();
  cg::Point p = tap.locationInView(this);
  long component = columnAt(p.x);
  if (component < 0 || columns_[component].rows == 0) return;
  Column& column = columns_[component];
  // A tap 50 points below the middle with 32-point rows is 1.56 rows away and turns 2 rows down. A
  // tap within half a row of the middle does nothing, and turnTo clamps the result.
  double rowsFromMiddle = (p.y - bounds().height() / 2) / column.rowHeight;
  long offset = std::lround(rowsFromMiddle);
  if (offset == 0) return;
  turnTo(component, column.selected + offset);
}

}  // namespace ui
