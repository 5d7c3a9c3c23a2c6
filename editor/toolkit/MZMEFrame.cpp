#include "editor/toolkit/MZMEFrame.h"

#include "platform/uikit/View.h"

namespace MZMEFrame {
namespace {

template <typename Change>
void changeFrame(ui::View& view, Change change) {
  cg::Rect frame = view.frame();
  change(frame);
  view.setFrame(frame);
}

template <typename Change>
void changeCenter(ui::View& view, Change change) {
  cg::Point center = view.center();
  change(center);
  view.setCenter(center);
}

}  // namespace

double mzme_x(const ui::View& view) { return view.frame().origin.x; }
void setMzme_x(ui::View& view, double x) { changeFrame(view, [&](cg::Rect& f) { f.origin.x = x; }); }
double mzme_y(const ui::View& view) { return view.frame().origin.y; }
void setMzme_y(ui::View& view, double y) { changeFrame(view, [&](cg::Rect& f) { f.origin.y = y; }); }
double mzme_width(const ui::View& view) { return view.frame().size.width; }
void setMzme_width(ui::View& view, double width) {
  changeFrame(view, [&](cg::Rect& f) { f.size.width = width; });
}
double mzme_height(const ui::View& view) { return view.frame().size.height; }
void setMzme_height(ui::View& view, double height) {
  changeFrame(view, [&](cg::Rect& f) { f.size.height = height; });
}
double mzme_centerX(const ui::View& view) { return view.center().x; }
void setMzme_centerX(ui::View& view, double x) { changeCenter(view, [&](cg::Point& c) { c.x = x; }); }
double mzme_centerY(const ui::View& view) { return view.center().y; }
void setMzme_centerY(ui::View& view, double y) { changeCenter(view, [&](cg::Point& c) { c.y = y; }); }
cg::Size mzme_size(const ui::View& view) { return view.frame().size; }
void setMzme_size(ui::View& view, cg::Size size) {
  changeFrame(view, [&](cg::Rect& f) { f.size = size; });
}
cg::Point mzme_origin(const ui::View& view) { return view.frame().origin; }
void setMzme_origin(ui::View& view, cg::Point origin) {
  changeFrame(view, [&](cg::Rect& f) { f.origin = origin; });
}

}  // namespace MZMEFrame
