#pragma once

// Registers the "Audio" feature's plug-in class (PGAudio) and its page operations in the object
// registry. Harmless to repeat; call it at start-up after the runtime's classes.
namespace plugins::audio {
void registerClasses();
}  // namespace plugins::audio
