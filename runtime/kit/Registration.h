#pragma once

// Registers the kit's classes and the native view types it provides (the image slider, type
// "ImageSlider"). Harmless to repeat; call it at start-up after the runtime's registration.
namespace runtime_kit {
void registerClasses();
}  // namespace runtime_kit
