#pragma once

// Registers the cache plug-in's classes ("PGCache") in the object registry. Call it at start-up
// after the runtime's classes; harmless to repeat.
namespace plugins::cache {
void registerClasses();
}  // namespace plugins::cache
