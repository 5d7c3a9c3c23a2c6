#pragma once

#include <optional>
#include <vector>

#include "editor/toolkit/TextLayoutData.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Rect.h"

namespace cg {
class Context;
}

// Background types.
inline constexpr long MZTextBackgroundNone = 0;
inline constexpr long MZTextBackgroundOutlined = 1;
inline constexpr long MZTextBackgroundFilled = 2;

// Colour and colour-space form used in archives ("$class" "UIColor").
Json archiveColor(const ui::Color& color);
std::optional<ui::Color> colorFromArchive(const Json& value);

// Draws the background from its attributes; `size` is the area the text now occupies (only its
// width counts): lines are moved to keep their alignment when it differs from the stored
// container width.
void MZCGContextDrawTextBackground(cg::Context& context, const omvi::editor::TextLayoutData& data,
                                   cg::Size size);
// Type 2 filled, type 1 outlined, anything else nothing.
void MZCGContextDrawTextBackgroundOfType(cg::Context& context,
                                         const std::optional<ui::Color>& color,
                                         const std::vector<cg::Rect>& rects, long type,
                                         double factor);
void MZCGContextDrawTextBackgroundFilled(cg::Context& context,
                                         const std::optional<ui::Color>& color,
                                         const std::vector<cg::Rect>& rects, double factor);
// Erases pixels at the joints: draw it into a context that holds nothing else below.
void MZCGContextDrawTextBackgroundOutlined(cg::Context& context,
                                           const std::optional<ui::Color>& color,
                                           const std::vector<cg::Rect>& rects, double factor);

namespace omvi::editor {

// The line rectangles moved from a container of width `storedWidth` to one of `width`: lines at
// x 0 stay, right-flush lines stay right-flush, others keep their share of the free space.
std::vector<cg::Rect> RepositionLineRects(const std::vector<cg::Rect>& rects, double storedWidth,
                                          double width);

}  // namespace omvi::editor
