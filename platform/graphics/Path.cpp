/*
 * Builds paths as a list of move, line, quadratic, cubic and close elements, turns arcs, rounded
 * rectangles and ellipses into cubics, and answers geometric questions by replaying the elements
 * into a throwaway cairo context. subpathStart_ holds the latest move point, which closeSubpath
 * stores in its close element. hasCurrentPoint_ makes the first line or curve on an empty path
 * begin with a move. appendTo is the one bridge to cairo: bounds and fill and stroke hit tests all
 * go through it.
 */
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <cairo.h>

namespace cg {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Control distance of a cubic that approximates a quarter circle.
constexpr double kKappa = 0.5522847498307936;

// One pixel of A8 is enough because the context only answers path queries and never draws; the
// context keeps its own reference to the surface, so dropping ours here lets cairo_destroy free
// both.
cairo_t* scratchContext() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  cairo_surface_destroy(s);
  return cr;
}

}  // namespace

void Path::moveTo(double x, double y) {
  elements_.push_back({ElementType::MoveToPoint, {{x, y}}});
  subpathStart_ = {x, y};
  hasCurrentPoint_ = true;
}

void Path::addLineTo(double x, double y) {
  // With no current point the end becomes a move, so a first addLineTo draws nothing.
  if (!hasCurrentPoint_) return moveTo(x, y);
  elements_.push_back({ElementType::AddLineToPoint, {{x, y}}});
}

void Path::addQuadCurveTo(double cpx, double cpy, double x, double y) {
  // With no current point the curve starts at its first control point.
  if (!hasCurrentPoint_) moveTo(cpx, cpy);
  elements_.push_back({ElementType::AddQuadCurveToPoint, {{cpx, cpy}, {x, y}}});
}

void Path::addCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y) {
  if (!hasCurrentPoint_) moveTo(cp1x, cp1y);
  elements_.push_back({ElementType::AddCurveToPoint, {{cp1x, cp1y}, {cp2x, cp2y}, {x, y}}});
}

void Path::addArc(double cx, double cy, double radius, double startAngle, double endAngle,
                  bool clockwise) {
  // Sweep is made to run in the asked direction and capped at one turn: counter-clockwise from 0
  // to -π/2 becomes 3π/2, and a sweep of 5π becomes 2π; equal angles leave 0.
  double sweep = endAngle - startAngle;
  if (!clockwise) {
    if (sweep < 0) sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
    sweep = std::min(sweep, kTwoPi);
  } else {
    if (sweep > 0) sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
    sweep = std::max(sweep, -kTwoPi);
  }
  Point start{cx + radius * std::cos(startAngle), cy + radius * std::sin(startAngle)};
  if (hasCurrentPoint_) {
    addLineTo(start.x, start.y);
  } else {
    moveTo(start.x, start.y);
  }
  // At most a quarter turn per cubic, so 3π/2 gives 3 segments; the epsilon keeps an exact π/2 at
  // one segment, and a zero sweep still adds one degenerate curve at the start point.
  int segments =
      std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  double step = sweep / segments;
  // Control distance per unit radius for one segment, taken along the tangents at both ends; for a
  // quarter turn it equals kKappa (about 0.5523), and a negative step flips the tangents for
  // clockwise arcs.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = startAngle;
  for (int i = 0; i < segments; ++i) {
    double b = a + step;
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    addCurveTo(cx + radius * (ca - k * sa), cy + radius * (sa + k * ca),
               cx + radius * (cb + k * sb), cy + radius * (sb - k * cb), cx + radius * cb,
               cy + radius * sb);
    a = b;
  }
}

void Path::addRect(const Rect& rect) {
  moveTo(rect.origin.x, rect.origin.y);
  addLineTo(rect.origin.x + rect.size.width, rect.origin.y);
  addLineTo(rect.origin.x + rect.size.width, rect.origin.y + rect.size.height);
  addLineTo(rect.origin.x, rect.origin.y + rect.size.height);
  closeSubpath();
}

void Path::addRoundedRect(const Rect& rect, double cornerWidth, double cornerHeight) {
  // Corners are clamped, so a corner width of 30 on a 40-wide rect becomes 20; zero or negative
  // corners fall back to a plain rectangle.
  Rect r = rect.standardized();
  double rx = std::clamp(cornerWidth, 0.0, r.size.width / 2);
  double ry = std::clamp(cornerHeight, 0.0, r.size.height / 2);
  if (rx <= 0 || ry <= 0) return addRect(r);
  double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  double kx = rx * kKappa, ky = ry * kKappa;
  // Starts just after the top-left corner on the minY edge and runs through maxX then maxY, each
  // corner a quarter-ellipse cubic.
  moveTo(x0 + rx, y0);
  addLineTo(x1 - rx, y0);
  addCurveTo(x1 - rx + kx, y0, x1, y0 + ry - ky, x1, y0 + ry);
  addLineTo(x1, y1 - ry);
  addCurveTo(x1, y1 - ry + ky, x1 - rx + kx, y1, x1 - rx, y1);
  addLineTo(x0 + rx, y1);
  addCurveTo(x0 + rx - kx, y1, x0, y1 - ry + ky, x0, y1 - ry);
  addLineTo(x0, y0 + ry);
  addCurveTo(x0, y0 + ry - ky, x0 + rx - kx, y0, x0 + rx, y0);
  closeSubpath();
}

