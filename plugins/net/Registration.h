#pragma once

// Registers the HTTP request plug-in's classes ("PGXHR") in the object registry. Call it at
// start-up after the runtime's classes; harmless to repeat.
namespace plugins::net {
void registerClasses();
}  // namespace plugins::net
