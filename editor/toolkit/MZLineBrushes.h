#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/toolkit/MZPaintBrush.h"

namespace ca {
class ShapeLayer;
}
namespace ui {
class Image;
}

inline constexpr const char* kMZHighlightBrushLineColor = "MZHighlightBrushLineColor";
inline constexpr const char* kMZHighlightBrushOuterLineColor = "MZHighlightBrushOuterLineColor";
inline constexpr const char* kMZHighlightBrushOuterLineWidth = "MZHighlightBrushOuterLineWidth";
inline constexpr const char* kMZEraserBrushImageColor = "MZEraserBrushImageColor";
inline constexpr const char* kMZEraserBrushImageLayers = "MZEraserBrushImageLayers";

// A translucent marker: every colour set keeps alpha 0.5; square caps; width 22.5.
class MZFluorescentBrush : public MZPaintBrush {
 public:
  MZFluorescentBrush();
  void setLineColor(std::optional<ui::Color> color) override;
  std::shared_ptr<ca::ShapeLayer> shapeLayerWithPath(
      const std::optional<ui::BezierPath>& path, double lineWidth,
      const std::optional<ui::Color>& strokeColor) const override;
};

// A chalk texture tinted with the colour set (default red), as a pattern colour kept in the
// brush cache; width 12.5. Needs the texture's name.
class MZChalkBrush : public MZPaintBrush {
 public:
  MZChalkBrush();
  explicit MZChalkBrush(std::string imageName);
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  std::optional<ui::Color> lineColor() const override;
  void setLineColor(std::optional<ui::Color> color) override;

 private:
  std::string name_;
};

// Paints the photo itself back (its pattern colour, loaded once per editor); width 9. A line
// colour cannot be set.
class MZEraserBrush : public MZPaintBrush {
 public:
  MZEraserBrush();
  static void loadEraserImage(std::shared_ptr<ui::Image> image, cg::Size canvasSize, bool useCache,
                              std::function<void(bool)> complete);
  static bool eraserBrushCache();
  std::optional<ui::Color> lineColor() const override;
  void setLineColor(std::optional<ui::Color> color) override { (void)color; }
  std::shared_ptr<ca::Layer> layerWithTrackDict(const MZEditDictionary& track) const override;

 protected:
  void didMakeStrokeLayer(const std::shared_ptr<ca::ShapeLayer>& layer) const override;
};

// A two-tone line: an outer line of `outerLineColor` (width + 2 × outer width) under an inner
// line of `lineColor`.
class MZHighlightBrush : public MZBrush {
 public:
  MZHighlightBrush();
  const std::optional<ui::Color>& lineColor() const { return lineColor_; }
  void setLineColor(std::optional<ui::Color> color) { lineColor_ = color; }
  const std::optional<ui::Color>& outerLineColor() const { return outerLineColor_; }
  void setOuterLineColor(std::optional<ui::Color> color) { outerLineColor_ = color; }
  double outerLineWidth() const { return outerLineWidth_; }
  void setOuterLineWidth(double width) { outerLineWidth_ = width; }

  std::shared_ptr<ca::Layer> createDrawLayerWithPoint(cg::Point point) override;
  void addPoint(cg::Point point) override;
  std::optional<MZEditDictionary> allTracks() const override;
  std::shared_ptr<ca::Layer> layerWithTrackDict(const MZEditDictionary& track) const override;

 private:
  std::optional<ui::Color> lineColor_;
  std::optional<ui::Color> outerLineColor_;
  double outerLineWidth_;
  std::optional<ui::BezierPath> path_;
  std::weak_ptr<ca::ShapeLayer> innerLayer_;
  std::weak_ptr<ca::ShapeLayer> outerLayer_;
};
