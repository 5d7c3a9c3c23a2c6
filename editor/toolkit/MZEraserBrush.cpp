/*
 * Backs the eraser brush with a colour and a table of its stroke layers, both kept in the shared
 * brush cache. loadEraserImage creates the table first, then asks LoadPatternColor for the photo's
 * pattern colour. When that colour arrives, the callback recolours every stroke layer still alive.
 * didMakeStrokeLayer records a layer only once a table exists, so strokes drawn before any load
 * call are never recoloured later. lineColor reads the cached colour on each call, and replaying a
 * saved track writes that track's colour into the cache.
 */
#include "editor/toolkit/MZEraserBrush.h"

#include <mutex>
#include <vector>

#include "editor/toolkit/MZBBPattern.h"
#include "editor/toolkit/MZBrushCache.h"
#include "platform/base/Mutex.h"
#include "platform/uikit/ShapeLayer.h"

namespace {

// The eraser's stroke layers, held weakly, so a late photo pattern reaches strokes already made.
struct EraserLayers {
  base::Mutex mutex;
  std::vector<std::weak_ptr<ca::ShapeLayer>> layers;

  void add(const std::shared_ptr<ca::ShapeLayer>& layer) {
    base::MutexLock lock(mutex);
    // Dead entries are dropped on each add, so the list grows only with layers still alive.
    std::erase_if(layers, [](const auto& weak) { return weak.expired(); });
    layers.push_back(layer);
  }
  std::vector<std::shared_ptr<ca::ShapeLayer>> live() {
    base::MutexLock lock(mutex);
    // Strong copies are returned, so callers set colours after the lock is released.
    std::vector<std::shared_ptr<ca::ShapeLayer>> out;
    for (const auto& weak : layers) {
      if (auto layer = weak.lock()) out.push_back(layer);
    }
    return out;
  }
};

std::shared_ptr<EraserLayers> eraserLayers(bool make) {
  auto cache = MZBrushCache::share();
  if (auto table = cache->valueForKey<std::shared_ptr<EraserLayers>>(kMZEraserBrushImageLayers)) {
    return *table;
  }
  // Stroke layers never create the table; only loadEraserImage does.
  if (!make) return nullptr;
  auto table = std::make_shared<EraserLayers>();
  cache->setForceObject(table, kMZEraserBrushImageLayers);
  return table;
}

}  // namespace

MZEraserBrush::MZEraserBrush() {
  // The base setter is called directly because this class's own setLineColor ignores its argument.
  MZPaintBrush::setLineColor(std::nullopt);
  setLineWidth(lineWidth() + 4);
}

void MZEraserBrush::loadEraserImage(std::shared_ptr<ui::Image> image, cg::Size canvasSize,
                                    bool useCache, ns::OnceFunction<void(bool)> complete) {
  auto table = eraserLayers(true);
  omvi::editor::LoadPatternColor(
      kMZEraserBrushImageColor, std::move(image), canvasSize, useCache, nullptr,
      [table](const ui::Color& color) {
        // The lambda holds the table strongly, so it outlives the load even if the cache entry is
        // replaced.
        for (const auto& layer : table->live()) layer->setStrokeColor(color);
      },
      std::move(complete));
}

bool MZEraserBrush::eraserBrushCache() {
  return MZBrushCache::share()->valueForKey<ui::Color>(kMZEraserBrushImageColor).has_value();
}

std::optional<ui::Color> MZEraserBrush::lineColor() const {
  return MZBrushCache::share()->valueForKey<ui::Color>(kMZEraserBrushImageColor);
}

std::shared_ptr<ca::Layer> MZEraserBrush::layerWithTrackDict(
    const omvi::editor::EditDictionary& track) const {
  if (const ui::Color* color = track.get<ui::Color>(kMZPaintBrushLineColor)) {
    // A replayed track's colour becomes the eraser colour, replacing any cached one, so lineColor
    // answers without a load.
    MZBrushCache::share()->setForceObject(*color, kMZEraserBrushImageColor);
  }
  return MZPaintBrush::layerWithTrackDict(track);
}

void MZEraserBrush::didMakeStrokeLayer(const std::shared_ptr<ca::ShapeLayer>& layer) const {
  if (!layer) return;
  if (auto table = eraserLayers(false)) table->add(layer);
}
