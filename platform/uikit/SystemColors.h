#pragma once

#include "platform/graphics/Color.h"
#include "platform/uikit/TraitCollection.h"

namespace ui {

// The appearance dynamic colours take under these traits: dark only in the dark style.
inline Color::Appearance appearanceOf(const TraitCollection& traits) {
  return traits.userInterfaceStyle == UserInterfaceStyle::Dark ? Color::Appearance::Dark
                                                               : Color::Appearance::Light;
}

inline Color resolvedColorWithTraitCollection(const Color& color, const TraitCollection& traits) {
  return color.resolvedColor(appearanceOf(traits));
}

// The system's text colour: black, white in the dark style.
Color labelColor();
// Text for light backgrounds whatever the style: black.
inline Color darkTextColor() { return Color::blackColor(); }

}  // namespace ui
