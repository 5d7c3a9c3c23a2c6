#pragma once

namespace editor_photo {

// Registers the photo editor's view classes by name, with their superclass chain, so dumps and
// the driver name them. Needs UIKit's classes registered first. Safe to call more than once.
void registerClasses();

// The brush classes alone (they need nothing of UIKit); what rebuilding strokes by class name
// resolves. Safe to call more than once, from the main thread.
void registerBrushClasses();

}  // namespace editor_photo
