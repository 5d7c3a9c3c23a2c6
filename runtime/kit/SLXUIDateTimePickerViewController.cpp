/*
 * A view covering the screen that shows a date picker as a bottom sheet on a phone or as a popover
 * box on a pad. Every setter goes through datePicker(), which builds the panel, toolbar, title and
 * picker on first use. Because build() calls shared_from_this(), the view must already be owned by
 * a shared_ptr. showFormRect adds the view to a window and animates the panel in. OK, Cancel or an
 * outside tap go through finish(), which answers the delegate once; hide() then animates the view
 * out and removes it.
 */
#include "runtime/kit/SLXUIDateTimePickerViewController.h"

#include <utility>

#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/DatePicker.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/PopoverPresentationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Toolbar.h"
#include "platform/uikit/Window.h"
#include "runtime/core/QNLocalizable.h"

namespace {

bool isPad() {
  return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

}  // namespace

SLXUIDateTimePickerViewController::SLXUIDateTimePickerViewController() = default;

SLXUIDateTimePickerViewController::~SLXUIDateTimePickerViewController() = default;

std::shared_ptr<ui::DatePicker> SLXUIDateTimePickerViewController::datePicker() {
  // Lazy: the first call of any setter or of showFormRect builds the whole view.
  if (!picker_) build();
  return picker_;
}

void SLXUIDateTimePickerViewController::build() {
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  // The idiom is read once, at build time, and fixes the layout for this picker's whole life.
  popover_ = isPad();
  // A sheet as wide as the screen on a phone; a popover box on a pad.
  const double width = popover_ ? kPopoverWidth : screen.width();
  setFrame(screen);
  setBackgroundColor(popover_ ? ui::Color::clearColor() : ui::Color::colorWithWhite(0, 0.4));
  // The panel starts just below the screen, at y equal to the screen height, so the show animation
  // can slide it up.
  panel_ = std::make_shared<ui::View>(cg::Rect{{0, screen.height()}, {width, kSheetHeight}});
  panel_->setBackgroundColor(ui::Color::whiteColor());
  // Every callback holds the view weakly, so the buttons and the gesture don't keep it alive.
  std::weak_ptr<SLXUIDateTimePickerViewController> weak =
      std::static_pointer_cast<SLXUIDateTimePickerViewController>(shared_from_this());
  if (popover_) {
    panel_->layer()->setCornerRadius(13);
    panel_->setClipsToBounds(true);
    // A tap outside the popover takes it away, as Cancel does.
    addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
          auto self = weak.lock();
          // Taps inside the panel are ignored; only taps on the clear cover around it cancel.
          if (!self || self->panel_->frame().contains(g.locationInView(self.get()))) return;
          self->finish(false);
        }));
  }
  auto toolbar = std::make_shared<ui::Toolbar>(cg::Rect{{0, 0}, {width, kToolbarHeight}});
  auto cancel = std::make_shared<ui::BarButtonItem>(
      QNLocalizable::userLocalizedStringForKey("Cancel"), ui::BarButtonItemStyle::Plain,
      [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->finish(false);
      });
  auto ok =
      std::make_shared<ui::BarButtonItem>(QNLocalizable::userLocalizedStringForKey("OK"),
                                          ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
                                            if (auto self = weak.lock()) self->finish(true);
                                          });
  toolbar->setItems(
      {cancel, std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace), ok});
  panel_->addSubview(toolbar);
  // The title is inset 80 points on each side to leave the toolbar buttons free. On a pad, 320
  // points wide, the title gets 160 points.
  title_ = std::make_shared<ui::Label>(cg::Rect{{80, 0}, {width - 160, kToolbarHeight}});
  title_->setTextAlignment(ui::TextAlignment::Center);
  panel_->addSubview(title_);
  picker_ = std::make_shared<ui::DatePicker>(
      cg::Rect{{0, kToolbarHeight}, {width, kSheetHeight - kToolbarHeight}});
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
  // Any value other than 0 or 3, including 1, leaves the date mode.
  if (mode == 0) chosen = ui::DatePickerMode::Time;
  if (mode == 3) chosen = ui::DatePickerMode::CountDownTimer;
  datePicker()->setDatePickerMode(chosen);
}

void SLXUIDateTimePickerViewController::setCountDownDuration(double seconds) {
  datePicker()->setCountDownDuration(seconds);
}

void SLXUIDateTimePickerViewController::showFormRect(const cg::Rect& rect,
                                                     const std::shared_ptr<ui::View>& inView) {
  // Falls back to the key window when inView is null or not in a window. Without either window,
  // nothing is shown.
  auto window = inView && inView->window() ? inView->window()
                                           : ui::Application::sharedApplication()->keyWindow();
  if (!window) return;
  datePicker();
  window->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
  showing_ = true;
  std::weak_ptr<SLXUIDateTimePickerViewController> weak =
      std::static_pointer_cast<SLXUIDateTimePickerViewController>(shared_from_this());
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  // The sheet's target is the bottom kSheetHeight of the screen, for example y 540 on an
  // 800-point-high screen.
  cg::Rect shown{{0, screen.height() - kSheetHeight}, {screen.width(), kSheetHeight}};
  // A popover is placed at once from the source rectangle in window coordinates, so only its alpha
  // animates.
  if (popover_) {
    const cg::Rect source = inView ? inView->convertRectToView(rect, window.get()) : rect;
    shown = ui::PopoverPresentationController::popoverFrame(
        panel_->frame().size, source, window->bounds(), window->safeAreaInsets().top);
    panel_->setFrame(shown);
  }
  setAlpha(0);
  ui::View::animateWithDuration(
      kAnimationSeconds,
      [weak, shown] {
        auto self = weak.lock();
        if (!self) return;
        self->panel_->setFrame(shown);
        self->setAlpha(1);
      },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        // When the show ends, a finish() that came during it gets its deferred hide here.
        self->showing_ = false;
        if (self->hideWhenShown_) self->hide();
      });
}

void SLXUIDateTimePickerViewController::finish(bool chosen) {
  // answered_ makes the delegate hear only the first of OK, Cancel or an outside tap.
  if (answered_) return;
  answered_ = true;
  // The answer first, once; the sheet goes when it can.
  auto keep = std::static_pointer_cast<SLXUIDateTimePickerViewController>(shared_from_this());
  // keep holds the view alive while the delegate runs, in case the delegate drops its own
  // reference.
  if (auto listener = delegate()) {
    if (chosen) {
      listener->didSelectDate(*this, picker_->date());
    } else {
      listener->didCancleSelect(*this);
    }
  }
  // While the show animation is still running, the hide is left to that animation's completion
  // block.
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
        // A sheet slides down; a popover only fades.
        if (!self->popover_) {
          self->panel_->setFrame({{0, screen.height()}, {screen.width(), kSheetHeight}});
        }
        self->setAlpha(0);
      },
      [weak](bool) {
        // The view leaves its window only after the fade ends.
        if (auto self = weak.lock()) self->removeFromSuperview();
      });
}
