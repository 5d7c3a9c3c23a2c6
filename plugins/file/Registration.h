#pragma once

// Registers the file plug-in's classes ("PGFile") in the object registry. Call it at start-up
// after the runtime's classes; harmless to repeat.
namespace plugins::file {
void registerClasses();
}  // namespace plugins::file
