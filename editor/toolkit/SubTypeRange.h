#pragma once

namespace omvi::editor {

// A run of the sub-type numbers a page gives an editor's tool (its start filter, crop ratio,
// brush, splash or colour), standing for the entries of one list in order; numbers outside it
// choose the tool's default.
struct SubTypeRange {
  long first = 0;
  long last = 0;

  constexpr bool contains(long value) const { return value >= first && value <= last; }
  // Where `value` stands in the list, `first` at 0; only for a value the range contains.
  constexpr unsigned long offset(long value) const {
    return static_cast<unsigned long>(value - first);
  }
};

// The twelve colour filters, in the filter bar's order after "none".
inline constexpr SubTypeRange kFilterSubTypes{400, 411};
// The eight fixed crop ratios, in the ratio list's order after "free".
inline constexpr SubTypeRange kCropRatioSubTypes{500, 507};
// The seven drawing brushes: four plain ones, then the stamp brush's three stamps.
inline constexpr SubTypeRange kDrawBrushSubTypes{50, 56};
// The three splash brushes: mosaic, blur and smear.
inline constexpr SubTypeRange kSplashSubTypes{300, 302};
// The fourteen colours of the drawing slider.
inline constexpr SubTypeRange kDrawColorSubTypes{1, 14};
// A new text's colour, from the second slot of the text bar's slider on.
inline constexpr SubTypeRange kTextColorSubTypes{101, 113};

}  // namespace omvi::editor
