#pragma once

#include "platform/graphics/Rect.h"

namespace ui {

// Insets of the four edges of a rectangle, in points.
struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;

  bool operator==(const EdgeInsets& other) const = default;

  static EdgeInsets zero() { return {}; }

  // The rectangle with its edges moved inwards by the insets (outwards for negative ones).
  cg::Rect insetRect(const cg::Rect& rect) const {
    cg::Rect r = rect;
    r.origin.x += left;
    r.origin.y += top;
    r.size.width -= left + right;
    r.size.height -= top + bottom;
    return r;
  }
};

}  // namespace ui
