#pragma once

#include <memory>

#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

namespace ui {
class Color;
class Image;
class View;
}  // namespace ui

// Common view operations of `UIView(MZMECommon)`. Main thread.
namespace MZMECommon {

std::shared_ptr<ui::Image> MZME_captureImage(ui::View& view);
// The part `frame` of the view (its own coordinates) at the screen's scale; the zero rectangle
// means the whole bounds.
std::shared_ptr<ui::Image> MZME_captureImageAtFrame(ui::View& view, const cg::Rect& frame);
// The premultiplied pixel under the point, as it is.
ui::Color MZME_colorOfPoint(ui::View& view, const cg::Point& point);
void MZME_setCornerRadius(ui::View& view, float radius);
void MZME_setCornerRadiusWithoutMasks(ui::View& view, float radius);
void MZME_updateSquareShadow(ui::View& view);
void MZME_updateCircleShadow(ui::View& view);

}  // namespace MZMECommon
