#pragma once

#include <optional>

#include "platform/uikit/Orientation.h"

namespace ui {

class NavigationController;
class ViewController;

// Told when a navigation controller shows a controller; may answer its orientations. Every
// method is optional; navigation controllers hold their delegate weakly.
class NavigationControllerDelegate {
 public:
  virtual void navigationController_willShowViewController_animated(
      NavigationController& navigationController, ViewController& viewController, bool animated) {
    (void)navigationController;
    (void)viewController;
    (void)animated;
  }
  virtual void navigationController_didShowViewController_animated(
      NavigationController& navigationController, ViewController& viewController, bool animated) {
    (void)navigationController;
    (void)viewController;
    (void)animated;
  }
  // Nothing: the delegate does not answer.
  virtual std::optional<InterfaceOrientationMask>
  navigationControllerSupportedInterfaceOrientations(NavigationController& navigationController) {
    (void)navigationController;
    return std::nullopt;
  }

 protected:
  ~NavigationControllerDelegate() = default;
};

}  // namespace ui
