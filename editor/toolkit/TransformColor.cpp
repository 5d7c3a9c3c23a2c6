/*
 * Linearly blends two optional colours channel by channel into an opaque colour, and falls back to
 * black with a warning when either colour is absent.
 */
#include "editor/toolkit/TransformColor.h"

#include <algorithm>

#include "platform/base/Log.h"

namespace TransformColor {

ui::Color colorTransformFrom(const std::optional<ui::Color>& from,
                             const std::optional<ui::Color>& to, double progress) {
  if (!from || !to) {
    base::log(base::LogLevel::kWarning, "Warning !!! color is nil");
    return ui::Color::blackColor();
  }
  const double p = std::clamp(progress, 0.0, 1.0);
  // Weights the start by 1 - p. For example, red 0.2 blended to 0.6 at p 0.25 gives 0.2 x 0.75 +
  // 0.6 x 0.25 = 0.3.
  auto mix = [p](double a, double b) { return a * (1 - p) + b * p; };
  return ui::Color::colorWithRed(mix(from->red(), to->red()), mix(from->green(), to->green()),
                                 mix(from->blue(), to->blue()), 1);
}

}  // namespace TransformColor
