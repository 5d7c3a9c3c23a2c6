/*
 * A marker brush whose colour always gets alpha 0.5 and whose strokes end in square caps.
 */
#include "editor/toolkit/MZFluorescentBrush.h"

#include "platform/uikit/ShapeLayer.h"

MZFluorescentBrush::MZFluorescentBrush() {
  setLineColor(ui::Color::redColor());
  setLineWidth(22.5);
}

void MZFluorescentBrush::setLineColor(std::optional<ui::Color> color) {
  // Replaces whatever alpha was passed, so opaque red and 0.2-alpha red both become 0.5.
  if (color) color = color->colorWithAlphaComponent(0.5);
  MZPaintBrush::setLineColor(color);
}

std::shared_ptr<ca::ShapeLayer> MZFluorescentBrush::shapeLayerWithPath(
    const std::optional<ui::BezierPath>& path, double lineWidth,
    const std::optional<ui::Color>& strokeColor) const {
  auto layer = createShapeLayerWithPath(path, lineWidth, strokeColor);
  // Square caps extend each end by half the line width; a null layer passes through.
  if (layer) layer->setLineCap(cg::LineCap::Square);
  return layer;
}
