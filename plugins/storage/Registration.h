#pragma once

// Registers the storage plug-in's classes ("PGNStorage") in the object registry. Call it at
// start-up after the runtime's classes; harmless to repeat.
namespace plugins::storage {
void registerClasses();
}  // namespace plugins::storage
