#pragma once

#include "platform/graphics/Point.h"
#include "platform/graphics/Size.h"

namespace ui {
class View;
}

// Frame and centre accessors of `UIView(MZMEFrame)`: each setter replaces one component of the
// frame (or centre) and writes the whole value back. Main thread.
namespace MZMEFrame {

double mzme_x(const ui::View& view);
void setMzme_x(ui::View& view, double x);
double mzme_y(const ui::View& view);
void setMzme_y(ui::View& view, double y);
double mzme_width(const ui::View& view);
void setMzme_width(ui::View& view, double width);
double mzme_height(const ui::View& view);
void setMzme_height(ui::View& view, double height);
double mzme_centerX(const ui::View& view);
void setMzme_centerX(ui::View& view, double x);
double mzme_centerY(const ui::View& view);
void setMzme_centerY(ui::View& view, double y);
cg::Size mzme_size(const ui::View& view);
void setMzme_size(ui::View& view, cg::Size size);
cg::Point mzme_origin(const ui::View& view);
void setMzme_origin(ui::View& view, cg::Point origin);

}  // namespace MZMEFrame
