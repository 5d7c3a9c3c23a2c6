#pragma once

// Registers the audio plug-in's classes in the object registry. The voice converter is called
// directly, so there is nothing to find by name yet. Harmless to repeat.
namespace plugins::audio {
void registerClasses();
}  // namespace plugins::audio
