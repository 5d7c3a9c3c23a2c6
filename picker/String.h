#pragma once

#include <string>

#include "platform/graphics/Size.h"
#include "platform/graphics/TextAttributes.h"

// The picker's text helpers. Any thread.
namespace omvi::picker::String {

// The size of the text's bounding rectangle drawn with the attributes within `maxSize` (lines
// measured with the font's leading).
cg::Size kv_calculateSizeWithAttributes(const std::string& text,
                                        const ui::TextAttributes& attributes, cg::Size maxSize);
bool kv_containsString(const std::string& text, const std::string& other);

}  // namespace omvi::picker::String

namespace omvi::picker {

// The width of a one-line bar title in the system font of `fontSize`.
double titleWidth(const std::string& title, double fontSize);

}  // namespace omvi::picker
