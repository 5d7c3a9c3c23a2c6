#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Date.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/PickerViewDataSource.h"
#include "platform/uikit/PickerViewDelegate.h"

namespace ui {

class PickerView;

enum class DatePickerMode { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };

// Wheels for a date in the process time zone, on a picker view: year, month and day (date
// mode), hour 1-12, minute and AM/PM (time mode), hours and minutes (count-down mode, whose date
// is today at that time). The date shown and answered always lies within the minimum and maximum;
// a wheel the user moves sends the value-changed event. Main thread.
class DatePicker : public Control, public PickerViewDataSource, public PickerViewDelegate {
 public:
  explicit DatePicker(const cg::Rect& frame = {});
  ~DatePicker() override;

  DatePickerMode datePickerMode() const { return mode_; }
  void setDatePickerMode(DatePickerMode mode);
  std::optional<ns::Date> minimumDate() const { return minimumDate_; }
  void setMinimumDate(std::optional<ns::Date> date);
  std::optional<ns::Date> maximumDate() const { return maximumDate_; }
  void setMaximumDate(std::optional<ns::Date> date);
  ns::Date date() const { return date_; }
  void setDate(ns::Date date, bool animated = false);
  // Seconds; count-down mode only shows whole minutes.
  double countDownDuration() const { return countDown_; }
  void setCountDownDuration(double seconds);

  std::shared_ptr<PickerView> pickerView();
  void layoutSubviews() override;

  long numberOfComponentsInPickerView(PickerView& pickerView) override;
  long pickerView_numberOfRowsInComponent(PickerView& pickerView, long component) override;
  std::optional<std::string> pickerView_titleForRow_forComponent(PickerView& pickerView, long row,
                                                                 long component) override;
  void pickerView_didSelectRow_inComponent(PickerView& pickerView, long row,
                                           long component) override;

 private:
  int firstYear() const;
  int lastYear() const;
  ns::Date clamped(ns::Date date) const;
  void showDate();

  DatePickerMode mode_ = DatePickerMode::DateAndTime;
  std::optional<ns::Date> minimumDate_;
  std::optional<ns::Date> maximumDate_;
  ns::Date date_;
  double countDown_ = 0;
  std::shared_ptr<PickerView> picker_;
};

}  // namespace ui
