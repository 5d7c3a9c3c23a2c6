/*
 * Builds and runs the picker sheet. showWithData and updateData store the columns and selection,
 * build the view tree once, then realign the wheels. The wheels pull their rows and labels from
 * this object as data source and delegate, and each spin rewrites the stored selection. Cancel, OK
 * and outside taps answer once through _cancel or _done, which then hide the sheet. isAnimating_
 * and hideWhenShown_ keep show and hide animations from overlapping: a hide asked for during the
 * slide-in waits for it to finish.
 */
#include "plugins/nativeui/QNPGPickerView.h"

#include <string>
#include <utility>

#include "platform/uikit/Accessibility.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PickerView.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/SystemColors.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Toolbar.h"
#include "platform/uikit/Window.h"
#include "runtime/core/Argument.h"
#include "runtime/core/QNLocalizable.h"

namespace {

// std::stoi reads the leading integer, so "13.4" gives 13. A version that does not parse gives 0,
// which takes the older-system branches.
int systemMajorVersion() {
  const std::string& version = ui::Device::currentDevice()->systemVersion();
  try {
    return std::stoi(version);
  } catch (...) {
    return 0;
  }
}

// Strings are shown as they are; other values appear as their JSON text, so 5 shows "5" and true
// shows "true".
std::string rowText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

QNPGPickerView::QNPGPickerView() = default;

// 260 points, plus the key window's bottom safe-area inset on system 11 and later: an inset of 34
// gives 294. With no key window it stays 260.
double QNPGPickerView::panelHeight() const {
  double height = kPanelHeight;
  if (systemMajorVersion() >= 11) {
    if (auto window = ui::Application::sharedApplication()->keyWindow()) {
      height += window->safeAreaInsets().bottom;
    }
  }
  return height;
}

std::shared_ptr<ui::View> QNPGPickerView::pickerView() {
  // Created lazily at y = screen height, so the panel starts just below the screen and _show
  // slides it up.
  if (!panel_) {
    const cg::Rect screen = ui::Screen::mainScreen()->bounds();
    panel_ =
        std::make_shared<ui::View>(cg::Rect{{0, screen.height()}, {screen.width(), panelHeight()}});
    panel_->setBackgroundColor(ui::Color::clearColor());
  }
  return panel_;
}

std::shared_ptr<ui::PickerView> QNPGPickerView::picker() {
  if (!picker_) {
    const cg::Rect screen = ui::Screen::mainScreen()->bounds();
    // The wheels fill the panel under the 44-point toolbar, so a 260-point panel leaves 216 for
    // them.
    picker_ = std::make_shared<ui::PickerView>(cg::Rect{
        {0, kToolbarHeight}, {screen.width(), pickerView()->frame().height() - kToolbarHeight}});
    auto self = std::static_pointer_cast<QNPGPickerView>(shared_from_this());
    picker_->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
    picker_->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));
    applyPickerBackground();
  }
  return picker_;
}

void QNPGPickerView::applyPickerBackground() {
  if (!picker_) return;
  // 95% white, and on system 13 and later a dynamic colour that switches to 90% black in the dark
  // style. _show reapplies it each time.
  const ui::Color light = ui::Color::colorWithWhite(1, 0.95);
  picker_->setBackgroundColor(
      systemMajorVersion() >= 13 ? ui::Color::dynamicColor(light, ui::Color::colorWithWhite(0, 0.9))
                                 : light);
}

void QNPGPickerView::showWithData(const Json& data) {
  configPickerData(data);
  _show();
}

void QNPGPickerView::updateData(const Json& data) { configPickerData(data); }

void QNPGPickerView::configPickerData(const Json& data) {
  const Json range = data.is_object() && data.contains("range") ? data["range"] : Json();
  // "range" replaces the columns only when it is an array. If any column is not an array, the
  // columns become empty, leaving no wheels: [["a","b"],"c"] gives [].
  if (range.is_array()) {
    bool allColumns = true;
    for (const Json& column : range) allColumns = allColumns && column.is_array();
    dataRange_ = allColumns ? range : Json::array();
  }
  const Json value = data.is_object() && data.contains("value") ? data["value"] : Json();
  // A non-array "value" keeps the previous selection.
  if (value.is_array()) dataValue_ = value;
  // The view tree is built once, on the first data.
  if (!built_) configPickerView();
  refreshPicker();
}

