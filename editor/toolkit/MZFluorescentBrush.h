#pragma once

#include <memory>
#include <optional>

#include "editor/toolkit/MZPaintBrush.h"

namespace ca {
class ShapeLayer;
}

// A translucent marker: every colour set keeps alpha 0.5; square caps; width 22.5.
class MZFluorescentBrush : public MZPaintBrush {
 public:
  MZFluorescentBrush();
  void setLineColor(std::optional<ui::Color> color) override;
  std::shared_ptr<ca::ShapeLayer> shapeLayerWithPath(
      const std::optional<ui::BezierPath>& path, double lineWidth,
      const std::optional<ui::Color>& strokeColor) const override;
};
