#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/graphics/Point.h"
#include "platform/graphics/Size.h"

namespace cg {

enum class RectEdge { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

// A rectangle with the device's rules: every query works on the standardised rectangle (negative
// sizes flipped), the null rectangle (origin at infinity) is what an empty intersection gives, and
// operations on it give it back. `operator==` compares fields; `equalTo` compares standardised
// rectangles as the device's equality does.
struct Rect {
  Point origin;
  Size size;

  bool operator==(const Rect& other) const = default;

  static Rect zero() { return {}; }
  static Rect null() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {{inf, inf}, {0, 0}};
  }
  static Rect make(double x, double y, double width, double height) {
    return {{x, y}, {width, height}};
  }

  bool isNull() const {
    return origin.x == std::numeric_limits<double>::infinity() ||
           origin.y == std::numeric_limits<double>::infinity();
  }
  bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

  Rect standardized() const {
    if (isNull()) return null();
    Rect r = *this;
    if (r.size.width < 0) {
      r.origin.x += r.size.width;
      r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
      r.origin.y += r.size.height;
      r.size.height = -r.size.height;
    }
    return r;
  }

  double minX() const { return standardized().origin.x; }
  double minY() const { return standardized().origin.y; }
  double width() const { return std::abs(size.width); }
  double height() const { return std::abs(size.height); }
  double maxX() const { return minX() + width(); }
  double maxY() const { return minY() + height(); }
  double midX() const { return minX() + width() / 2; }
  double midY() const { return minY() + height() / 2; }

  bool equalTo(const Rect& other) const {
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    return standardized() == other.standardized();
  }

  // Smallest rectangle with whole-number edges that holds this one. An empty rectangle keeps a
  // zero size so that it does not grow into a visible one.
  Rect integral() const {
    if (isNull()) return null();
    Rect r = standardized();
    double x0 = std::floor(r.origin.x);
    double y0 = std::floor(r.origin.y);
    if (r.isEmpty()) return {{x0, y0}, {0, 0}};
    double x1 = std::ceil(r.origin.x + r.size.width);
    double y1 = std::ceil(r.origin.y + r.size.height);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
  }

  // Rectangles that only touch give a zero-width (or zero-height) rectangle, not the null one.
  Rect intersection(const Rect& other) const {
    if (isNull() || other.isNull()) return null();
    Rect a = standardized();
    Rect b = other.standardized();
    double x0 = std::max(a.origin.x, b.origin.x);
    double y0 = std::max(a.origin.y, b.origin.y);
    double x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    double y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    if (x1 < x0 || y1 < y0) return null();
    return {{x0, y0}, {x1 - x0, y1 - y0}};
  }
  bool intersects(const Rect& other) const { return !intersection(other).isNull(); }

  // Null rectangles are ignored; empty ones still count.
  Rect unionWith(const Rect& other) const {
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    Rect a = standardized();
    Rect b = other.standardized();
    double x0 = std::min(a.origin.x, b.origin.x);
    double y0 = std::min(a.origin.y, b.origin.y);
    double x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    double y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
  }

  // Shrinks by dx on the left and right and dy on the top and bottom (grows for negative values);
  // a rectangle that would get a negative size becomes null.
  Rect insetBy(double dx, double dy) const {
    if (isNull()) return null();
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
  }

  Rect offsetBy(double dx, double dy) const {
    if (isNull()) return null();
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
  }

  // The far edges are outside, so a point on maxX or maxY is not contained.
  bool contains(const Point& p) const {
    if (isNull()) return false;
    Rect r = standardized();
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
  }
  bool contains(const Rect& other) const {
    if (isNull()) return false;
    if (other.isNull()) return true;
    return unionWith(other).equalTo(*this);
  }

  // Cuts `amount` off the given edge: returns {slice, remainder}. The amount is kept between zero
  // and the side's length.
  std::pair<Rect, Rect> divide(double amount, RectEdge edge) const {
    if (isNull()) return {null(), null()};
    Rect r = standardized();
    bool horizontal = edge == RectEdge::MinX || edge == RectEdge::MaxX;
    double side = horizontal ? r.size.width : r.size.height;
    double cut = std::clamp(amount, 0.0, side);
    Rect slice = r;
    Rect rest = r;
    switch (edge) {
      case RectEdge::MinX:
        slice.size.width = cut;
        rest.origin.x += cut;
        rest.size.width -= cut;
        break;
      case RectEdge::MaxX:
        slice.origin.x += side - cut;
        slice.size.width = cut;
        rest.size.width -= cut;
        break;
      case RectEdge::MinY:
        slice.size.height = cut;
        rest.origin.y += cut;
        rest.size.height -= cut;
        break;
      case RectEdge::MaxY:
        slice.origin.y += side - cut;
        slice.size.height = cut;
        rest.size.height -= cut;
        break;
    }
    return {slice, rest};
  }
};

}  // namespace cg
