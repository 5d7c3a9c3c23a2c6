#pragma once

// Registers the "Audio" feature's plug-in class (PGAudio) and its page operations in the object
// registry. Harmless to repeat.
namespace plugins::audio {
void registerClasses();
}  // namespace plugins::audio
