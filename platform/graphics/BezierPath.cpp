/*
 * A value type that pairs a cg::Path with its own stroke style and fill rule. The static factories
 * build whole shapes, and the path-building methods forward to cg::Path. The drawing methods push
 * this object's style onto a cg::Context between saveGState and restoreGState. The argument-less
 * fill, stroke and addClip use the current graphics context and do nothing when there is none.
 */
#include "platform/graphics/BezierPath.h"

#include <algorithm>
#include <numbers>

#include "platform/graphics/ImageContext.h"

namespace ui {
namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

BezierPath BezierPath::bezierPathWithRect(const cg::Rect& rect) {
  BezierPath p;
  p.path_.addRect(rect);
  return p;
}

BezierPath BezierPath::bezierPathWithOvalInRect(const cg::Rect& rect) {
  BezierPath p;
  p.path_.addEllipseInRect(rect);
  return p;
}

BezierPath BezierPath::bezierPathWithRoundedRect(const cg::Rect& rect, double cornerRadius) {
  return bezierPathWithRoundedRect(rect, RectCornerAllCorners, {cornerRadius, cornerRadius});
}

// Only the corners set in `corners` are rounded, each with the larger of the two cornerRadii
// values clamped to [0, half the shorter side]; for a 100x40 rect with radius 30 the limit is 20,
// so every chosen corner gets 20, and a corner left out gets 0, so its arc is skipped and the two
// lines meet at the square corner.
BezierPath BezierPath::bezierPathWithRoundedRect(const cg::Rect& rect, unsigned corners,
                                                 cg::Size cornerRadii) {
  // Standardizing first keeps the width and height non-negative, so the limit cannot go negative
  // and minX/maxX keep their order.
  cg::Rect r = rect.standardized();
  double limit = std::min(r.size.width, r.size.height) / 2;
  double radius = std::clamp(std::max(cornerRadii.width, cornerRadii.height), 0.0, limit);
  auto rad = [&](unsigned corner) { return (corners & corner) ? radius : 0.0; };
  double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  BezierPath p;
  double tl = rad(RectCornerTopLeft), tr = rad(RectCornerTopRight);
  double br = rad(RectCornerBottomRight), bl = rad(RectCornerBottomLeft);
  // Clockwise on screen from the end of the top-left corner.
  p.moveToPoint({x0 + tl, y0});
  p.addLineToPoint({x1 - tr, y0});
  // Angles grow clockwise on screen, so the top-right corner runs from straight up (-pi/2) to the
  // right (0), and each later corner continues a further quarter turn.
  if (tr > 0) p.addArcWithCenter({x1 - tr, y0 + tr}, tr, -kPi / 2, 0, true);
  p.addLineToPoint({x1, y1 - br});
  if (br > 0) p.addArcWithCenter({x1 - br, y1 - br}, br, 0, kPi / 2, true);
  p.addLineToPoint({x0 + bl, y1});
  if (bl > 0) p.addArcWithCenter({x0 + bl, y1 - bl}, bl, kPi / 2, kPi, true);
  p.addLineToPoint({x0, y0 + tl});
  if (tl > 0) p.addArcWithCenter({x0 + tl, y0 + tl}, tl, kPi, 3 * kPi / 2, true);
  p.closePath();
  return p;
}

BezierPath BezierPath::bezierPathWithArcCenter(const cg::Point& center, double radius,
                                               double startAngle, double endAngle, bool clockwise) {
  BezierPath p;
  p.addArcWithCenter(center, radius, startAngle, endAngle, clockwise);
  return p;
}

BezierPath BezierPath::bezierPathWithCGPath(const cg::Path& path) {
  BezierPath p;
  p.path_ = path;
  return p;
}

void BezierPath::moveToPoint(const cg::Point& p) { path_.moveTo(p.x, p.y); }

void BezierPath::addLineToPoint(const cg::Point& p) { path_.addLineTo(p.x, p.y); }

void BezierPath::addCurveToPoint(const cg::Point& end, const cg::Point& cp1, const cg::Point& cp2) {
  path_.addCurveTo(cp1.x, cp1.y, cp2.x, cp2.y, end.x, end.y);
}

void BezierPath::addQuadCurveToPoint(const cg::Point& end, const cg::Point& cp) {
  path_.addQuadCurveTo(cp.x, cp.y, end.x, end.y);
}

// The flag is inverted because cg::Path counts increasing angles as counter-clockwise in its own
// terms.
void BezierPath::addArcWithCenter(const cg::Point& center, double radius, double startAngle,
                                  double endAngle, bool clockwise) {
  // Clockwise on a top-down screen is the path's counter-clockwise (increasing angles).
  path_.addArc(center.x, center.y, radius, startAngle, endAngle, !clockwise);
}

void BezierPath::closePath() { path_.closeSubpath(); }

// Only the geometry is reset; line width, caps, joins, dash and fill rule stay as set.
void BezierPath::removeAllPoints() { path_ = cg::Path(); }

void BezierPath::appendPath(const BezierPath& other) { path_.addPath(other.path_); }

// The path is replaced by a transformed copy; stroke settings such as lineWidth_ are not scaled
// with it.
void BezierPath::applyTransform(const cg::AffineTransform& transform) {
  path_ = path_.transformed(transform);
}

// The result follows the fill rule this path would fill with, so a hole in an even-odd path
// reports false.
bool BezierPath::containsPoint(const cg::Point& p) const {
  return path_.containsPoint(p, evenOdd_);
}

bool BezierPath::strokeContainsPoint(const cg::Point& p) const {
  return path_.strokeContainsPoint(p, lineWidth_, lineCap_, lineJoin_, miterLimit_);
}

void BezierPath::setLineDash(const std::vector<double>& pattern, double phase) {
  dash_ = pattern;
  dashPhase_ = phase;
}

// The outer save keeps the blend mode and alpha from leaking to later drawing, and the inner fill
// saves and restores on its own.
void BezierPath::fill(cg::Context& context, cg::BlendMode blendMode, double alpha) const {
  context.saveGState();
  context.setBlendMode(blendMode);
  context.setAlpha(alpha);
  fill(context);
  context.restoreGState();
}

// beginPath drops whatever path the context already held, so only this path is filled.
void BezierPath::fill(cg::Context& context) const {
  context.saveGState();
  context.beginPath();
  context.addPath(path_);
  if (evenOdd_) {
    context.eoFillPath();
  } else {
    context.fillPath();
  }
  context.restoreGState();
}

void BezierPath::stroke(cg::Context& context, cg::BlendMode blendMode, double alpha) const {
  context.saveGState();
  context.setBlendMode(blendMode);
  context.setAlpha(alpha);
  stroke(context);
  context.restoreGState();
}

// Every stroke setting is set each time, so nothing left on the context from earlier drawing
// changes the result.
void BezierPath::stroke(cg::Context& context) const {
  context.saveGState();
  context.setLineWidth(lineWidth_);
  context.setLineCap(lineCap_);
  context.setLineJoin(lineJoin_);
  context.setMiterLimit(miterLimit_);
  context.setLineDash(dashPhase_, dash_);
  context.beginPath();
  context.addPath(path_);
  context.strokePath();
  context.restoreGState();
}

// No save or restore here, because the narrowed clip is meant to last; callers undo it with their
// own restoreGState.
void BezierPath::addClip(cg::Context& context) const {
  context.beginPath();
  context.addPath(path_);
  if (evenOdd_) {
    context.eoClip();
  } else {
    context.clip();
  }
}

// With no current context, nothing is drawn.
void BezierPath::fill() const {
  if (auto c = GraphicsGetCurrentContext()) fill(*c);
}

void BezierPath::stroke() const {
  if (auto c = GraphicsGetCurrentContext()) stroke(*c);
}

void BezierPath::addClip() const {
  if (auto c = GraphicsGetCurrentContext()) addClip(*c);
}

}  // namespace ui
