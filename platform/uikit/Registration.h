#pragma once

namespace ui {

// Registers the UIKit classes the system finds by name in the object registry ("UIApplication",
// "UIView", "UIViewController", ...), with their superclass chain, and -[UIView
// addGestureRecognizer:], through which every view attaches its recognisers (so code may
// exchange it for the whole process). Safe to call more than once.
void registerClasses();

}  // namespace ui
