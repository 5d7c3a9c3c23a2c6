/*
 * Builds an alert controller with one default-style action per button and presents it over the
 * topmost presenter. Success is read back from whether the controller got a presenting controller.
 */
#include "runtime/kit/QNCoreAlertManager.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/uikit/AlertAction.h"
#include "platform/uikit/AlertController.h"

QNCoreAlertManager& QNCoreAlertManager::sharedManager() {
  static QNCoreAlertManager manager;
  return manager;
}

bool QNCoreAlertManager::showAlertWithTitle(const std::string& title, const std::string& content,
                                            const std::vector<std::string>& buttons,
                                            ClickBlock clickBlock) {
  auto top = ui::topPresenterOf(nullptr);
  if (!top) return false;
  // An empty title or text is passed as no value, so the alert shows no line for it.
  auto controller = ui::AlertController::alertControllerWithTitle(
      title.empty() ? std::nullopt : std::optional<std::string>(title),
      content.empty() ? std::nullopt : std::optional<std::string>(content),
      ui::AlertControllerStyle::Alert);
  // All actions share one block, and each captures its own index, so the buttons {"OK","Cancel"}
  // report 0 and 1.
  auto shared = std::make_shared<ClickBlock>(std::move(clickBlock));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const long index = static_cast<long>(i);
    controller->addAction(ui::AlertAction::actionWithTitle(
        buttons[i], ui::AlertActionStyle::Default, [shared, index](ui::AlertAction&) {
          // An empty click block is never called.
          if (*shared) (*shared)(index);
        }));
  }
  top->presentViewController(controller, true, nullptr);
  // The presentation is animated, but whether it took is checked right away by the presenting
  // link.
  return controller->presentingViewController() != nullptr;
}
