#pragma once

// Registers the "Zip" feature's plug-in class (PGZip) and its page operations in the object
// registry. Harmless to repeat; call it at start-up after the runtime's classes.
namespace plugins::zip {
void registerClasses();
}  // namespace plugins::zip
