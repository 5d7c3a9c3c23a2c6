#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/AlertAction.h"
#include "platform/uikit/ViewController.h"

namespace ui {

class Button;
class TextField;
class View;
class Window;

// The controller an alert is shown over: the window's root controller, or the topmost one it
// presents that is not leaving (ViewController::topPresenter); the key window's when `window`
// is nullptr. nullptr without one.
std::shared_ptr<ViewController> topPresenterOf(const std::shared_ptr<Window>& window);

enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };

// An alert (centred box, optional text fields) or an action sheet (from the bottom; a popover
// on a pad, anchored by its popover controller). Each action is a button the driver can find by
// its title; choosing one dismisses the controller and then runs the action's handler. At most
// one cancel action; text fields only in alerts. A tap outside a popover chooses the cancel
// action when there is one. Main thread.
class AlertController : public ViewController {
 public:
  static std::shared_ptr<AlertController> alertControllerWithTitle(
      std::optional<std::string> title, std::optional<std::string> message,
      AlertControllerStyle style);

  AlertController(std::optional<std::string> title = std::nullopt,
                  std::optional<std::string> message = std::nullopt,
                  AlertControllerStyle style = AlertControllerStyle::Alert);

  const std::optional<std::string>& message() const { return message_; }
  void setMessage(std::optional<std::string> message);
  AlertControllerStyle preferredStyle() const { return style_; }

  // False (and nothing added) for a second cancel action.
  bool addAction(const std::shared_ptr<AlertAction>& action);
  const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
  std::shared_ptr<AlertAction> preferredAction() const { return preferredAction_; }
  void setPreferredAction(const std::shared_ptr<AlertAction>& action) { preferredAction_ = action; }
  // The configuration handler runs at once. False for an action sheet, which has none.
  bool addTextFieldWithConfigurationHandler(std::function<void(TextField&)> handler);
  // Takes a field someone else made (a legacy alert view keeps its own). False for an action sheet.
  bool addTextField(const std::shared_ptr<TextField>& field);
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

  // The first action with this title.
  std::shared_ptr<AlertAction> actionWithTitle(const std::string& title) const;
  // The button standing for an action, once the view is loaded.
  std::shared_ptr<Button> buttonForAction(const AlertAction& action);
  // What choosing an action does: dismiss, then the handler.
  void chooseAction(const std::shared_ptr<AlertAction>& action);

  void loadView() override;
  void viewWillLayoutSubviews() override;
  void popoverTappedOutside() override;

 private:
  void build();

  std::optional<std::string> message_;
  AlertControllerStyle style_;
  std::vector<std::shared_ptr<AlertAction>> actions_;
  std::shared_ptr<AlertAction> preferredAction_;
  std::vector<std::shared_ptr<TextField>> textFields_;
  std::shared_ptr<View> box_;
  std::vector<std::pair<std::weak_ptr<AlertAction>, std::shared_ptr<Button>>> buttons_;
  bool chosen_ = false;
};

}  // namespace ui
