#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/photo/MZExtraAspectRatio.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"

// The arithmetic of the crop grid, kept apart from its views: ratio sizes and titles, fitting a
// rectangle to a ratio, and the rectangle a handle drag makes.
namespace omvi::editor::GridGeometry {

using ExtraAspectRatioList = std::vector<std::shared_ptr<MZExtraAspectRatioProtocol>>;

// Values of the grid's `aspectRatio` without an extra list; with one, 100 + i selects entry i
// (from 1).
constexpr unsigned kFree = 0;
constexpr unsigned kOriginal = 1;
constexpr unsigned kExtraBase = 100;

enum class Handle {
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
  Top,
  Left,
  Bottom,
  Right,
  None,
};

// Width and height of the selected ratio; zero when free, unknown, or "Original" without a
// control size. `horizontally` is the landscape flag; a quarter-turn `angle` inverts it.
cg::Size aspectRatioSize(unsigned aspectRatio, bool horizontally, long angle, cg::Size controlSize,
                         const ExtraAspectRatioList* extraList);

// The eight built-in titles of the landscape or portrait presets; entry k is value k + 1.
const std::vector<std::string>& presetDescriptions(bool horizontally);
// One title per extra entry: absolute width, delimiter ("x" when none), absolute height; height
// first in landscape for an entry that turns with the orientation.
std::vector<std::string> extraDescriptions(const ExtraAspectRatioList& list, bool horizontally);

// `rect` fitted to `ratio` around its centre, no taller than `maxRect`; unchanged for a zero ratio.
cg::Rect fitRect(cg::Rect rect, cg::Size ratio, cg::Rect maxRect);

struct DragLimits {
  cg::Size ratio;     // the selected ratio size, zero when free
  bool horizontally;  // the landscape flag, not turned by the angle
  cg::Size minSize;
  cg::Rect maxRect;
};

// The crop rectangle for `handle` moved by `translation` since the drag began on `initial`;
// `current` is the rectangle now shown, kept when the drag cannot apply.
cg::Rect cropRect(Handle handle, cg::Rect initial, cg::Point translation, const DragLimits& limits,
                  cg::Rect current);

}  // namespace omvi::editor::GridGeometry
