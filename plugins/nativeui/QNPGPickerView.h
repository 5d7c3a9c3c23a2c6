#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Json.h"
#include "platform/uikit/PickerViewDataSource.h"
#include "platform/uikit/PickerViewDelegate.h"
#include "platform/uikit/View.h"

namespace ui {
class PickerView;
}

// The bottom sheet of the native UI plug-in's "showPicker": a dimmed full-screen view whose panel
// slides up with Cancel and OK over a wheel picker of the page's columns. It reports every wheel
// change, the selection on OK and a cancel through its blocks. Lives in the key window from its
// show to the end of its hide. Main thread.
class QNPGPickerView : public ui::View,
                       public ui::PickerViewDataSource,
                       public ui::PickerViewDelegate {
 public:
  static constexpr double kPanelHeight = 260;
  static constexpr double kToolbarHeight = 44;
  static constexpr double kRowHeight = 44;
  static constexpr double kAnimationSeconds = 0.35;

  QNPGPickerView();

  // {"range": [[row, ...], ...], "value": [row index, ...]}.
  void showWithData(const Json& data);
  // The same data without showing; "range" absent keeps the columns.
  void updateData(const Json& data);
  void _show();
  void _hide();
  // Each answers once: the first of them hides the sheet (once its show ends) and later presses
  // do nothing.
  void _cancel();
  void _done();
  // Leaves the window at once, without animation and without asking the screen (the page or
  // the application is going away).
  void hideNow();

  const Json& dataRange() const { return dataRange_; }
  const Json& dataValue() const { return dataValue_; }
  bool isAnimating() const { return isAnimating_; }
  std::shared_ptr<ui::View> pickerView();
  std::shared_ptr<ui::PickerView> picker();

  std::function<void(const Json&)> confirmBlock;
  std::function<void(const Json&)> changeBlock;
  std::function<void()> cancelBlock;

  long numberOfComponentsInPickerView(ui::PickerView& pickerView) override;
  long pickerView_numberOfRowsInComponent(ui::PickerView& pickerView, long component) override;
  std::optional<double> pickerView_rowHeightForComponent(ui::PickerView& pickerView,
                                                         long component) override;
  std::shared_ptr<ui::View> pickerView_viewForRow_forComponent_reusingView(
      ui::PickerView& pickerView, long row, long component,
      std::shared_ptr<ui::View> reusingView) override;
  void pickerView_didSelectRow_inComponent(ui::PickerView& pickerView, long row,
                                           long component) override;

 private:
  void configPickerData(const Json& data);
  void configPickerView();
  void refreshPicker();
  void applyPickerBackground();
  double panelHeight() const;

  Json dataRange_ = Json::array();
  Json dataValue_ = Json::array();
  std::shared_ptr<ui::View> panel_;
  std::shared_ptr<ui::PickerView> picker_;
  bool isAnimating_ = false;
  bool hideWhenShown_ = false;
  bool answered_ = false;
  bool built_ = false;
};
