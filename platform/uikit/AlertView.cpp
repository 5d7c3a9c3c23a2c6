/*
 * Implements the legacy alert view by turning it into an alert controller when it is shown.
 * initWithTitle and addButtonWithTitle collect titles into a list whose positions are the button
 * indices, and setAlertViewStyle builds the text fields. show wraps each title in an alert action
 * whose handler holds the view strongly and calls buttonChosen with that index, then presents the
 * controller over the key window's topmost presenter. The view keeps only a weak link to the
 * controller, so isVisible and dismissWithClickedButtonIndex act only while that controller is
 * alive. Every delegate message goes through tellDelegate, which sends nothing once the delegate
 * is gone.
 */
#include "platform/uikit/AlertView.h"

#include <utility>

#include "platform/objc/Array.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"
#include "platform/uikit/AlertAction.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace ui {

namespace {

// Only a bridged string yields text; nil or any other object gives nothing, so a non-string title
// behaves as absent.
std::optional<std::string> textOf(const objc::Id& object) {
  if (auto text = std::dynamic_pointer_cast<objc::String>(object)) return text->value();
  return std::nullopt;
}

}  // namespace

AlertView::AlertView() = default;

AlertView::~AlertView() = default;

objc::Id AlertView::initWithTitle(const objc::Id& title, const objc::Id& message,
                                  const objc::Id& delegate, const objc::Id& cancelButtonTitle,
                                  const objc::Id& otherButtonTitles) {
  title_ = textOf(title);
  message_ = textOf(message);
  delegate_ = delegate;
  // The cancel title is added first, so when present it takes index 0 and the other titles follow
  // from 1; without it the index stays -1.
  if (auto cancel = textOf(cancelButtonTitle)) cancelButtonIndex_ = addButtonWithTitle(*cancel);
  // A single string makes one button; an array adds each string item in order and skips items that
  // are not strings.
  if (auto other = textOf(otherButtonTitles)) {
    addButtonWithTitle(*other);
  } else if (auto list = std::dynamic_pointer_cast<objc::Array>(otherButtonTitles)) {
    for (const objc::Id& item : list->items()) {
      if (auto text = textOf(item)) addButtonWithTitle(*text);
    }
  }
  return shared_from_this();
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
  style_ = style;
  // Earlier fields are dropped, so setting the style again makes a fresh, empty field.
  textFields_.clear();
  if (style == AlertViewStyle::PlainTextInput) {
    auto field = std::make_shared<TextField>(cg::Rect{{0, 0}, {238, 30}});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setFont(Font::systemFontOfSize(13));
    textFields_.push_back(field);
  }
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(long index) const {
  if (index < 0 || index >= static_cast<long>(textFields_.size())) return nullptr;
  return textFields_[static_cast<std::size_t>(index)];
}

long AlertView::addButtonWithTitle(const std::string& title) {
  buttons_.push_back(title);
  return static_cast<long>(buttons_.size()) - 1;
}

std::optional<std::string> AlertView::buttonTitleAtIndex(long index) const {
  if (index < 0 || index >= numberOfButtons()) return std::nullopt;
  return buttons_[static_cast<std::size_t>(index)];
}

bool AlertView::isVisible() const {
  auto controller = controller_.lock();
  return controller && controller->presentingViewController() != nullptr;
}

void AlertView::show() {
  // Returns early while already presented, so repeated calls never stack a second controller.
  if (isVisible()) return;
  auto top = topPresenterOf(nullptr);
  if (!top) return;

  auto controller =
      AlertController::alertControllerWithTitle(title_, message_, AlertControllerStyle::Alert);
  // The shown controller keeps the AlertView, as the device's window does.
  auto strong = std::static_pointer_cast<AlertView>(shared_from_this());
  // Each action captures its position in buttons_, so the delegate hears the same index
  // addButtonWithTitle returned.
  for (long index = 0; index < numberOfButtons(); ++index) {
    const auto style =
        index == cancelButtonIndex_ ? AlertActionStyle::Cancel : AlertActionStyle::Default;
    controller->addAction(AlertAction::actionWithTitle(
        buttons_[static_cast<std::size_t>(index)], style,
        [strong, index](AlertAction&) { strong->buttonChosen(index); }));
  }
  for (const auto& field : textFields_) controller->addTextField(field);
  // Set before presenting so isVisible and dismiss can reach the controller; being weak, it reads
  // as not visible once the controller is gone.
  controller_ = controller;
  auto keepAlive = std::static_pointer_cast<AlertView>(shared_from_this());
  // Will-present goes out before the presentation starts and did-present from its completion; -1
  // selects the one-argument form of the message.
  tellDelegate("willPresentAlertView:", -1);
  top->presentViewController(controller, true,
                             [keepAlive] { keepAlive->tellDelegate("didPresentAlertView:", -1); });
}

void AlertView::dismissWithClickedButtonIndex(long index, bool animated) {
  auto controller = controller_.lock();
  // Cleared before anything else, so a second dismiss, including one made from a delegate
  // callback, finds no controller and returns.
  controller_.reset();
  if (!controller) return;
  auto keepAlive = std::static_pointer_cast<AlertView>(shared_from_this());
  tellDelegate("alertView:willDismissWithButtonIndex:", index);
  controller->dismissViewControllerAnimated(animated, [keepAlive, index] {
    keepAlive->tellDelegate("alertView:didDismissWithButtonIndex:", index);
  });
}

void AlertView::buttonChosen(long index) {
  // The alert controller has gone already; the delegate hears the device's sequence.
  controller_.reset();
  tellDelegate("alertView:clickedButtonAtIndex:", index);
  tellDelegate("alertView:willDismissWithButtonIndex:", index);
  tellDelegate("alertView:didDismissWithButtonIndex:", index);
}

void AlertView::tellDelegate(const char* selector, long index) {
  objc::Id delegate = delegate_.lock();
  if (!delegate) return;
  objc::Id self = shared_from_this();
  // A negative index sends a message carrying only the alert view; otherwise the button index is
  // the second argument.
  if (index < 0) {
    objc::send(delegate, objc::sel(selector), self);
  } else {
    objc::send(delegate, objc::sel(selector), self, index);
  }
}

}  // namespace ui
