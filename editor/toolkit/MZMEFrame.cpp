/*
 * Thin forwarders: each accessor calls the matching QNLayout one, so the editor's frame reads and
 * writes behave exactly like the picker's. No state is kept here.
 */
#include "editor/toolkit/MZMEFrame.h"

#include "picker/QNLayout.h"

// The editor's names for the frame accessors the picker already has.
namespace MZMEFrame {

// The x, y, width and height pairs map to QNLayout's left, top, width and height.
double mzme_x(const ui::View& view) { return QNLayout::qnkv_left(view); }
void setMzme_x(ui::View& view, double x) { QNLayout::setQnkv_left(view, x); }
double mzme_y(const ui::View& view) { return QNLayout::qnkv_top(view); }
void setMzme_y(ui::View& view, double y) { QNLayout::setQnkv_top(view, y); }
double mzme_width(const ui::View& view) { return QNLayout::qnkv_width(view); }
void setMzme_width(ui::View& view, double width) { QNLayout::setQnkv_width(view, width); }
double mzme_height(const ui::View& view) { return QNLayout::qnkv_height(view); }
void setMzme_height(ui::View& view, double height) { QNLayout::setQnkv_height(view, height); }
// The centre accessors forward to QNLayout's centre ones.
double mzme_centerX(const ui::View& view) { return QNLayout::qnkv_centerX(view); }
void setMzme_centerX(ui::View& view, double x) { QNLayout::setQnkv_centerX(view, x); }
double mzme_centerY(const ui::View& view) { return QNLayout::qnkv_centerY(view); }
void setMzme_centerY(ui::View& view, double y) { QNLayout::setQnkv_centerY(view, y); }
// Size and origin are read and written as whole values through QNLayout.
cg::Size mzme_size(const ui::View& view) { return QNLayout::qnkv_size(view); }
void setMzme_size(ui::View& view, cg::Size size) { QNLayout::setQnkv_size(view, size); }
cg::Point mzme_origin(const ui::View& view) { return QNLayout::qnkv_origin(view); }
void setMzme_origin(ui::View& view, cg::Point origin) { QNLayout::setQnkv_origin(view, origin); }

}  // namespace MZMEFrame
