/*
 * Implements a date picker on a picker view that is created on first use, with the DatePicker
 * acting as the picker's data source and delegate. The current date is clamped to the optional
 * minimum and maximum whenever it or a bound changes, and showDate then reloads the wheels and
 * selects the rows for the current mode. When the user moves a wheel, the date is rebuilt from the
 * rows of every wheel, clamped, shown again, and the value-changed event is sent. Dates are split
 * into and rebuilt from fields of the process's local time with localtime_r and mktime.
 */
#include "platform/uikit/DatePicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/uikit/PickerView.h"

namespace ui {

namespace {

// Floors rather than truncates, so a time just before 1970 (-0.5 s) maps to -1 and not to 0. The
// seconds are then split into local calendar fields.
std::tm localFields(ns::Date date) {
  const auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
  std::tm fields{};
  localtime_r(&seconds, &fields);
  return fields;
}

ns::Date dateOf(std::tm fields) {
  // -1 lets mktime work out daylight saving for the new date itself. Otherwise a flag copied from
  // a summer date would shift a winter date by an hour.
  fields.tm_isdst = -1;
  return ns::Date::dateWithTimeIntervalSince1970(static_cast<double>(std::mktime(&fields)));
}

// `month` runs from 1 to 12. 2000 is a leap year and 1900 is not, so February has 29 days only in
// the first.
int daysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Zero-pads to two digits, for example 5 gives "05". Sixteen bytes hold any long.
std::string twoDigits(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02ld", value);
  return text;
}

}  // namespace

// Starts at the current time. No bounds exist yet, so nothing is clamped.
DatePicker::DatePicker(const cg::Rect& frame) : Control(frame), date_(ns::Date::now()) {}

DatePicker::~DatePicker() = default;

// Uses shared_from_this, so the DatePicker must already be owned by a shared_ptr. The data source
// and delegate are set before showDate, so the reload asks this object for rows.
std::shared_ptr<PickerView> DatePicker::pickerView() {
  if (!picker_) {
    picker_ = std::make_shared<PickerView>(bounds());
    auto self = std::static_pointer_cast<DatePicker>(shared_from_this());
    picker_->setDataSource(std::static_pointer_cast<PickerViewDataSource>(self));
    picker_->setDelegate(std::static_pointer_cast<PickerViewDelegate>(self));
    addSubview(picker_);
    showDate();
  }
  return picker_;
}

void DatePicker::layoutSubviews() {
  Control::layoutSubviews();
  // Creates the picker on first layout if nothing asked for it earlier, then keeps it filling the
  // bounds.
  pickerView()->setFrame(bounds());
}

void DatePicker::setDatePickerMode(DatePickerMode mode) {
  mode_ = mode;
  // The mode changes the number of wheels and rows, so the picker has to reload.
  showDate();
}

void DatePicker::setMinimumDate(std::optional<ns::Date> date) {
  minimumDate_ = date;
  // A new bound pulls the current date back inside it without sending a value-changed event.
  date_ = clamped(date_);
  showDate();
}

void DatePicker::setMaximumDate(std::optional<ns::Date> date) {
  maximumDate_ = date;
  date_ = clamped(date_);
  showDate();
}

// The animated flag is ignored.
void DatePicker::setDate(ns::Date date, bool) {
  date_ = clamped(date);
  if (mode_ == DatePickerMode::CountDownTimer) {
    const std::tm fields = localFields(date_);
    // The count-down is taken from the local hour and minute, so 14:35 gives 52500 s and the
    // seconds are dropped.
    countDown_ = fields.tm_hour * 3600.0 + fields.tm_min * 60.0;
  }
  showDate();
}

void DatePicker::setCountDownDuration(double seconds) {
  // Held between 0 and 86399 s (one day less one second). For example, 5430 s is 90 minutes, which
  // becomes 01:30:00 today.
  countDown_ = std::clamp(seconds, 0.0, 86399.0);
  if (mode_ == DatePickerMode::CountDownTimer) {
    std::tm today = localFields(ns::Date::now());
    const long minutes = static_cast<long>(countDown_ / 60);
    today.tm_hour = static_cast<int>(minutes / 60);
    today.tm_min = static_cast<int>(minutes % 60);
    today.tm_sec = 0;
    date_ = clamped(dateOf(today));
  }
  showDate();
}

int DatePicker::firstYear() const {
  // Without bounds the year wheel spans 1 to 9999. A year's row is that year minus firstYear.
  return minimumDate_ ? localFields(*minimumDate_).tm_year + 1900 : 1;
}

int DatePicker::lastYear() const {
  return maximumDate_ ? localFields(*maximumDate_).tm_year + 1900 : 9999;
}

ns::Date DatePicker::clamped(ns::Date date) const {
  if (minimumDate_ && date < *minimumDate_) date = *minimumDate_;
  if (maximumDate_ && date > *maximumDate_) date = *maximumDate_;
  return date;
}

void DatePicker::showDate() {
  // Nothing to show until pickerView has made the picker. Reloading comes first, so the row counts
  // match the mode before any row is selected.
  if (!picker_) return;
  picker_->reloadAllComponents();
  const std::tm fields = localFields(date_);
  switch (mode_) {
    case DatePickerMode::Time:
      // Maps the 24-hour clock onto rows 0 to 11 titled 1 to 12: hour 0 goes to row 11 ("12") and
      // hour 13 to row 0 ("1").
      picker_->selectRow((fields.tm_hour + 11) % 12, 0, false);
      picker_->selectRow(fields.tm_min, 1, false);
      picker_->selectRow(fields.tm_hour >= 12 ? 1 : 0, 2, false);
      break;
    case DatePickerMode::CountDownTimer: {
      // Count-down shows countDown_, not date_. 5430 s is 90 minutes, giving rows 1 and 30.
      const long minutes = static_cast<long>(countDown_ / 60);
      picker_->selectRow(minutes / 60, 0, false);
      picker_->selectRow(minutes % 60, 1, false);
      break;
    }
    default:
      // Date and DateAndTime both land here, with the same year, month and day wheels and no time
      // wheels.
      picker_->selectRow(fields.tm_year + 1900 - firstYear(), 0, false);
      picker_->selectRow(fields.tm_mon, 1, false);
      picker_->selectRow(fields.tm_mday - 1, 2, false);
      break;
  }
}

long DatePicker::numberOfComponentsInPickerView(PickerView&) {
  return mode_ == DatePickerMode::CountDownTimer ? 2 : 3;
}

long DatePicker::pickerView_numberOfRowsInComponent(PickerView&, long component) {
  switch (mode_) {
    case DatePickerMode::Time:
      return component == 0 ? 12 : component == 1 ? 60 : 2;
    case DatePickerMode::CountDownTimer:
      return component == 0 ? 24 : 60;
    default:
      // The max keeps the count at 0 when the maximum year lies before the minimum year. The day
      // wheel always has 31 rows, and selection clamps the day to the month.
      return component == 0 ? std::max(0, lastYear() - firstYear() + 1) : component == 1 ? 12 : 31;
  }
}

std::optional<std::string> DatePicker::pickerView_titleForRow_forComponent(PickerView&, long row,
                                                                           long component) {
  switch (mode_) {
    case DatePickerMode::Time:
      if (component == 0) return std::to_string(row + 1);
      if (component == 1) return twoDigits(row);
      // Any row other than 0 in the third wheel reads "PM".
      return row == 0 ? "AM" : "PM";
    case DatePickerMode::CountDownTimer:
      return component == 0 ? std::to_string(row) + " hours" : std::to_string(row) + " min";
    default:
      if (component == 0) return std::to_string(firstYear() + row);
      // Months and days are both titled row + 1 in two digits, so row 0 reads "01".
      return twoDigits(row + 1);
  }
}

void DatePicker::pickerView_didSelectRow_inComponent(PickerView& picker, long, long) {
  // Reads every wheel, not just the one that moved. Starting from the current fields keeps the
  // parts no wheel sets, such as the seconds, or the time of day in date mode.
  std::tm fields = localFields(date_);
  switch (mode_) {
    case DatePickerMode::Time: {
      const long hour = picker.selectedRowInComponent(0) + 1;
      const bool pm = picker.selectedRowInComponent(2) == 1;
      // Row 11 is hour 12, and 12 % 12 = 0, so 12 AM is midnight and 12 PM is noon. Row 0 is hour
      // 1.
      fields.tm_hour = static_cast<int>(hour % 12 + (pm ? 12 : 0));
      fields.tm_min = static_cast<int>(picker.selectedRowInComponent(1));
      break;
    }
    case DatePickerMode::CountDownTimer: {
      countDown_ =
          picker.selectedRowInComponent(0) * 3600.0 + picker.selectedRowInComponent(1) * 60.0;
      // The count-down date is always today at the chosen hours and minutes.
      fields = localFields(ns::Date::now());
      fields.tm_hour = static_cast<int>(picker.selectedRowInComponent(0));
      fields.tm_min = static_cast<int>(picker.selectedRowInComponent(1));
      fields.tm_sec = 0;
      break;
    }
    default: {
      const int year = firstYear() + static_cast<int>(picker.selectedRowInComponent(0));
      const int month = static_cast<int>(picker.selectedRowInComponent(1)) + 1;
      fields.tm_year = year - 1900;
      fields.tm_mon = month - 1;
      // A day the month lacks is pulled back, so 31 February 2023 becomes the 28th.
      fields.tm_mday = std::min(static_cast<int>(picker.selectedRowInComponent(2)) + 1,
                                daysInMonth(year, month));
      break;
    }
  }
  // Showing the clamped date makes the wheels snap back when the choice lies outside the bounds.
  // The event is sent after every selection, even when clamping leaves the date as it was.
  date_ = clamped(dateOf(fields));
  showDate();
  sendActionsForControlEvents(kControlEventValueChanged);
}

}  // namespace ui
