#pragma once

namespace ui {

// Registers the UIKit classes the system finds by name in the object registry ("UIApplication",
// "UIView", "UIViewController", ...), with their superclass chain, and -[UIView
// addGestureRecognizer:], through which every view attaches its recognisers (so code may
// exchange it for the whole process). Safe to call more than once.
void registerClasses();

// Registers the UIKit classes and methods that pages reach through the bridge beyond what UIKit
// itself registers: geometry of screens and views, the application's window and URLs, modal
// presentation, alerts with their actions (handlers may be page blocks), and the legacy alert view
// ("UIAlertView" with "UIAlertViewDelegate") and pasteboard ("UIPasteboard") that only pages reach.
// Needs UIKit's classes registered first. Safe to call more than once.
void registerBridgeClasses();

}  // namespace ui
