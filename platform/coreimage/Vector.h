#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace ci {

// A filter parameter of 1 to n numbers (points, rectangles, colour weights). Immutable value.
class Vector {
 public:
  Vector() = default;
  Vector(std::initializer_list<double> values) : values_(values) {}
  explicit Vector(std::vector<double> values) : values_(std::move(values)) {}

  std::size_t count() const { return values_.size(); }
  // Components past the end read as 0, as on the device.
  double valueAtIndex(std::size_t index) const {
    return index < values_.size() ? values_[index] : 0;
  }
  double X() const { return valueAtIndex(0); }
  double Y() const { return valueAtIndex(1); }
  double Z() const { return valueAtIndex(2); }
  double W() const { return valueAtIndex(3); }
  const std::vector<double>& values() const { return values_; }

  bool operator==(const Vector& other) const = default;

 private:
  std::vector<double> values_;
};

// A colour parameter: straight components 0-1, no colour space (colour management is off).
struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const Color& other) const = default;
};

}  // namespace ci
