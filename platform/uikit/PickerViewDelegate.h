#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {

class PickerView;
class View;

// Sizes and contents of a picker view's rows, and the row the user moved a wheel to. Every
// method is optional; a row shows the delegate's view, else its title, else nothing. Picker
// views hold their delegate weakly.
class PickerViewDelegate {
 public:
  // nullopt: the columns share the width equally.
  virtual std::optional<double> pickerView_widthForComponent(PickerView& pickerView,
                                                             long component) {
    (void)pickerView;
    (void)component;
    return std::nullopt;
  }
  // nullopt: PickerView::kDefaultRowHeight.
  virtual std::optional<double> pickerView_rowHeightForComponent(PickerView& pickerView,
                                                                 long component) {
    (void)pickerView;
    (void)component;
    return std::nullopt;
  }
  virtual std::optional<std::string> pickerView_titleForRow_forComponent(PickerView& pickerView,
                                                                         long row, long component) {
    (void)pickerView;
    (void)row;
    (void)component;
    return std::nullopt;
  }
  // `reusingView` is a view this component showed before and no longer shows, or nullptr.
  virtual std::shared_ptr<View> pickerView_viewForRow_forComponent_reusingView(
      PickerView& pickerView, long row, long component, std::shared_ptr<View> reusingView) {
    (void)pickerView;
    (void)row;
    (void)component;
    (void)reusingView;
    return nullptr;
  }
  virtual void pickerView_didSelectRow_inComponent(PickerView& pickerView, long row,
                                                   long component) {
    (void)pickerView;
    (void)row;
    (void)component;
  }

 protected:
  ~PickerViewDelegate() = default;
};

}  // namespace ui
