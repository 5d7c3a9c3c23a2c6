#pragma once

// Registers the shell's classes found by name ("AppDelegate", "QNAdSupport" with its class
// method getIdfaIndentify) after the UIKit and runtime classes, and puts the navigation
// controllers' orientation rule in force. Harmless to repeat; called at start-up.
namespace app {
void registerClasses();
}  // namespace app
