#pragma once

namespace cg {

// A point in a two-dimensional coordinate system; CGFloat is double on the device.
struct Point {
  double x = 0;
  double y = 0;

  bool operator==(const Point& other) const = default;
};

}  // namespace cg