void Path::addEllipseInRect(const Rect& rect) {
  Rect r = rect.standardized();
  double cx = r.midX(), cy = r.midY(), rx = r.size.width / 2, ry = r.size.height / 2;
  double kx = rx * kKappa, ky = ry * kKappa;
  // Four quarter curves from the rightmost point, turning towards +y first.
  moveTo(cx + rx, cy);
  addCurveTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  addCurveTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  addCurveTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  addCurveTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  closeSubpath();
}

void Path::addPath(const Path& other, const AffineTransform& transform) {
  Path t = other.transformed(transform);
  for (const Element& e : t.elements_) {
    elements_.push_back(e);
    // Tracks the added path's last move so a later closeSubpath returns there.
    if (e.type == ElementType::MoveToPoint) subpathStart_ = e.points[0];
  }
  if (!t.elements_.empty()) hasCurrentPoint_ = true;
}

void Path::closeSubpath() {
  // A close on an empty path is ignored; the close element stores the subpath start so
  // currentPoint reports it.
  if (!hasCurrentPoint_) return;
  elements_.push_back({ElementType::CloseSubpath, {subpathStart_}});
}

Point Path::currentPoint() const {
  if (elements_.empty()) return {};
  const Element& e = elements_.back();
  switch (e.type) {
    case ElementType::AddQuadCurveToPoint:
      return e.points[1];
    case ElementType::AddCurveToPoint:
      return e.points[2];
    default:
      return e.points[0];
  }
}

Path Path::transformed(const AffineTransform& transform) const {
  Path p = *this;
  if (transform.isIdentity()) return p;
  for (Element& e : p.elements_) {
    for (Point& pt : e.points) pt = transform.apply(pt);
  }
  p.subpathStart_ = transform.apply(subpathStart_);
  return p;
}

Rect Path::boundingBox() const {
  Rect box = Rect::null();
  for (const Element& e : elements_) {
    // Only the points each type uses count; a close's point repeats the subpath start and is
    // skipped.
    int n = e.type == ElementType::AddCurveToPoint       ? 3
            : e.type == ElementType::AddQuadCurveToPoint ? 2
            : e.type == ElementType::CloseSubpath        ? 0
                                                         : 1;
    for (int i = 0; i < n; ++i) box = box.unionWith(Rect{e.points[i], {0, 0}});
  }
  return box;
}

Rect Path::pathBoundingBox() const {
  if (elements_.empty()) return Rect::null();
  cairo_t* cr = scratchContext();
  appendTo(cr);
  double x0, y0, x1, y1;
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  cairo_destroy(cr);
  // Cairo leaves out lone move points; keep them as the device does.
  Rect box = Rect::make(x0, y0, x1 - x0, y1 - y0);
  // An all-zero result is taken as no extent, so the box starts null and only the move points
  // below form it.
  if (x0 == 0 && y0 == 0 && x1 == 0 && y1 == 0) box = Rect::null();
  for (const Element& e : elements_) {
    if (e.type == ElementType::MoveToPoint) box = box.unionWith(Rect{e.points[0], {0, 0}});
  }
  return box;
}

bool Path::containsPoint(const Point& p, bool evenOdd) const {
  if (elements_.empty()) return false;
  cairo_t* cr = scratchContext();
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  appendTo(cr);
  bool inside = cairo_in_fill(cr, p.x, p.y);
  cairo_destroy(cr);
  return inside;
}

bool Path::strokeContainsPoint(const Point& p, double lineWidth, LineCap cap, LineJoin join,
                               double miterLimit) const {
  if (elements_.empty()) return false;
  cairo_t* cr = scratchContext();
  cairo_set_line_width(cr, lineWidth);
  // The casts rely on LineCap and LineJoin having cairo's values in cairo's order.
  cairo_set_line_cap(cr, static_cast<cairo_line_cap_t>(cap));
  cairo_set_line_join(cr, static_cast<cairo_line_join_t>(join));
  cairo_set_miter_limit(cr, miterLimit);
  appendTo(cr);
  bool inside = cairo_in_stroke(cr, p.x, p.y);
  cairo_destroy(cr);
  return inside;
}

void Path::appendTo(cairo_t* cr) const {
  // Kept to turn quadratics into cubics, which need the start point.
  Point current;
  for (const Element& e : elements_) {
    switch (e.type) {
      case ElementType::MoveToPoint:
        cairo_move_to(cr, e.points[0].x, e.points[0].y);
        current = e.points[0];
        break;
      case ElementType::AddLineToPoint:
        cairo_line_to(cr, e.points[0].x, e.points[0].y);
        current = e.points[0];
        break;
      case ElementType::AddQuadCurveToPoint: {
        const Point& c = e.points[0];
        const Point& end = e.points[1];
        // A quadratic becomes the cubic whose controls lie two thirds of the way from each end to
        // its control: from (0,0) via (3,3) to (6,0) gives controls (2,2) and (4,2).
        cairo_curve_to(cr, current.x + 2.0 / 3 * (c.x - current.x),
                       current.y + 2.0 / 3 * (c.y - current.y), end.x + 2.0 / 3 * (c.x - end.x),
                       end.y + 2.0 / 3 * (c.y - end.y), end.x, end.y);
        current = end;
        break;
      }
      case ElementType::AddCurveToPoint:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                       e.points[2].x, e.points[2].y);
        current = e.points[2];
        break;
      case ElementType::CloseSubpath:
        cairo_close_path(cr);
        // After a close the current point is the subpath start, where cairo's own current point
        // lands too.
        current = e.points[0];
        break;
    }
  }
}

}  // namespace cg
