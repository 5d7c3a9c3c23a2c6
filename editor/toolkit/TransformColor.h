#pragma once

#include <optional>

#include "platform/graphics/Color.h"

// The colour category `UIColor(TransformColor)`: cross-fades for the sticker titles. Any thread.
namespace TransformColor {

// From `from` to `to` by `progress` (clamped to 0..1), in RGB, opaque; a grey colour counts as
// the RGB colour of its level. A missing colour logs a warning and answers black.
ui::Color colorTransformFrom(const std::optional<ui::Color>& from,
                             const std::optional<ui::Color>& to, double progress);

}  // namespace TransformColor
