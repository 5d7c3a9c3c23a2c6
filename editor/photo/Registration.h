#pragma once

namespace editor_photo {

// Registers the photo editor's view classes (and the toolkit's they derive from) by name, with
// their superclass chain, so dumps and the driver name them. Needs UIKit's classes registered
// first. Safe to call more than once.
void registerClasses();

}  // namespace editor_photo