void QNPGPickerView::configPickerView() {
  built_ = true;
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  setFrame(screen);
  // The sheet fills the screen and dims it with 40% black behind the panel.
  setBackgroundColor(ui::Color::colorWithWhite(0, 0.4));
  std::weak_ptr<QNPGPickerView> weak = std::static_pointer_cast<QNPGPickerView>(shared_from_this());
  // A tap outside the panel cancels. The weak capture keeps the recognizer the view owns from
  // holding the view alive.
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
    auto self = weak.lock();
    if (!self) return;
    // Taps on the panel belong to its toolbar and wheels.
    if (self->panel_ && self->panel_->frame().contains(g.locationInView(self.get()))) return;
    self->_cancel();
  });
  addGestureRecognizer(tap);

  auto panel = pickerView();
  auto toolbar = std::make_shared<ui::Toolbar>(cg::Rect{{0, 0}, {screen.width(), kToolbarHeight}});
  toolbar->setBarStyle(ui::BarStyle::Default);
  auto fixed = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FixedSpace);
  fixed->setWidth(20);
  auto cancel = std::make_shared<ui::BarButtonItem>(
      QNLocalizable::userLocalizedStringForKey("Cancel"), ui::BarButtonItemStyle::Plain,
      [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->_cancel();
      });
  auto flexible = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace);
  auto ok = std::make_shared<ui::BarButtonItem>(QNLocalizable::userLocalizedStringForKey("OK"),
                                                ui::BarButtonItemStyle::Plain,
                                                [weak](ui::BarButtonItem&) {
                                                  if (auto self = weak.lock()) self->_done();
                                                });
  // Cancel sits on the left and OK on the right, with a flexible space between and the same
  // 20-point fixed space at both ends.
  toolbar->setItems({fixed, cancel, flexible, ok, fixed});
  panel->addSubview(toolbar);
  panel->addSubview(picker());
  addSubview(panel);
}

// Reloads the wheels, then makes the stored selection match them column by column. With columns of
// 3 and 2 rows and value [5], column 0 falls back to 0 and column 1 is padded with 0, giving
// [0,0]. Entries beyond the last column are left as they are.
void QNPGPickerView::refreshPicker() {
  auto wheels = picker();
  wheels->reloadAllComponents();
  Json padded = dataValue_;
  for (std::size_t i = 0; i < dataRange_.size(); ++i) {
    long wanted = 0;
    if (i < padded.size()) {
      const Json& entry = padded[i];
      // A non-integer entry selects row 0.
      wanted = omvi::core::Argument::integer<long>(entry).value_or(0);
    } else {
      padded.push_back(0);
    }
    const long rows = static_cast<long>(dataRange_[i].size());
    // Compared as unsigned: a negative row is out of range too.
    const bool fits = static_cast<unsigned long>(wanted) < static_cast<unsigned long>(rows);
    // The value kept is the row shown, so OK answers what the wheel shows.
    const long shown = fits ? wanted : 0;
    padded[i] = shown;
    wheels->selectRow(shown, static_cast<long>(i), false);
  }
  dataValue_ = std::move(padded);
}

void QNPGPickerView::_show() {
  // Without a key window nothing is shown.
  auto window = ui::Application::sharedApplication()->keyWindow();
  if (!window) return;
  // Ends editing so a raised keyboard goes away first.
  window->endEditing(true);
  window->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
  applyPickerBackground();
  // The sheet is added again and recoloured even mid-animation, but a second slide-in never
  // starts.
  if (isAnimating_) return;
  isAnimating_ = true;
  setHidden(false);
  ui::Accessibility::postNotification(ui::AccessibilityNotification::LayoutChanged, picker_);
  std::weak_ptr<QNPGPickerView> weak = std::static_pointer_cast<QNPGPickerView>(shared_from_this());
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  ui::View::animateWithDuration(
      kAnimationSeconds,
      [weak, screen] {
        auto self = weak.lock();
        if (!self) return;
        const double height = self->panel_->frame().height();
        // The panel slides to sit on the bottom edge while the dimmed backdrop fades in.
        self->panel_->setFrame({{0, screen.height() - height}, {screen.width(), height}});
        self->setAlpha(1);
      },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->isAnimating_ = false;
        // A press during the slide-in answered already; the sheet leaves now.
        if (self->hideWhenShown_) {
          self->hideWhenShown_ = false;
          self->_hide();
        }
      });
}

