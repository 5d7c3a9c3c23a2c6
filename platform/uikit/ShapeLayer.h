#pragma once

#include <optional>
#include <vector>

#include "platform/graphics/Path.h"
#include "platform/uikit/Layer.h"

namespace ca {

enum class FillRule { NonZero = 0, EvenOdd = 1 };

// A layer that draws a path: filled (black unless set otherwise), stroked when a stroke colour
// is set, the stroke limited to the part between strokeStart and strokeEnd of the path's length.
// Main thread.
class ShapeLayer : public Layer {
 public:
  ShapeLayer() = default;

  static std::shared_ptr<ShapeLayer> layer() { return std::make_shared<ShapeLayer>(); }

  const std::optional<cg::Path>& path() const { return path_; }
  void setPath(std::optional<cg::Path> path) { path_ = std::move(path); }
  // The path on screen now: the model path, or where a running "path" animation has moved it.
  std::optional<cg::Path> presentationPath() const;
  std::optional<ui::Color> fillColor() const { return fillColor_; }
  void setFillColor(std::optional<ui::Color> color) { fillColor_ = color; }
  std::optional<ui::Color> strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<ui::Color> color) { strokeColor_ = color; }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  cg::LineCap lineCap() const { return lineCap_; }
  void setLineCap(cg::LineCap cap) { lineCap_ = cap; }
  cg::LineJoin lineJoin() const { return lineJoin_; }
  void setLineJoin(cg::LineJoin join) { lineJoin_ = join; }
  double miterLimit() const { return miterLimit_; }
  void setMiterLimit(double limit) { miterLimit_ = limit; }
  const std::vector<double>& lineDashPattern() const { return dashPattern_; }
  void setLineDashPattern(std::vector<double> pattern) { dashPattern_ = std::move(pattern); }
  double lineDashPhase() const { return dashPhase_; }
  void setLineDashPhase(double phase) { dashPhase_ = phase; }
  double strokeStart() const { return strokeStart_; }
  void setStrokeStart(double value) { strokeStart_ = value; }
  double strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(double value) { strokeEnd_ = value; }
  FillRule fillRule() const { return fillRule_; }
  void setFillRule(FillRule rule) { fillRule_ = rule; }

  void drawInContext(cg::Context& context) override;
  bool clipsDrawingToBounds() const override { return false; }
  // The part of the path between two fractions of its length, curves flattened.
  static cg::Path trimmedPath(const cg::Path& path, double start, double end);

 private:
  std::optional<cg::Path> path_;
  std::optional<ui::Color> fillColor_ = ui::Color::colorWithRed(0, 0, 0, 1);
  std::optional<ui::Color> strokeColor_;
  double lineWidth_ = 1;
  cg::LineCap lineCap_ = cg::LineCap::Butt;
  cg::LineJoin lineJoin_ = cg::LineJoin::Miter;
  double miterLimit_ = 10;
  std::vector<double> dashPattern_;
  double dashPhase_ = 0;
  double strokeStart_ = 0;
  double strokeEnd_ = 1;
  FillRule fillRule_ = FillRule::NonZero;
};

}  // namespace ca
