#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/toolkit/EditDictionary.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Point.h"
#include "platform/objc/Object.h"

namespace ca {
class Layer;
class ShapeLayer;
}  // namespace ca
namespace ci {
class Context;
}
namespace ns {
class Bundle;
}

// Track keys every brush writes.
inline constexpr const char* kMZBrushClassName = "MZBrushClassName";
inline constexpr const char* kMZBrushAllPoints = "MZBrushAllPoints";
inline constexpr const char* kMZBrushLineWidth = "MZBrushLineWidth";
inline constexpr const char* kMZBrushLevel = "MZBrushLevel";
inline constexpr const char* kMZBrushBundle = "MZBrushBundle";

// Geometry of strokes. A coordinate that is not finite gives the zero answer.
cg::Point MZMidpoint(cg::Point p1, cg::Point p2);
double MZDistance(cg::Point p1, cg::Point p2);
// Degrees from straight down to the direction p1 → p2, clockwise on screen, in [0, 360); 0 for
// equal points.
double MZAngle(cg::Point p1, cg::Point p2);

namespace omvi::editor {

// "{x, y}" with the shortest digits that read back to the same values, and its reading (nothing
// for text of another form).
std::string StringFromPoint(cg::Point point);

std::optional<cg::Point> PointFromString(const std::string& text);

}  // namespace omvi::editor

// The stroke layers' layering rank, `CALayer(MZBrush)`: 0 when never set.
long mz_level(const ca::Layer& layer);
void setMz_level(ca::Layer& layer, long level);

// The abstract brush: the points of the stroke being drawn, its width and level, and the track
// that records it. Each stroke is one layer; `drawLayerWithTrackDict` rebuilds it from its track
// without the brush. Brushes are registered by class name (the name is part of the data). Main
// thread, except the shared filter context.
class MZBrush : public objc::Object {
 public:
  MZBrush() = default;

  double lineWidth() const { return lineWidth_; }
  virtual void setLineWidth(double width) { lineWidth_ = width; }
  long level() const { return level_; }
  void setLevel(long level) { level_ = level; }
  const std::vector<std::string>& allPoints() const { return allPoints_; }
  const std::shared_ptr<ns::Bundle>& bundle() const { return bundle_; }
  void setBundle(std::shared_ptr<ns::Bundle> bundle) { bundle_ = std::move(bundle); }

  // The last point and the one before it; (+inf, +inf) when there is none.
  cg::Point currentPoint() const;
  cg::Point previousPoint() const;

  // Starts a stroke. The base resets the points and records `point` when it is finite; it makes
  // no layer.
  virtual std::shared_ptr<ca::Layer> createDrawLayerWithPoint(cg::Point point);
  // Extends the stroke; the base records the point.
  virtual void addPoint(cg::Point point);
  // The stroke's track; nothing without points.
  virtual std::optional<omvi::editor::EditDictionary> allTracks() const;

  // Rebuilds a stroke from its track through the registered brush class it names, with the
  // stored level. Nothing for an unknown name, for "MZBrush" itself or a class that is no brush.
  static std::shared_ptr<ca::Layer> drawLayerWithTrackDict(
      const omvi::editor::EditDictionary& track);

  static ui::BezierPath createBezierPathWithPoint(cg::Point point);
  // Nothing for no path.
  static std::shared_ptr<ca::ShapeLayer> createShapeLayerWithPath(
      const std::optional<ui::BezierPath>& path, double lineWidth,
      const std::optional<ui::Color>& strokeColor);

  // The filter context all brushes render their patterns with; made once.
  static const std::shared_ptr<ci::Context>& sharedContext();

  // The class's own rebuilding (what each brush class overrides).
  virtual std::shared_ptr<ca::Layer> layerWithTrackDict(
      const omvi::editor::EditDictionary& track) const;

 protected:
  std::vector<std::string>& mutablePoints() { return allPoints_; }
  // The class name the tracks carry.
  std::string trackClassName() const;

 private:
  double lineWidth_ = 5.0;
  long level_ = 0;
  std::vector<std::string> allPoints_;
  std::shared_ptr<ns::Bundle> bundle_;
};
