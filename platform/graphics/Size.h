#pragma once

namespace cg {

// A width and a height; either may be negative (a rectangle's standardisation makes it positive).
struct Size {
  double width = 0;
  double height = 0;

  bool operator==(const Size& other) const = default;
};

}  // namespace cg
