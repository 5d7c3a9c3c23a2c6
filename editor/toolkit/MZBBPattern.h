#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/coreimage/Image.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Size.h"

namespace ci {
class Filter;
}
namespace ui {
class Image;
}

// The photo turned into the pattern images and colours of the mosaic, blur, smear and eraser
// brushes (the `MZBB_` part of `UIImage(MZBlurryBrush)`). Any thread: they render with the
// brushes' one shared filter context.
namespace UIImage_MZBlurryBrush {

// Given the scaled photo, the filter whose output becomes the pattern, or nullptr for none.
using MZBBFilterHandler = std::function<std::shared_ptr<ci::Filter>(const ci::ImageRef&)>;

// The photo upright, scaled to `size` pixels, under an EXIF `orientation` (1-8; others none),
// through the handler's filter, cut back to the scaled picture; scale 1. nullptr when nothing
// can be rendered.
std::shared_ptr<ui::Image> MZBB_patternGaussianImageWithSize(const ui::Image& image, cg::Size size,
                                                             int orientation,
                                                             const MZBBFilterHandler& handler);
std::shared_ptr<ui::Image> MZBB_patternGaussianImageWithSize(const ui::Image& image, cg::Size size,
                                                             const MZBBFilterHandler& handler);
// The same flipped upside down (orientation 4) as a pattern colour, which lines it up with the
// picture in a layer.
std::optional<ui::Color> MZBB_patternGaussianColorWithSize(const ui::Image& image, cg::Size size,
                                                           const MZBBFilterHandler& handler);
// The map that turns the stored pixels upright, in pixel units with y up.
cg::AffineTransform MZBB_preferredTransform(const ui::Image& image);

}  // namespace UIImage_MZBlurryBrush

namespace omvi::editor {

// Makes the photo's pattern colour at `canvasSize` (through `handler`) on a background queue and,
// on the main queue, stores it as a forced entry under `key` of the brush cache current when
// the load started, tells `stored` and then `complete(made)`. With `useCache` NO the old colour
// is dropped first; a colour already there, or no photo, completes at once.
void LoadPatternColor(const std::string& key, std::shared_ptr<ui::Image> image, cg::Size canvasSize,
                      bool useCache, UIImage_MZBlurryBrush::MZBBFilterHandler handler,
                      std::function<void(const ui::Color&)> stored,
                      ns::OnceFunction<void(bool)> complete);

// The same through the Core Image filter `filterName` with `parameter` set to `value` (the
// mosaic and blur brushes' patterns).
void LoadFilterPatternColor(const std::string& key, const std::string& filterName,
                            const std::string& parameter, double value,
                            std::shared_ptr<ui::Image> image, cg::Size canvasSize, bool useCache,
                            ns::OnceFunction<void(bool)> complete);

}  // namespace omvi::editor
