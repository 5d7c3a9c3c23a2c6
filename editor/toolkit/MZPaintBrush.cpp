/*
 * Draws a freehand stroke as a shape layer whose path grows with each touch point, and rebuilds
 * the same smoothed path from saved point strings. createDrawLayerWithPoint starts the path and
 * the layer, addPoint extends them, and allTracks adds the colour to the base record.
 * layerWithTrackDict turns such a record back into a layer. Subclasses change the layer through
 * shapeLayerWithPath and learn of each new layer through didMakeStrokeLayer.
 */
#include "editor/toolkit/MZPaintBrush.h"

#include "platform/uikit/ShapeLayer.h"

MZPaintBrush::MZPaintBrush() : lineColor_(ui::Color::redColor()) {}

std::shared_ptr<ca::ShapeLayer> MZPaintBrush::shapeLayerWithPath(
    const std::optional<ui::BezierPath>& path, double lineWidth,
    const std::optional<ui::Color>& strokeColor) const {
  return createShapeLayerWithPath(path, lineWidth, strokeColor);
}

std::shared_ptr<ca::Layer> MZPaintBrush::createDrawLayerWithPoint(cg::Point point) {
  std::optional<ui::Color> color = lineColor();
  // Without a colour no stroke begins, and the base brush is not told of the point either.
  if (!color) return nullptr;
  MZBrush::createDrawLayerWithPoint(point);
  path_ = createBezierPathWithPoint(point);
  auto stroke = shapeLayerWithPath(path_, lineWidth(), color);
  setMz_level(*stroke, level());
  // The layer is held weakly; if its owner drops it, later points still extend the path but update
  // no layer.
  layer_ = stroke;
  didMakeStrokeLayer(stroke);
  return stroke;
}

void MZPaintBrush::addPoint(cg::Point point) {
  MZBrush::addPoint(point);
  // Points that arrive when no stroke started are recorded by the base but draw nothing.
  if (!path_) return;
  cg::Point previous = previousPoint();
  // Curves to the midpoint of the last two points, with the previous point as the control point.
  // For example, previous (0,0) and new (10,0) end the segment at (5,0), so the last half-segment
  // up to the newest point is not drawn.
  path_->addQuadCurveToPoint(MZMidpoint(previous, point), previous);
  if (auto stroke = layer_.lock()) stroke->setPath(path_->CGPath());
}

std::optional<omvi::editor::EditDictionary> MZPaintBrush::allTracks() const {
  std::optional<ui::Color> color = lineColor();
  // With no colour there is no record, even when the base holds points.
  if (!color) return std::nullopt;
  auto track = MZBrush::allTracks();
  if (track) track->set(kMZPaintBrushLineColor, *color);
  return track;
}

std::optional<ui::BezierPath> MZPaintBrush::pathWithPoints(const std::vector<std::string>& points) {
  std::optional<ui::BezierPath> path;
  std::optional<cg::Point> previous;
  for (const std::string& text : points) {
    auto point = omvi::editor::PointFromString(text);
    // Unreadable strings are skipped, and the curve continues from the last readable point.
    if (!point) continue;
    if (!path) {
      path = createBezierPathWithPoint(*point);
    } else {
      path->addQuadCurveToPoint(MZMidpoint(*previous, *point), *previous);
    }
    previous = point;
  }
  return path;
}

std::shared_ptr<ca::Layer> MZPaintBrush::layerWithTrackDict(
    const omvi::editor::EditDictionary& track) const {
  // The stored width is narrowed to float precision before use.
  double width = static_cast<float>(track.number(kMZBrushLineWidth));
  const ui::Color* color = track.get<ui::Color>(kMZPaintBrushLineColor);
  const auto* points = track.get<omvi::editor::EditDictionary::Strings>(kMZBrushAllPoints);
  if (!points) return nullptr;
  auto path = pathWithPoints(*points);
  if (!path) return nullptr;
  auto stroke =
      shapeLayerWithPath(path, width, color ? std::optional<ui::Color>(*color) : std::nullopt);
  // A rebuilt layer is not kept as the brush's current layer; it reaches subclasses only through
  // didMakeStrokeLayer.
  didMakeStrokeLayer(stroke);
  return stroke;
}
