#pragma once

// Registers the native UI plug-in's classes ("PGNativeUI") in the object registry. Call it at
// start-up after the runtime's classes; harmless to repeat.
namespace plugins::nativeui {
void registerClasses();
}  // namespace plugins::nativeui
