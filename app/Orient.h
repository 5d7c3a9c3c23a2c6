#pragma once

#include "platform/uikit/Orientation.h"

namespace ui {
class NavigationController;
}

// The application's orientation rule for every navigation controller of the process (those of
// the image picker and the editors included) that does not answer by itself. Main thread.
namespace Orient {

// NO while the engine locks the screen.
bool shouldAutorotate(const ui::NavigationController& controller);
// The page host's answer when it is on top; portrait only otherwise.
ui::InterfaceOrientationMask supportedInterfaceOrientations(
    const ui::NavigationController& controller);
// Puts the rule in force; done once at start-up, like a category when the program loads.
void install();

}  // namespace Orient
