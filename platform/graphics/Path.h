#pragma once

#include <vector>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

typedef struct _cairo cairo_t;

namespace cg {

enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };

// A mutable path as the device keeps one: move, line, quadratic and cubic curve and close
// elements; arcs, rounded rectangles and ellipses are stored as cubic curves. Angles follow the
// device's convention: measured from +x towards +y, and "clockwise" means decreasing angles (which
// looks clockwise in a y-up space and counter-clockwise in a top-down one). Plain value.
class Path {
 public:
  enum class ElementType {
    MoveToPoint,
    AddLineToPoint,
    AddQuadCurveToPoint,
    AddCurveToPoint,
    CloseSubpath
  };
  struct Element {
    ElementType type;
    Point points[3];  // the last used point is the end point
    bool operator==(const Element& other) const = default;
  };

  void moveTo(double x, double y);
  void addLineTo(double x, double y);
  void addQuadCurveTo(double cpx, double cpy, double x, double y);
  void addCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
  // Adds a line from the current point to the arc's start (or moves there in an empty subpath).
  void addArc(double cx, double cy, double radius, double startAngle, double endAngle,
              bool clockwise);
  void addRect(const Rect& rect);
  // Corner width and height are limited to half the rectangle's width and height.
  void addRoundedRect(const Rect& rect, double cornerWidth, double cornerHeight);
  void addEllipseInRect(const Rect& rect);
  void addPath(const Path& other, const AffineTransform& transform = {});
  void closeSubpath();

  bool isEmpty() const { return elements_.empty(); }
  // The end of the last element, or (0, 0) for an empty path.
  Point currentPoint() const;
  const std::vector<Element>& elements() const { return elements_; }

  Path transformed(const AffineTransform& transform) const;
  // Box of every point including control points; null for an empty path.
  Rect boundingBox() const;
  // Tight box of the curves themselves; null for an empty path.
  Rect pathBoundingBox() const;
  bool containsPoint(const Point& p, bool evenOdd = false) const;
  // Whether the point lies on the path's stroke of the given style.
  bool strokeContainsPoint(const Point& p, double lineWidth, LineCap cap = LineCap::Butt,
                           LineJoin join = LineJoin::Miter, double miterLimit = 10) const;

  // Replays the path into a cairo context's current path (in its user space).
  void appendTo(cairo_t* cr) const;

  bool operator==(const Path& other) const = default;

 private:
  std::vector<Element> elements_;
  Point subpathStart_;
  bool hasCurrentPoint_ = false;
};

}  // namespace cg
