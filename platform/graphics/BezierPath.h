#pragma once

#include <vector>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Rect.h"

namespace ui {

enum RectCorner : unsigned {
  RectCornerTopLeft = 1u << 0,
  RectCornerTopRight = 1u << 1,
  RectCornerBottomLeft = 1u << 2,
  RectCornerBottomRight = 1u << 3,
  RectCornerAllCorners = ~0u,
};

// A path with its stroke style, in UIKit's top-down terms: "clockwise" arcs run clockwise on
// screen (increasing angles). Rounded corners are circular arcs. Plain value.
class BezierPath {
 public:
  BezierPath() = default;
  static BezierPath bezierPath() { return {}; }
  static BezierPath bezierPathWithRect(const cg::Rect& rect);
  static BezierPath bezierPathWithOvalInRect(const cg::Rect& rect);
  // The radius is limited to half the shorter side.
  static BezierPath bezierPathWithRoundedRect(const cg::Rect& rect, double cornerRadius);
  static BezierPath bezierPathWithRoundedRect(const cg::Rect& rect, unsigned corners,
                                              cg::Size cornerRadii);
  static BezierPath bezierPathWithArcCenter(const cg::Point& center, double radius,
                                            double startAngle, double endAngle, bool clockwise);
  static BezierPath bezierPathWithCGPath(const cg::Path& path);

  void moveToPoint(const cg::Point& p);
  void addLineToPoint(const cg::Point& p);
  void addCurveToPoint(const cg::Point& end, const cg::Point& cp1, const cg::Point& cp2);
  void addQuadCurveToPoint(const cg::Point& end, const cg::Point& cp);
  void addArcWithCenter(const cg::Point& center, double radius, double startAngle, double endAngle,
                        bool clockwise);
  void closePath();
  void removeAllPoints();
  void appendPath(const BezierPath& other);
  void applyTransform(const cg::AffineTransform& transform);

  const cg::Path& CGPath() const { return path_; }
  bool isEmpty() const { return path_.isEmpty(); }
  cg::Point currentPoint() const { return path_.currentPoint(); }
  // Includes control points, as on the device.
  cg::Rect bounds() const { return path_.boundingBox(); }
  bool containsPoint(const cg::Point& p) const;
  // Whether the point is on the stroke this path would draw.
  bool strokeContainsPoint(const cg::Point& p) const;

  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  cg::LineCap lineCapStyle() const { return lineCap_; }
  void setLineCapStyle(cg::LineCap cap) { lineCap_ = cap; }
  cg::LineJoin lineJoinStyle() const { return lineJoin_; }
  void setLineJoinStyle(cg::LineJoin join) { lineJoin_ = join; }
  double miterLimit() const { return miterLimit_; }
  void setMiterLimit(double limit) { miterLimit_ = limit; }
  bool usesEvenOddFillRule() const { return evenOdd_; }
  void setUsesEvenOddFillRule(bool evenOdd) { evenOdd_ = evenOdd; }
  void setLineDash(const std::vector<double>& pattern, double phase);
  const std::vector<double>& lineDash() const { return dash_; }
  double lineDashPhase() const { return dashPhase_; }

  // With the context's fill or stroke colour; the context's state is left as it was.
  void fill(cg::Context& context) const;
  void fill(cg::Context& context, cg::BlendMode blendMode, double alpha) const;
  void stroke(cg::Context& context) const;
  void stroke(cg::Context& context, cg::BlendMode blendMode, double alpha) const;
  // Intersects the context's clip with the path (not undone by this call).
  void addClip(cg::Context& context) const;
  // The same on the current context; nothing without one.
  void fill() const;
  void stroke() const;
  void addClip() const;

 private:
  cg::Path path_;
  double lineWidth_ = 1;
  cg::LineCap lineCap_ = cg::LineCap::Butt;
  cg::LineJoin lineJoin_ = cg::LineJoin::Miter;
  double miterLimit_ = 10;
  bool evenOdd_ = false;
  std::vector<double> dash_;
  double dashPhase_ = 0;
};

}  // namespace ui
