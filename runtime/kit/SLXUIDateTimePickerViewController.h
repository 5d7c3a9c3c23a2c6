#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

namespace ui {
class DatePicker;
class Label;
}  // namespace ui

class SLXUIDateTimePickerViewController;

// Hears what the user did with a date-time picker.
class SLXUIDateTimePickerViewControllerDelegate {
 public:
  virtual void didSelectDate(SLXUIDateTimePickerViewController& picker, ns::Date date) = 0;
  virtual void didCancleSelect(SLXUIDateTimePickerViewController& picker) = 0;

 protected:
  ~SLXUIDateTimePickerViewControllerDelegate() = default;
};

// The runtime's date and time picker: a sheet that slides up from the bottom of the key window
// with a title, "Cancel" and "OK" over date wheels; on a pad a popover at the rectangle, which a
// tap outside cancels. Each picker carries the request it answers.
// OK or Cancel answers once; pressed while the sheet slides in, the sheet goes when the show
// ends. Main thread.
class SLXUIDateTimePickerViewController : public ui::View {
 public:
  static constexpr double kSheetHeight = 260;
  static constexpr double kToolbarHeight = 44;
  static constexpr double kAnimationSeconds = 0.3;
  static constexpr double kPopoverWidth = 320;

  SLXUIDateTimePickerViewController();
  ~SLXUIDateTimePickerViewController() override;

  std::shared_ptr<SLXUIDateTimePickerViewControllerDelegate> delegate() const {
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<SLXUIDateTimePickerViewControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::string& requestId() const { return requestId_; }
  void setRequestId(std::string id) { requestId_ = std::move(id); }
  void setTitleText(const std::string& title);
  void setMinimumDate(ns::Date date);
  void setMaximumDate(ns::Date date);
  void setDate(ns::Date date);
  // 0 time, 1 date, 3 count-down.
  void setPickerMode(int mode);
  void setCountDownDuration(double seconds);
  std::shared_ptr<ui::DatePicker> datePicker();

  // Slides the sheet up in the key window; on a pad shows the popover at `rect` of `inView`.
  void showFormRect(const cg::Rect& rect, const std::shared_ptr<ui::View>& inView);

 private:
  void build();
  void finish(bool chosen);
  void hide();

  std::weak_ptr<SLXUIDateTimePickerViewControllerDelegate> delegate_;
  std::string requestId_;
  std::shared_ptr<ui::View> panel_;
  std::shared_ptr<ui::Label> title_;
  std::shared_ptr<ui::DatePicker> picker_;
  bool popover_ = false;
  bool showing_ = false;
  bool answered_ = false;
  bool hideWhenShown_ = false;
};
