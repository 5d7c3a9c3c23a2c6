/*
 * Declares the highlight brush and the edit-dictionary keys under which allTracks saves its two
 * colours and outer width.
 */
#pragma once

#include <memory>
#include <optional>

#include "editor/toolkit/MZBrush.h"

namespace ca {
class ShapeLayer;
}

// Read back by layerWithTrackDict alongside the base brush's points and line width.
inline constexpr const char* kMZHighlightBrushLineColor = "MZHighlightBrushLineColor";
inline constexpr const char* kMZHighlightBrushOuterLineColor = "MZHighlightBrushOuterLineColor";
inline constexpr const char* kMZHighlightBrushOuterLineWidth = "MZHighlightBrushOuterLineWidth";

// A two-tone line: an outer line of `outerLineColor` (width + 2 × outer width) under an inner
// line of `lineColor`.
class MZHighlightBrush : public MZBrush {
 public:
  // Starts with a white inner line, a red outer line and an outer width of 5 / 1.6 = 3.125 per
  // side.
  MZHighlightBrush();
  const std::optional<ui::Color>& lineColor() const { return lineColor_; }
  // Colour and width setters affect the next stroke started and what allTracks saves, not layers
  // already made.
  void setLineColor(std::optional<ui::Color> color) { lineColor_ = color; }
  const std::optional<ui::Color>& outerLineColor() const { return outerLineColor_; }
  void setOuterLineColor(std::optional<ui::Color> color) { outerLineColor_ = color; }
  double outerLineWidth() const { return outerLineWidth_; }
  void setOuterLineWidth(double width) { outerLineWidth_ = width; }

  std::shared_ptr<ca::Layer> createDrawLayerWithPoint(cg::Point point) override;
  void addPoint(cg::Point point) override;
  std::optional<omvi::editor::EditDictionary> allTracks() const override;
  std::shared_ptr<ca::Layer> layerWithTrackDict(
      const omvi::editor::EditDictionary& track) const override;

 private:
  std::optional<ui::Color> lineColor_;
  std::optional<ui::Color> outerLineColor_;
  double outerLineWidth_;
  // The path of the stroke in progress, set when a stroke starts and extended by addPoint.
  std::optional<ui::BezierPath> path_;
  // Held weakly; addPoint updates only the layers still alive.
  std::weak_ptr<ca::ShapeLayer> innerLayer_;
  std::weak_ptr<ca::ShapeLayer> outerLayer_;
};
