#pragma once

#include "platform/graphics/Color.h"
#include "platform/uikit/TraitCollection.h"

namespace ui {

// A colour with a light and a dark appearance, resolved against the traits a view is drawn with
// (dark only in the dark interface style). Plain value.
struct DynamicColor {
  Color light;
  Color dark;

  Color resolvedColorWithTraitCollection(const TraitCollection& traits) const {
    return traits.userInterfaceStyle == UserInterfaceStyle::Dark ? dark : light;
  }
};

// The system's text colour: black, white in the dark style.
inline DynamicColor labelColor() { return {Color::blackColor(), Color::whiteColor()}; }
// Text for light backgrounds whatever the style: black.
inline Color darkTextColor() { return Color::blackColor(); }

}  // namespace ui
