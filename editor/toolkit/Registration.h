#pragma once

namespace editor_toolkit {

// Registers the toolkit's view classes by name, with their superclass chain, so the driver and
// the coach marks find them. Needs UIKit's classes registered first. Safe to call more than once.
void registerClasses();

// The brush classes alone (they need nothing of UIKit); what rebuilding strokes by class name
// resolves. Safe to call more than once, from the main thread.
void registerBrushClasses();

}  // namespace editor_toolkit
