/*
 * Fills strokes with a cached pattern colour: loading makes it with a pixellate filter, and each
 * stroke reads it back from the brush cache.
 */
#include "editor/toolkit/MZMosaicBrush.h"

#include "editor/toolkit/MZBBPattern.h"
#include "editor/toolkit/MZBrushCache.h"

MZMosaicBrush::MZMosaicBrush() {
  // The base setter is called directly, since this class's own setter ignores every colour.
  MZPaintBrush::setLineColor(std::nullopt);
  setLevel(5);
  setLineWidth(25);
}

void MZMosaicBrush::loadBrushImage(std::shared_ptr<ui::Image> image, double scale,
                                   cg::Size canvasSize, bool useCache,
                                   ns::OnceFunction<void(bool)> complete) {
  omvi::editor::LoadFilterPatternColor(kMZMosaicBrushImageColor, "CIPixellate", "inputScale", scale,
                                       std::move(image), canvasSize, useCache, std::move(complete));
}

bool MZMosaicBrush::mosaicBrushCache() {
  return MZBrushCache::share()->valueForKey<ui::Color>(kMZMosaicBrushImageColor).has_value();
}

std::optional<ui::Color> MZMosaicBrush::lineColor() const {
  return MZBrushCache::share()->valueForKey<ui::Color>(kMZMosaicBrushImageColor);
}

std::shared_ptr<ca::Layer> MZMosaicBrush::layerWithTrackDict(
    const omvi::editor::EditDictionary& track) const {
  // A track's saved colour is forced into the cache before the base builds the layer, so
  // lineColor() then returns that colour.
  if (const ui::Color* color = track.get<ui::Color>(kMZPaintBrushLineColor)) {
    MZBrushCache::share()->setForceObject(*color, kMZMosaicBrushImageColor);
  }
  return MZPaintBrush::layerWithTrackDict(track);
}
