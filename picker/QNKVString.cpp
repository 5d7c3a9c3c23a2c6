/*
 * Measures strings with text attributes through the platform's bounding-box layout, and tests
 * substring containment; titleWidth measures in the system font through the same path.
 */
#include "picker/QNKVString.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

namespace QNKVString {

cg::Size kv_calculateSizeWithAttributes(const std::string& text,
                                        const ui::TextAttributes& attributes, cg::Size maxSize) {
  return ui::TextLayout::boundingRectWithSize(ns::AttributedString(text, attributes), maxSize).size;
}

bool kv_containsString(const std::string& text, const std::string& other) {
  // An empty other is found at position 0, so it counts as contained.
  return text.find(other) != std::string::npos;
}

}  // namespace QNKVString

namespace omvi::picker {

double titleWidth(const std::string& title, double fontSize) {
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFontOfSize(fontSize);
  // The 1e9 bound leaves width to spare, so no wrapping narrows the result.
  return QNKVString::kv_calculateSizeWithAttributes(title, attributes, {1e9, 1e9}).width;
}

}  // namespace omvi::picker
