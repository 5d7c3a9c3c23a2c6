#pragma once

// Registers the window plug-in's classes ("PGUI") in the object registry. Call it at start-up
// after the runtime's classes; harmless to repeat.
namespace plugins::window {
void registerClasses();
}  // namespace plugins::window
