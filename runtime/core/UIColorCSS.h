#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Color.h"

// The runtime's CSS colour texts (a category of the device's colour class): "#rgb", "#rrggbb",
// "#rrggbbaa", "rgb(r, g, b)", "rgba(r, g, b, a)" and the basic colour names, any case.
namespace UIColorCSS {

// Nothing for text that is not one of the forms above.
std::optional<ui::Color> colorWithCSS(std::string_view css);
// "#rrggbb" for an opaque colour, else "rgba(r,g,b,a)".
std::string CSSColor(const ui::Color& color);

}  // namespace UIColorCSS
