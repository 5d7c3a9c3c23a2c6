#pragma once

#include <compare>
#include <cstddef>
#include <functional>

namespace ui {

// A place in a sectioned list: a section and an item (a row, for tables). Plain value.
struct IndexPath {
  long section = 0;
  long item = 0;

  static constexpr IndexPath forItem(long item, long section) { return {section, item}; }
  static constexpr IndexPath forRow(long row, long section) { return {section, row}; }
  constexpr long row() const { return item; }

  constexpr auto operator<=>(const IndexPath& other) const = default;
};

}  // namespace ui

template <>
struct std::hash<ui::IndexPath> {
  std::size_t operator()(const ui::IndexPath& path) const noexcept {
    return std::hash<long>()(path.section) * 31u + std::hash<long>()(path.item);
  }
};
