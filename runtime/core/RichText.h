#pragma once

#include <string>
#include <string_view>

#include "platform/graphics/AttributedString.h"

// The runtime's small rich-text markup, for toasts and native-view text: <b>...</b>,
// <i>...</i>, <font color="CSS colour" size="points">...</font> and <br> (or <br/>); the
// entities &lt; &gt; &amp; &quot; &#39; stand for their characters. Anything else is shown as the
// text it is, so page text can never break the markup it sits in once escaped. Any thread.
namespace omvi::core::RichText {

// The styled text; `font` and `color` are what unmarked text gets.
ns::AttributedString parse(std::string_view markup, const ui::Font& font, const ui::Color& color);
// Page text made safe to place inside markup.
std::string escape(std::string_view text);

}  // namespace omvi::core::RichText
