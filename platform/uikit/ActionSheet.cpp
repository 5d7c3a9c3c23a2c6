/*
 * Shows the legacy sheet by building an action-sheet alert controller with one action per button
 * and presenting it over a window's top controller. It then turns each outcome (a button tapped, a
 * popover dismissed outside, or a dismiss from code) into the delegate's click and dismiss
 * messages. The controller is held weakly; its actions' handlers hold the sheet strongly while it
 * is shown.
 */
#include "platform/uikit/ActionSheet.h"

#include <utility>

#include "platform/objc/Send.h"
#include "platform/uikit/AlertAction.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/PopoverPresentationController.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

namespace ui {

ActionSheet::ActionSheet() = default;

ActionSheet::~ActionSheet() = default;

long ActionSheet::addButtonWithTitle(const std::string& title) {
  buttons_.push_back(title);
  return static_cast<long>(buttons_.size()) - 1;
}

std::optional<std::string> ActionSheet::buttonTitleAtIndex(long index) const {
  if (index < 0 || index >= numberOfButtons()) return std::nullopt;
  return buttons_[static_cast<std::size_t>(index)];
}

bool ActionSheet::isVisible() const {
  auto controller = controller_.lock();
  return controller && controller->presentingViewController() != nullptr;
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
  if (isVisible()) return;
  auto top = topPresenterOf(view ? view->window() : nullptr);
  if (!top) return;

  auto controller = AlertController::alertControllerWithTitle(title_, std::nullopt,
                                                              AlertControllerStyle::ActionSheet);
  // The shown controller keeps the ActionSheet, as the device's window does.
  auto strong = std::static_pointer_cast<ActionSheet>(shared_from_this());
  for (long index = 0; index < numberOfButtons(); ++index) {
    auto style = AlertActionStyle::Default;
    if (index == cancelButtonIndex_) style = AlertActionStyle::Cancel;
    // Destructive is checked last, so an index set as both cancel and destructive gets the
    // destructive style.
    if (index == destructiveButtonIndex_) style = AlertActionStyle::Destructive;
    controller->addAction(AlertAction::actionWithTitle(
        buttons_[static_cast<std::size_t>(index)], style,
        [strong, index](AlertAction&) { strong->buttonChosen(index); }));
  }
  if (view) {
    if (auto popover = controller->popoverPresentationController()) {
      popover->setSourceView(view);
      popover->setSourceRect(view->bounds());
      // The sheet is the popover's delegate, so a dismissal outside reaches
      // popoverPresentationControllerDidDismissPopover.
      popover->setDelegate(strong);
    }
  }
  // Recorded before presenting, so isVisible turns true once the controller has a presenter.
  controller_ = controller;
  top->presentViewController(controller, true, nullptr);
}

void ActionSheet::dismissWithClickedButtonIndex(long index, bool animated) {
  auto controller = controller_.lock();
  // Cleared first, so a second dismiss finds no controller and sends nothing.
  controller_.reset();
  if (!controller) return;
  // Keeps the sheet alive until the dismissal completes and the did-dismiss message goes out.
  auto keepAlive = std::static_pointer_cast<ActionSheet>(shared_from_this());
  tellDelegate("actionSheet:willDismissWithButtonIndex:", index);
  controller->dismissViewControllerAnimated(animated, [keepAlive, index] {
    keepAlive->tellDelegate("actionSheet:didDismissWithButtonIndex:", index);
  });
}

void ActionSheet::popoverPresentationControllerDidDismissPopover(PopoverPresentationController&) {
  controller_.reset();
  // Sends the cancel index, -1 when none is set, with no click message.
  tellDelegate("actionSheet:willDismissWithButtonIndex:", cancelButtonIndex_);
  tellDelegate("actionSheet:didDismissWithButtonIndex:", cancelButtonIndex_);
}

void ActionSheet::buttonChosen(long index) {
  // The controller has gone already; the delegate hears the device's sequence.
  controller_.reset();
  tellDelegate("actionSheet:clickedButtonAtIndex:", index);
  tellDelegate("actionSheet:willDismissWithButtonIndex:", index);
  tellDelegate("actionSheet:didDismissWithButtonIndex:", index);
}

void ActionSheet::tellDelegate(const char* selector, long index) {
  objc::Id delegate = delegate_.lock();
  if (!delegate) return;
  // The delegate is reached by selector name, with the sheet and the index as arguments.
  objc::send(delegate, objc::sel(selector), shared_from_this(), index);
}

}  // namespace ui
