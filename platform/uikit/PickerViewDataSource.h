#pragma once

namespace ui {

class PickerView;

// Gives a picker view its columns (components) and the rows of each. Picker views hold their
// data source weakly.
class PickerViewDataSource {
 public:
  virtual long numberOfComponentsInPickerView(PickerView& pickerView) = 0;
  virtual long pickerView_numberOfRowsInComponent(PickerView& pickerView, long component) = 0;

 protected:
  ~PickerViewDataSource() = default;
};

}  // namespace ui
