/*
 * Walks from the key window's root controller to the one on top. A presented controller that is
 * not being dismissed comes first, then a navigation controller's top controller; the walk stops
 * at a controller with neither.
 */
#include "runtime/kit/Showing.h"

#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace omvi::kit::Showing {

std::shared_ptr<ui::ViewController> qn_findCurrentShowingViewController() {
  auto window = ui::Application::sharedApplication()->keyWindow();
  auto controller = window ? window->rootViewController() : nullptr;
  while (controller) {
    if (auto presented = controller->presentedViewController();
        presented && !presented->isBeingDismissed()) {
      controller = presented;
      continue;
    }
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller)) {
      if (auto top = navigation->topViewController()) {
        controller = top;
        continue;
      }
    }
    // Other containers are not descended.
    break;
  }
  return controller;
}

}  // namespace omvi::kit::Showing
