#pragma once

// Registers the runtime's classes that are found by name ("PGPlugin", "PGObject", "PGMethod",
// "SLXCoreAppFrame") in the object registry. Harmless to repeat; call it at start-up before any
// plug-in class registers.
namespace runtime {
void registerClasses();
}  // namespace runtime
