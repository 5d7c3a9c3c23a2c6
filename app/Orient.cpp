/*
 * Supplies the rule that install hands to every navigation controller: autorotation follows the
 * engine's screen lock, and the allowed orientations come from the top controller when it is the
 * page host.
 */
#include "app/Orient.h"

#include <memory>

#include "app/ViewController.h"
#include "platform/uikit/NavigationController.h"
#include "runtime/core/SLXCore.h"

namespace Orient {

bool shouldAutorotate(const ui::NavigationController&) {
  auto core = SLXCore::Instance();
  // With no engine instance, rotation stays allowed.
  return !(core && core->lockScreen());
}

ui::InterfaceOrientationMask supportedInterfaceOrientations(
    const ui::NavigationController& controller) {
  if (auto host = std::dynamic_pointer_cast<ViewController>(controller.topViewController())) {
    return host->supportedInterfaceOrientations();
  }
  // Any other top controller, or none, gets portrait only.
  return ui::kInterfaceOrientationMaskPortrait;
}

void install() {
  ui::NavigationController::setOrientationRule(
      {&shouldAutorotate, &supportedInterfaceOrientations});
}

}  // namespace Orient
