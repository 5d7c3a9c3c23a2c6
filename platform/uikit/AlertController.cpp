/*
 * Builds alerts and action sheets as presented view controllers. Actions and text fields are
 * stored, and once the view is loaded each change rebuilds a rounded box of labels, fields and one
 * button per action. Taps route through chooseAction, which lets one choice through, dismisses the
 * controller and runs the handler after the dismissal. viewWillLayoutSubviews stacks the box's
 * contents top to bottom and centres the box for alerts, puts it at the bottom for sheets, or
 * fills the popover on a pad.
 */
#include "platform/uikit/AlertController.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/Log.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {
namespace {

constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kPadding = 16;

bool isPad() { return Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad; }

}  // namespace

// Without a window, the key window is used; no window or no root controller gives nullptr.
std::shared_ptr<ViewController> topPresenterOf(const std::shared_ptr<Window>& window) {
  auto shown = window ? window : Application::sharedApplication()->keyWindow();
  std::shared_ptr<ViewController> root = shown ? shown->rootViewController() : nullptr;
  return root ? root->topPresenter() : nullptr;
}

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(
    std::optional<std::string> title, std::optional<std::string> message,
    AlertControllerStyle style) {
  return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

AlertController::AlertController(std::optional<std::string> title,
                                 std::optional<std::string> message, AlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
  setTitle(std::move(title));
  // Only an action sheet on a pad becomes a popover; an alert on a pad still covers the screen.
  setModalPresentationStyle(style == AlertControllerStyle::ActionSheet && isPad()
                                ? ModalPresentationStyle::Popover
                                : ModalPresentationStyle::OverFullScreen);
}

void AlertController::setMessage(std::optional<std::string> message) {
  message_ = std::move(message);
  // Before the view loads nothing is built; loadView builds from the stored state.
  if (isViewLoaded()) build();
}

bool AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
  if (!action) return false;
  // A second cancel action is refused with an error log and false; other styles may repeat.
  if (action->style() == AlertActionStyle::Cancel) {
    for (const auto& a : actions_) {
      if (a->style() == AlertActionStyle::Cancel) {
        base::log(base::LogLevel::kError, "ui::AlertController: only one cancel action is allowed");
        return false;
      }
    }
  }
  actions_.push_back(action);
  if (isViewLoaded()) build();
  return true;
}

bool AlertController::addTextFieldWithConfigurationHandler(
    std::function<void(TextField&)> handler) {
  auto field = std::make_shared<TextField>(cg::Rect{{0, 0}, {kAlertWidth - 2 * kPadding, 30}});
  field->setBorderStyle(TextBorderStyle::RoundedRect);
  field->setFont(Font::systemFontOfSize(13));
  // The handler runs only if the field was accepted, so it never runs for a sheet.
  if (!addTextField(field)) return false;
  if (handler) handler(*field);
  return true;
}

bool AlertController::addTextField(const std::shared_ptr<TextField>& field) {
  if (style_ != AlertControllerStyle::Alert) {
    base::log(base::LogLevel::kError, "ui::AlertController: text fields are only for alerts");
    return false;
  }
  if (!field) return false;
  textFields_.push_back(field);
  if (isViewLoaded()) build();
  return true;
}

std::shared_ptr<AlertAction> AlertController::actionWithTitle(const std::string& title) const {
  for (const auto& a : actions_) {
    if (a->title() && *a->title() == title) return a;
  }
  return nullptr;
}

std::shared_ptr<Button> AlertController::buttonForAction(const AlertAction& action) {
  // Loads the view so buttons_ is filled; buttons are matched to actions by identity, not title.
  view();
  for (const auto& [weak, button] : buttons_) {
    if (weak.lock().get() == &action) return button;
  }
  return nullptr;
}

void AlertController::chooseAction(const std::shared_ptr<AlertAction>& action) {
  // chosen_ lets only the first choice of an enabled action through; later taps are ignored.
  if (!action || !action->isEnabled() || chosen_) return;
  chosen_ = true;
  auto keep = weak_from_this().lock();
  // Not presented: the handler runs at once; otherwise it runs in the dismissal's completion,
  // after the alert has gone.
  if (!presentingViewController()) {
    action->invokeHandler();
    return;
  }
  dismissViewControllerAnimated(true, [action] { action->invokeHandler(); });
}

void AlertController::popoverTappedOutside() {
  for (const auto& action : actions_) {
    // A tap outside a popover chooses the cancel action when there is one, else falls back to the
    // base behaviour.
    if (action->style() == AlertActionStyle::Cancel) return chooseAction(action);
  }
  ViewController::popoverTappedOutside();
}

void AlertController::loadView() {
  auto view = std::make_shared<View>(Screen::mainScreen()->bounds());
  view->setAutoresizingMask(kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleHeight);
  // A popover gets no dimmed backdrop; alerts dim to 20% black, sheets to 40%.
  bool popover = modalPresentationStyle() == ModalPresentationStyle::Popover && isPad();
  if (!popover) {
    view->setBackgroundColor(
        Color::colorWithWhite(0, style_ == AlertControllerStyle::Alert ? 0.2 : 0.4));
  }
  setView(view);
  build();
}

