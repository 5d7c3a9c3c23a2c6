#pragma once

#include <functional>
#include <memory>

#include "editor/toolkit/MZPaintBrush.h"
#include "platform/foundation/OnceFunction.h"

namespace ui {
class Image;
}

inline constexpr const char* kMZMosaicBrushImageColor = "MZMosaicBrushImageColor";

// Paint strokes in a pattern colour made once per editor from the whole photo at its on-screen
// size: pixellated (mosaic) or blurred. The colour lives in the brush cache as a forced entry;
// while it is missing no stroke starts. Level 5, width 25; a line colour cannot be set.
class MZMosaicBrush : public MZPaintBrush {
 public:
  MZMosaicBrush();

  // Makes the pattern colour on a background queue and stores it in the cache current when the
  // load started; `complete(made)` runs on the main queue (at once when the colour is already
  // there, or for no image).
  static void loadBrushImage(std::shared_ptr<ui::Image> image, double scale, cg::Size canvasSize,
                             bool useCache, ns::OnceFunction<void(bool)> complete);
  static bool mosaicBrushCache();

  std::optional<ui::Color> lineColor() const override;
  void setLineColor(std::optional<ui::Color> color) override { (void)color; }
  std::shared_ptr<ca::Layer> layerWithTrackDict(
      const omvi::editor::EditDictionary& track) const override;
};
