#pragma once

// The stage of a view test: a key window on the simulated screen, its root controller, and the
// driver that plays the user. Tests derive their own stage from it and add the views they test.

#include <memory>
#include <utility>

#include "platform/graphics/Rect.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace omvi::testing {

struct WindowStage {
  ui::Driver driver;
  std::shared_ptr<ui::Window> window;
  // Null on a bare window.
  std::shared_ptr<ui::ViewController> root;

  // A screen-sized window showing a plain controller.
  WindowStage() : WindowStage(std::make_shared<ui::ViewController>()) {}
  // A screen-sized window showing `controller`; with null it waits for showRoot (a stage whose
  // controller is made of its own members).
  explicit WindowStage(std::shared_ptr<ui::ViewController> controller)
      : window(std::make_shared<ui::Window>()) {
    if (controller) showRoot(std::move(controller));
  }
  // The same on a device of `profile`, set before the window takes the screen's size.
  explicit WindowStage(
      const ui::DeviceProfile& profile,
      std::shared_ptr<ui::ViewController> controller = std::make_shared<ui::ViewController>())
      : WindowStage(withProfile(profile, std::move(controller))) {}
  // A bare window of `frame`, without a controller: views go straight on it.
  explicit WindowStage(const cg::Rect& frame) : window(std::make_shared<ui::Window>(frame)) {
    window->makeKeyAndVisible();
  }

  // Makes `controller` the window's root and the window key and visible.
  void showRoot(std::shared_ptr<ui::ViewController> controller) {
    root = std::move(controller);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }

  // Puts `view` on the root controller's view.
  void add(const std::shared_ptr<ui::View>& view) const { root->view()->addSubview(view); }

 private:
  static std::shared_ptr<ui::ViewController> withProfile(
      const ui::DeviceProfile& profile, std::shared_ptr<ui::ViewController> controller) {
    ui::Device::currentDevice()->setProfile(profile);
    return controller;
  }
};

}  // namespace omvi::testing
