#pragma once

#include <memory>
#include <optional>

#include "editor/toolkit/MZBrush.h"

namespace ca {
class ShapeLayer;
}

inline constexpr const char* kMZPaintBrushLineColor = "MZPaintBrushLineColor";

// A smoothed line: from the first point through the midpoints of consecutive points, the points
// themselves as control points, in the line colour (default red). The base of the fluorescent,
// chalk, eraser, mosaic and blur brushes. Without a colour no stroke starts.
class MZPaintBrush : public MZBrush {
 public:
  MZPaintBrush();

  virtual std::optional<ui::Color> lineColor() const { return lineColor_; }
  virtual void setLineColor(std::optional<ui::Color> color) { lineColor_ = color; }
  const std::optional<ui::BezierPath>& path() const { return path_; }
  std::shared_ptr<ca::ShapeLayer> layer() const { return layer_.lock(); }

  std::shared_ptr<ca::Layer> createDrawLayerWithPoint(cg::Point point) override;
  void addPoint(cg::Point point) override;
  std::optional<omvi::editor::EditDictionary> allTracks() const override;
  std::shared_ptr<ca::Layer> layerWithTrackDict(
      const omvi::editor::EditDictionary& track) const override;

  // The smoothed path through recorded points, as strokes grow; nothing without points.
  static std::optional<ui::BezierPath> pathWithPoints(const std::vector<std::string>& points);

  // The stroke layer of this class (the fluorescent brush squares its caps).
  virtual std::shared_ptr<ca::ShapeLayer> shapeLayerWithPath(
      const std::optional<ui::BezierPath>& path, double lineWidth,
      const std::optional<ui::Color>& strokeColor) const;

 protected:
  // The colour storage itself, for subclasses whose lineColor answers something else.
  const std::optional<ui::Color>& storedLineColor() const { return lineColor_; }
  // The stroke layer a subclass made or rebuilt, for its own bookkeeping.
  virtual void didMakeStrokeLayer(const std::shared_ptr<ca::ShapeLayer>& layer) const {
    (void)layer;
  }

 private:
  std::optional<ui::Color> lineColor_;
  std::optional<ui::BezierPath> path_;
  std::weak_ptr<ca::ShapeLayer> layer_;
};
