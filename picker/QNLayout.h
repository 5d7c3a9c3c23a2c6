#pragma once

#include <memory>

#include "platform/graphics/Point.h"
#include "platform/graphics/Size.h"

namespace ca {
class Layer;
}
namespace ui {
class View;
}

// Frame accessors on views, in points, and the small pulse of a selection. Each setter reads the
// frame or centre, changes one part and writes it back. Main thread.
namespace QNLayout {

double qnkv_left(const ui::View& view);
void setQnkv_left(ui::View& view, double left);
double qnkv_top(const ui::View& view);
void setQnkv_top(ui::View& view, double top);
// Moves the view so its right edge is there; the width stays.
double qnkv_right(const ui::View& view);
void setQnkv_right(ui::View& view, double right);
// Moves the view so its bottom edge is there; the height stays.
double qnkv_bottom(const ui::View& view);
void setQnkv_bottom(ui::View& view, double bottom);
double qnkv_width(const ui::View& view);
void setQnkv_width(ui::View& view, double width);
double qnkv_height(const ui::View& view);
void setQnkv_height(ui::View& view, double height);
double qnkv_centerX(const ui::View& view);
void setQnkv_centerX(ui::View& view, double centerX);
double qnkv_centerY(const ui::View& view);
void setQnkv_centerY(ui::View& view, double centerY);
cg::Point qnkv_origin(const ui::View& view);
void setQnkv_origin(ui::View& view, cg::Point origin);
cg::Size qnkv_size(const ui::View& view);
void setQnkv_size(ui::View& view, cg::Size size);

// Three chained scale steps of the layer (0.15 s, 0.15 s, 0.1 s): type 0 swells to 1.15, dips to
// 0.92 and settles at 1; any other type shrinks to 0.5, swells to 1.15 and settles.
void showOscillatoryAnimationWithLayer(const std::shared_ptr<ca::Layer>& layer, long type);

}  // namespace QNLayout
