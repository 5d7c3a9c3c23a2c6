#pragma once

// Registers the log plug-in's classes ("PGLog") in the object registry. Call it at start-up after
// the runtime's classes; harmless to repeat.
namespace plugins::log {
void registerClasses();
}  // namespace plugins::log
