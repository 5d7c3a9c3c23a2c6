#pragma once

#include <memory>

#include "platform/graphics/Rect.h"

namespace ui {
class Image;
class View;
}  // namespace ui

// The runtime's image category: captures of views and the blank-page test of a capture.
namespace UIImageSLX {

// What `view` draws (its subviews included) inside `clipRect` (the view's own points), at the
// screen's scale; nullptr for an empty rectangle. Main thread.
std::shared_ptr<ui::Image> screenshot(ui::View& view, const cg::Rect& clipRect);

// Which part of the image the test looks at.
enum class PureWhiteMode { Top = 0, Bottom = 1, Center = 2, Whole = 3 };
// Whether every pixel looked at is opaque white, within a small tolerance. An image without
// pixels counts as white. Any thread.
bool checkImageIsPureWhite(const ui::Image& image);
bool checkImageIsPureWhite(const ui::Image& image, PureWhiteMode mode);

}  // namespace UIImageSLX
