#pragma once

#include <memory>

namespace ui {
class ViewController;
}

// The runtime's way to find the controller the user sees. Main thread.
namespace omvi::kit::Showing {

// From the key window's root: down through what each controller presents and, for navigation
// controllers, to their top controller. nullptr without a key window or root controller.
std::shared_ptr<ui::ViewController> qn_findCurrentShowingViewController();

}  // namespace omvi::kit::Showing
