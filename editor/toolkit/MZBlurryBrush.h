#pragma once

#include <functional>
#include <memory>

#include "editor/toolkit/MZPaintBrush.h"
#include "platform/foundation/OnceFunction.h"

namespace ui {
class Image;
}

inline constexpr const char* kMZBlurryBrushImageColor = "MZBlurryBrushImageColor";

// The blurred form of the mosaic brush's pattern strokes (Gaussian blur of `radius`); level 5,
// width 25; a line colour cannot be set.
class MZBlurryBrush : public MZPaintBrush {
 public:
  MZBlurryBrush();

  static void loadBrushImage(std::shared_ptr<ui::Image> image, double radius, cg::Size canvasSize,
                             bool useCache, ns::OnceFunction<void(bool)> complete);
  static bool blurryBrushCache();

  std::optional<ui::Color> lineColor() const override;
  void setLineColor(std::optional<ui::Color> color) override { (void)color; }
  std::shared_ptr<ca::Layer> layerWithTrackDict(
      const omvi::editor::EditDictionary& track) const override;
};
