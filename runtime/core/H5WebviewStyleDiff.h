#pragma once

#include <array>

#include "platform/foundation/Json.h"
#include "runtime/core/Strings.h"

// What changes between a window's styles and new ones: whether the window must be placed again.
// Plain value.
struct H5WebviewStyleDiff {
  // The style keys that place a window: a change at any of them moves or resizes it.
  static constexpr std::array<const char*, 9> kLayoutKeys = {
      g_slx_string_background, g_slx_string_bottom, g_slx_string_height,
      g_slx_string_left,       g_slx_string_margin, g_slx_string_opacity,
      g_slx_string_right,      g_slx_string_top,    g_slx_string_width};

  bool hasLayoutChange = false;

  // Either side may be anything; what is not an object holds no keys.
  static H5WebviewStyleDiff diffWithOldSytles(const Json& styles, const Json& otherStyles) {
    H5WebviewStyleDiff diff;
    for (const char* key : kLayoutKeys) {
      if (valueAt(styles, key) != valueAt(otherStyles, key)) diff.hasLayoutChange = true;
    }
    return diff;
  }

  // Whether the styles hold a value at one of the layout keys.
  static bool hasLayoutKey(const Json& styles) {
    for (const char* key : kLayoutKeys) {
      if (!valueAt(styles, key).is_null()) return true;
    }
    return false;
  }

 private:
  static Json valueAt(const Json& styles, const char* key) {
    return styles.is_object() ? styles.value(key, Json()) : Json();
  }
};
