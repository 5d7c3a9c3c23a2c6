#include "runtime/kit/SLXUIDateTimePickerViewController.h"

#include <utility>

#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/DatePicker.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Toolbar.h"
#include "platform/uikit/Window.h"
#include "runtime/core/QNLocalizable.h"

SLXUIDateTimePickerViewController::SLXUIDateTimePickerViewController() = default;

SLXUIDateTimePickerViewController::~SLXUIDateTimePickerViewController() = default;

std::shared_ptr<ui::DatePicker> SLXUIDateTimePickerViewController::datePicker() {
  if (!picker_) build();
  return picker_;
}

void SLXUIDateTimePickerViewController::build() {
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  setFrame(screen);
  setBackgroundColor(ui::Color::colorWithWhite(0, 0.4));
  panel_ = std::make_shared<ui::View>(cg::Rect{{0, screen.height()}, {screen.width(), kSheetHeight}});
  panel_->setBackgroundColor(ui::Color::whiteColor());
  std::weak_ptr<SLXUIDateTimePickerViewController> weak =
      std::static_pointer_cast<SLXUIDateTimePickerViewController>(shared_from_this());
  auto toolbar = std::make_shared<ui::Toolbar>(cg::Rect{{0, 0}, {screen.width(), kToolbarHeight}});
  auto cancel = std::make_shared<ui::BarButtonItem>(
      QNLocalizable::userLocalizedStringForKey("Cancel"), ui::BarButtonItemStyle::Plain,
      [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->finish(false);
      });
  auto ok = std::make_shared<ui::BarButtonItem>(
      QNLocalizable::userLocalizedStringForKey("OK"), ui::BarButtonItemStyle::Done,
      [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->finish(true);
      });
  toolbar->setItems({cancel, std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace), ok});
  panel_->addSubview(toolbar);
  title_ = std::make_shared<ui::Label>(cg::Rect{{80, 0}, {screen.width() - 160, kToolbarHeight}});
  title_->setTextAlignment(ui::TextAlignment::Center);
  panel_->addSubview(title_);
  picker_ = std::make_shared<ui::DatePicker>(
      cg::Rect{{0, kToolbarHeight}, {screen.width(), kSheetHeight - kToolbarHeight}});
  panel_->addSubview(picker_);
  picker_->pickerView();
  addSubview(panel_);
}

void SLXUIDateTimePickerViewController::setTitleText(const std::string& title) {
  datePicker();
  title_->setText(title);
}

void SLXUIDateTimePickerViewController::setMinimumDate(ns::Date date) {
  datePicker()->setMinimumDate(date);
}

void SLXUIDateTimePickerViewController::setMaximumDate(ns::Date date) {
  datePicker()->setMaximumDate(date);
}

void SLXUIDateTimePickerViewController::setDate(ns::Date date) { datePicker()->setDate(date); }

void SLXUIDateTimePickerViewController::setPickerMode(int mode) {
  ui::DatePickerMode chosen = ui::DatePickerMode::Date;
  if (mode == 0) chosen = ui::DatePickerMode::Time;
  if (mode == 3) chosen = ui::DatePickerMode::CountDownTimer;
  datePicker()->setDatePickerMode(chosen);
}

void SLXUIDateTimePickerViewController::setCountDownDuration(double seconds) {
  datePicker()->setCountDownDuration(seconds);
}

void SLXUIDateTimePickerViewController::showFormRect(const cg::Rect&,
                                                     const std::shared_ptr<ui::View>& inView) {
  auto window = inView && inView->window() ? inView->window()
                                           : ui::Application::sharedApplication()->keyWindow();
  if (!window) return;
  datePicker();
  window->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
  showing_ = true;
  std::weak_ptr<SLXUIDateTimePickerViewController> weak =
      std::static_pointer_cast<SLXUIDateTimePickerViewController>(shared_from_this());
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  setAlpha(0);
  ui::View::animateWithDuration(
      kAnimationSeconds,
      [weak, screen] {
        auto self = weak.lock();
        if (!self) return;
        self->panel_->setFrame({{0, screen.height() - kSheetHeight}, {screen.width(), kSheetHeight}});
        self->setAlpha(1);
      },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->showing_ = false;
        if (self->hideWhenShown_) self->hide();
      });
}

void SLXUIDateTimePickerViewController::finish(bool chosen) {
  if (answered_) return;
  answered_ = true;
  // The answer first, once; the sheet goes when it can.
  auto keep = std::static_pointer_cast<SLXUIDateTimePickerViewController>(shared_from_this());
  if (auto listener = delegate()) {
    if (chosen) {
      listener->didSelectDate(*this, picker_->date());
    } else {
      listener->didCancleSelect(*this);
    }
  }
  if (showing_) {
    hideWhenShown_ = true;
  } else {
    hide();
  }
}

void SLXUIDateTimePickerViewController::hide() {
  std::weak_ptr<SLXUIDateTimePickerViewController> weak =
      std::static_pointer_cast<SLXUIDateTimePickerViewController>(shared_from_this());
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  ui::View::animateWithDuration(
      kAnimationSeconds,
      [weak, screen] {
        auto self = weak.lock();
        if (!self) return;
        self->panel_->setFrame({{0, screen.height()}, {screen.width(), kSheetHeight}});
        self->setAlpha(0);
      },
      [weak](bool) {
        if (auto self = weak.lock()) self->removeFromSuperview();
      });
}