void QNPGPickerView::_hide() {
  // A hide asked for mid-animation is remembered, and the slide-in's completion carries it out.
  if (isAnimating_) {
    hideWhenShown_ = true;
    return;
  }
  isAnimating_ = true;
  // The window holds the sheet until the hide ends.
  std::weak_ptr<QNPGPickerView> weak = std::static_pointer_cast<QNPGPickerView>(shared_from_this());
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  ui::View::animateWithDuration(
      kAnimationSeconds,
      [weak, screen] {
        auto self = weak.lock();
        if (!self) return;
        const double height = self->panel_->frame().height();
        // The panel slides back below the screen while the backdrop fades out.
        self->panel_->setFrame({{0, screen.height()}, {screen.width(), height}});
        self->setAlpha(0);
      },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->setHidden(true);
        self->isAnimating_ = false;
        ui::Accessibility::postNotification(ui::AccessibilityNotification::ScreenChanged,
                                            self->superview());
        // Removal from the window waits for the slide-out to finish.
        self->removeFromSuperview();
      });
}

void QNPGPickerView::hideNow() {
  hideWhenShown_ = false;
  // Marks the sheet answered so later presses call no block; hideNow itself calls none.
  answered_ = true;
  setHidden(true);
  removeFromSuperview();
}

void QNPGPickerView::_cancel() {
  if (answered_) return;
  answered_ = true;
  // The sheet hides first, then the cancel block runs.
  _hide();
  if (cancelBlock) cancelBlock();
}

void QNPGPickerView::_done() {
  if (answered_) return;
  answered_ = true;
  _hide();
  // The confirm block receives a copy of the selection, one row index per column.
  if (confirmBlock) confirmBlock(Json(dataValue_));
}

long QNPGPickerView::numberOfComponentsInPickerView(ui::PickerView&) {
  // One wheel per column.
  return static_cast<long>(dataRange_.size());
}

long QNPGPickerView::pickerView_numberOfRowsInComponent(ui::PickerView&, long component) {
  // A component outside the columns has no rows.
  if (component < 0 || component >= static_cast<long>(dataRange_.size())) return 0;
  return static_cast<long>(dataRange_[static_cast<std::size_t>(component)].size());
}

std::optional<double> QNPGPickerView::pickerView_rowHeightForComponent(ui::PickerView&, long) {
  // Every wheel uses 44-point rows.
  return kRowHeight;
}

std::shared_ptr<ui::View> QNPGPickerView::pickerView_viewForRow_forComponent_reusingView(
    ui::PickerView& pickerView, long row, long component, std::shared_ptr<ui::View> reusingView) {
  // A reused view is kept only if it is a label; otherwise a centred label the size of a row is
  // made.
  auto label = std::dynamic_pointer_cast<ui::Label>(reusingView);
  if (!label) {
    label =
        std::make_shared<ui::Label>(cg::Rect{{0, 0}, pickerView.rowSizeForComponent(component)});
    label->setTextAlignment(ui::TextAlignment::Center);
  }
  // The label colour follows the interface style as it changes.
  label->setTextColor(systemMajorVersion() >= 13 ? ui::labelColor() : ui::darkTextColor());
  // Text is set only for a row that exists in its column.
  if (component >= 0 && component < static_cast<long>(dataRange_.size())) {
    const Json& column = dataRange_[static_cast<std::size_t>(component)];
    if (row >= 0 && row < static_cast<long>(column.size())) {
      label->setText(rowText(column[static_cast<std::size_t>(row)]));
    }
  }
  return label;
}

void QNPGPickerView::pickerView_didSelectRow_inComponent(ui::PickerView&, long row,
                                                         long component) {
  // Writes the row at the component's index. With value [2], component 1 row 3 gives [2,3], and
  // component 0 row 1 gives [1]. An index past the end appends the row at the end instead.
  Json values = dataValue_;
  const auto index = static_cast<std::size_t>(component);
  if (index < values.size()) values.erase(index);
  if (index <= values.size()) {
    values.insert(values.begin() + static_cast<long>(index), row);
  } else {
    values.push_back(row);
  }
  dataValue_ = values;
  // The change block receives a copy of the whole updated selection.
  if (changeBlock) changeBlock(Json(dataValue_));
}
