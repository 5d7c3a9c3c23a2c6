/*
 * Measures text with attributes through the platform text layout and offers a substring test;
 * titleWidth measures a single-line title in the system font.
 */
#include "picker/String.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

namespace omvi::picker::String {

cg::Size kv_calculateSizeWithAttributes(const std::string& text,
                                        const ui::TextAttributes& attributes, cg::Size maxSize) {
  return ui::TextLayout::boundingRectWithSize(ns::AttributedString(text, attributes), maxSize).size;
}

bool kv_containsString(const std::string& text, const std::string& other) {
  // An empty `other` counts as contained, since find returns 0 for it.
  return text.find(other) != std::string::npos;
}

}  // namespace omvi::picker::String

namespace omvi::picker {

double titleWidth(const std::string& title, double fontSize) {
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFontOfSize(fontSize);
  // A 1e9 by 1e9 box never constrains the text, so the width is that of the unwrapped line.
  return String::kv_calculateSizeWithAttributes(title, attributes, {1e9, 1e9}).width;
}

}  // namespace omvi::picker