void AlertController::build() {
  auto root = view();
  // Each rebuild discards the old box and button map, so buttons from an earlier build are
  // detached.
  if (box_) box_->removeFromSuperview();
  buttons_.clear();
  box_ = std::make_shared<View>();
  box_->setBackgroundColor(Color::colorWithWhite(0.97, 1));
  box_->layer()->setCornerRadius(13);
  box_->setClipsToBounds(true);
  root->addSubview(box_);
  if (title()) {
    auto label = std::make_shared<Label>();
    label->setText(title());
    label->setFont(Font::systemFontOfSize(style_ == AlertControllerStyle::Alert ? 17 : 13,
                                          FontWeight::Semibold));
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    // Tags 1 and 2 mark the title and message labels, the only subviews layout sizes by their
    // text.
    label->setTag(1);
    box_->addSubview(label);
  }
  if (message_) {
    auto label = std::make_shared<Label>();
    label->setText(message_);
    label->setFont(Font::systemFontOfSize(13));
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setTag(2);
    box_->addSubview(label);
  }
  for (auto& field : textFields_) box_->addSubview(field);
  std::vector<std::shared_ptr<AlertAction>> ordered;
  for (auto& a : actions_) {
    if (a->style() != AlertActionStyle::Cancel) ordered.push_back(a);
  }
  for (auto& a : actions_) {
    if (a->style() == AlertActionStyle::Cancel) {
      // Two-button alerts put cancel on the left; everything else puts it last.
      bool left = style_ == AlertControllerStyle::Alert && actions_.size() == 2;
      // Two actions, e.g. OK and Cancel, show as Cancel, OK; with three or more, cancel goes last.
      ordered.insert(left ? ordered.begin() : ordered.end(), a);
    }
  }
  // Buttons hold the controller and the action weakly, so the controller's own buttons do not keep
  // it alive.
  std::weak_ptr<AlertController> weakSelf = sharedAs<AlertController>();
  for (auto& action : ordered) {
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle(action->title(), kControlStateNormal);
    button->setAccessibilityLabel(action->title());
    // Cancel and the preferred action are semibold; destructive gets a red title.
    bool bold = action->style() == AlertActionStyle::Cancel || action == preferredAction_;
    button->titleLabel()->setFont(
        Font::systemFontOfSize(17, bold ? FontWeight::Semibold : FontWeight::Regular));
    if (action->style() == AlertActionStyle::Destructive) {
      button->setTitleColor(Color::colorWithRed(1, 59 / 255.0, 48 / 255.0, 1), kControlStateNormal);
    }
    // The enabled state is read at build time; chooseAction checks the action again when tapped.
    button->setEnabled(action->isEnabled());
    std::weak_ptr<AlertAction> weakAction = action;
    button->addTarget(
        [weakSelf, weakAction](Control&) {
          auto self = weakSelf.lock();
          auto action = weakAction.lock();
          if (self && action) self->chooseAction(action);
        },
        kControlEventTouchUpInside);
    box_->addSubview(button);
    buttons_.push_back({action, button});
  }
  root->setNeedsLayout();
  viewWillLayoutSubviews();
}

void AlertController::viewWillLayoutSubviews() {
  auto root = viewIfLoaded();
  if (!root || !box_) return;
  cg::Rect b = root->bounds();
  bool popover = modalPresentationStyle() == ModalPresentationStyle::Popover && isPad();
  // Sheets are the root's width less 16, at most 400: a 375-point screen gives 359.
  double width =
      style_ == AlertControllerStyle::Alert ? kAlertWidth : std::min(b.width() - 16, 400.0);
  if (popover) width = 304;
  double inner = width - 2 * kPadding;
  double y = kPadding;
  for (auto& sub : box_->subviews()) {
    if (sub->tag() == 1 || sub->tag() == 2) {
      cg::Size size = sub->sizeThatFits({inner, 0});
      sub->setFrame({{kPadding, y}, {inner, size.height}});
      // Labels fill the inner width with 4 points between them; an alert's inner width is 270 - 32
      // = 238.
      y += size.height + 4;
    }
  }
  for (auto& field : textFields_) {
    field->setFrame({{kPadding, y + 4}, {inner, 30}});
    y += 38;
  }
  y += kPadding - 4;
  bool sideBySide = style_ == AlertControllerStyle::Alert && buttons_.size() == 2;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    auto& button = buttons_[i].second;
    if (sideBySide) {
      // Two alert buttons share a row, each half the width: at x 0 and 135 for a 270-point alert.
      button->setFrame({{i * width / 2, y}, {width / 2, kButtonHeight}});
    } else {
      button->setFrame({{0, y}, {width, kButtonHeight}});
      y += kButtonHeight;
    }
  }
  if (sideBySide) y += kButtonHeight;
  double height = y;
  // In a popover the box fills the root and the preferred content size, e.g. 304 wide, tells the
  // popover how big to be.
  if (popover) {
    box_->setFrame(b);
    setPreferredContentSize({width, height});
    return;
  }
  if (style_ == AlertControllerStyle::Alert) {
    box_->setFrame({{b.midX() - width / 2, b.midY() - height / 2}, {width, height}});
  } else {
    // Sheets sit 8 points above the bottom safe-area inset.
    double bottom = b.maxY() - root->safeAreaInsets().bottom - 8;
    box_->setFrame({{b.midX() - width / 2, bottom - height}, {width, height}});
  }
}

}  // namespace ui
