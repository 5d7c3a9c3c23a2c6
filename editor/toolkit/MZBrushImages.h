#pragma once

#include <memory>
#include <string>

namespace ns {
class Bundle;
}
namespace ui {
class Image;
}

namespace omvi::editor {

// The image file at `name` (a path inside the bundle, its "@2x" part giving the scale) in
// `bundle`, or in the main bundle without one; nullptr when missing.
std::shared_ptr<ui::Image> BrushLoadImage(const std::string& name,
                                          const std::shared_ptr<ns::Bundle>& bundle);

// The same from the brush cache under `name`, else loaded, redrawn once at the screen's scale
// and cached; nullptr for an empty name or a missing file.
std::shared_ptr<ui::Image> BrushCachedImage(const std::string& name,
                                            const std::shared_ptr<ns::Bundle>& bundle);

}  // namespace omvi::editor
