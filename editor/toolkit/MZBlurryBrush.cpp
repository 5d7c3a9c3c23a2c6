/*
 * A blurred pattern brush whose colour lives in the shared brush cache rather than in the brush.
 * loadBrushImage has the pattern loader fill that cache entry, and lineColor reads it back.
 * Rebuilding a stroke first forces the track's colour into the entry and then lets the paint brush
 * build the layer.
 */
#include "editor/toolkit/MZBlurryBrush.h"

#include "editor/toolkit/MZBBPattern.h"
#include "editor/toolkit/MZBrushCache.h"

MZBlurryBrush::MZBlurryBrush() {
  // This calls the base setter, because this class's own setLineColor ignores its argument.
  MZPaintBrush::setLineColor(std::nullopt);
  setLevel(5);
  setLineWidth(25);
}

void MZBlurryBrush::loadBrushImage(std::shared_ptr<ui::Image> image, double radius,
                                   cg::Size canvasSize, bool useCache,
                                   ns::OnceFunction<void(bool)> complete) {
  omvi::editor::LoadFilterPatternColor(kMZBlurryBrushImageColor, "CIGaussianBlur", "inputRadius",
                                       radius, std::move(image), canvasSize, useCache,
                                       std::move(complete));
}

bool MZBlurryBrush::blurryBrushCache() {
  return MZBrushCache::share()->valueForKey<ui::Color>(kMZBlurryBrushImageColor).has_value();
}

std::optional<ui::Color> MZBlurryBrush::lineColor() const {
  return MZBrushCache::share()->valueForKey<ui::Color>(kMZBlurryBrushImageColor);
}

std::shared_ptr<ca::Layer> MZBlurryBrush::layerWithTrackDict(
    const omvi::editor::EditDictionary& track) const {
  // The colour is forced so the count limit cannot evict it. A track without a colour leaves the
  // current entry as it is.
  if (const ui::Color* color = track.get<ui::Color>(kMZPaintBrushLineColor)) {
    MZBrushCache::share()->setForceObject(*color, kMZBlurryBrushImageColor);
  }
  return MZPaintBrush::layerWithTrackDict(track);
}
