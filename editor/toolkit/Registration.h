#pragma once

namespace editor_toolkit {

// Registers the toolkit's view classes by name, with their superclass chain, so the driver and
// the coach marks find them. Needs UIKit's classes registered first. Safe to call more than once.
void registerClasses();

}  // namespace editor_toolkit
