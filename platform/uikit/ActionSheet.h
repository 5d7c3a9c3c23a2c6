#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/objc/Object.h"
#include "platform/uikit/PopoverPresentationController.h"

namespace ui {

class AlertController;
class View;

// The legacy action sheet ("UIActionSheet"): a title, buttons in order, one of them destructive
// and one cancel, and a delegate that hears "actionSheet:clickedButtonAtIndex:" and the dismiss
// messages. Shown as an action-sheet alert controller (a popover at the view on a pad), so the
// driver taps its buttons by title. A tap outside its popover chooses the cancel button when
// there is one; without one the delegate hears only the dismiss messages, with -1. Holds its
// delegate weakly. Main thread.
class ActionSheet : public objc::Object, public PopoverPresentationControllerDelegate {
 public:
  ActionSheet();
  ~ActionSheet() override;

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  objc::Id delegate() const { return delegate_.lock(); }
  void setDelegate(const objc::Id& delegate) { delegate_ = delegate; }

  // The new button's index.
  long addButtonWithTitle(const std::string& title);
  long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
  // -1 for none.
  long cancelButtonIndex() const { return cancelButtonIndex_; }
  void setCancelButtonIndex(long index) { cancelButtonIndex_ = index; }
  long destructiveButtonIndex() const { return destructiveButtonIndex_; }
  void setDestructiveButtonIndex(long index) { destructiveButtonIndex_ = index; }
  std::optional<std::string> buttonTitleAtIndex(long index) const;
  bool isVisible() const;

  // Presents the sheet over the controller showing `view`'s window (the key window's without
  // one); nothing when it is on screen already.
  void showInView(const std::shared_ptr<View>& view);
  // Takes the sheet away as if the button had been chosen, without the click message.
  void dismissWithClickedButtonIndex(long index, bool animated);

  void popoverPresentationControllerDidDismissPopover(
      PopoverPresentationController& popover) override;

 private:
  void buttonChosen(long index);
  void tellDelegate(const char* selector, long index);

  std::optional<std::string> title_;
  std::weak_ptr<objc::Object> delegate_;
  std::vector<std::string> buttons_;
  long cancelButtonIndex_ = -1;
  long destructiveButtonIndex_ = -1;
  // Held weakly: the controller's buttons hold the alert while it is shown.
  std::weak_ptr<AlertController> controller_;
};

}  // namespace ui
