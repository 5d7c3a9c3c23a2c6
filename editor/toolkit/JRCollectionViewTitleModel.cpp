/*
 * Measures a group title in its font, and converts sizes to and from the "{w, h}" text used by the
 * saved dictionary form.
 */
#include "editor/toolkit/JRCollectionViewTitleModel.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/TextLayout.h"

namespace {

// The shortest text that reads back as the same titleNumber.
std::string titleNumber(double value) {
  char buffer[64];
  // to_chars without a format writes the shortest text that reads back as the same double, so 12.5
  // gives "12.5"; on failure the number becomes "0".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace

JRCollectionViewTitleModel::JRCollectionViewTitleModel(std::optional<std::string> title)
    : title_(title.value_or("")) {
  // A missing title leaves the title empty and the size zero.
  if (!title) return;
  ui::TextAttributes attributes;
  attributes.font = font_;
  // A bounding box this large neither clips nor wraps the text, so the measured size is the text's
  // natural extent.
  const double huge = std::numeric_limits<double>::max() / 4;
  size_ =
      ui::TextLayout::boundingRectWithSize(ns::AttributedString(*title, attributes), {huge, huge})
          .size;
}

JRCollectionViewTitleModel::JRCollectionViewTitleModel(const Dictionary& dictionary)
    : title_(dictionary.title), size_(sizeFromString(dictionary.size)) {}

JRCollectionViewTitleModel::Dictionary JRCollectionViewTitleModel::dictionary() const {
  return {title_, stringFromSize(size_)};
}

std::string JRCollectionViewTitleModel::stringFromSize(cg::Size size) {
  return "{" + titleNumber(size.width) + ", " + titleNumber(size.height) + "}";
}

cg::Size JRCollectionViewTitleModel::sizeFromString(const std::string& text) {
  double w = 0, h = 0;
  // A space in the format matches any run of whitespace, so "{12.5, 20}" and "{12.5 ,20}" both
  // parse; text without two numbers gives a zero size.
  if (std::sscanf(text.c_str(), "{%lf , %lf}", &w, &h) != 2) return {};
  return {w, h};
}
