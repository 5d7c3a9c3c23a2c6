/*
 * Declares the eraser brush, a paint brush whose colour is the photo's pattern colour. That colour
 * is read from the shared brush cache under kMZEraserBrushImageColor, and its stroke-layer table
 * is kept under kMZEraserBrushImageLayers. The static loader fills the colour, and
 * eraserBrushCache tells whether it is there.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "editor/toolkit/MZPaintBrush.h"
#include "platform/foundation/OnceFunction.h"

namespace ca {
class ShapeLayer;
}
namespace ui {
class Image;
}

inline constexpr const char* kMZEraserBrushImageColor = "MZEraserBrushImageColor";
inline constexpr const char* kMZEraserBrushImageLayers = "MZEraserBrushImageLayers";

// Paints the photo itself back (its pattern colour, loaded once per editor); width 9. A line
// colour cannot be set.
class MZEraserBrush : public MZPaintBrush {
 public:
  MZEraserBrush();
  static void loadEraserImage(std::shared_ptr<ui::Image> image, cg::Size canvasSize, bool useCache,
                              ns::OnceFunction<void(bool)> complete);
  // True once a pattern colour is cached, from a load or from a replayed track.
  static bool eraserBrushCache();
  std::optional<ui::Color> lineColor() const override;
  // Ignored, so the colour always comes from the cache.
  void setLineColor(std::optional<ui::Color> color) override { (void)color; }
  std::shared_ptr<ca::Layer> layerWithTrackDict(
      const omvi::editor::EditDictionary& track) const override;

 protected:
  void didMakeStrokeLayer(const std::shared_ptr<ca::ShapeLayer>& layer) const override;
};
