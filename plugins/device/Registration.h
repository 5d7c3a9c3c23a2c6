#pragma once

// Registers the device plug-ins' classes ("PGNavigator", "PGAccelerometer", "PGProximity") in the
// object registry. Call it at start-up after the runtime's classes; harmless to repeat.
namespace plugins::device {
void registerClasses();
}  // namespace plugins::device
