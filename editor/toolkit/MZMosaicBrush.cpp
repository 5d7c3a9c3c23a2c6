#include "editor/toolkit/MZMosaicBrush.h"

#include "editor/toolkit/MZBBPattern.h"
#include "editor/toolkit/MZBrushCache.h"
#include "platform/coreimage/Filter.h"
#include "platform/graphics/UIImage.h"

namespace {

void loadPattern(const std::string& key, const std::string& filterName,
                 const std::string& parameter, double value, std::shared_ptr<ui::Image> image,
                 cg::Size canvasSize, bool useCache, std::function<void(bool)> complete) {
  MZLoadPatternColor(
      key, std::move(image), canvasSize, useCache,
      [filterName, parameter, value](const ci::ImageRef& input) {
        auto filter = ci::Filter::filterWithName(filterName);
        if (!filter) return filter;
        filter->setDefaults();
        filter->setValue(input, ci::kCIInputImageKey);
        filter->setValue(value, parameter);
        return filter;
      },
      nullptr, std::move(complete));
}

std::optional<ui::Color> cachedColor(const std::string& key) {
  return MZBrushCache::share()->valueForKey<ui::Color>(key);
}

void restoreColor(const MZEditDictionary& track, const std::string& key) {
  if (const ui::Color* color = track.get<ui::Color>(kMZPaintBrushLineColor)) {
    MZBrushCache::share()->setForceObject(*color, key);
  }
}

}  // namespace

MZMosaicBrush::MZMosaicBrush() {
  MZPaintBrush::setLineColor(std::nullopt);
  setLevel(5);
  setLineWidth(25);
}

void MZMosaicBrush::loadBrushImage(std::shared_ptr<ui::Image> image, double scale,
                                   cg::Size canvasSize, bool useCache,
                                   std::function<void(bool)> complete) {
  loadPattern(kMZMosaicBrushImageColor, "CIPixellate", "inputScale", scale, std::move(image),
              canvasSize, useCache, std::move(complete));
}

bool MZMosaicBrush::mosaicBrushCache() { return cachedColor(kMZMosaicBrushImageColor).has_value(); }

std::optional<ui::Color> MZMosaicBrush::lineColor() const {
  return cachedColor(kMZMosaicBrushImageColor);
}

std::shared_ptr<ca::Layer> MZMosaicBrush::layerWithTrackDict(const MZEditDictionary& track) const {
  restoreColor(track, kMZMosaicBrushImageColor);
  return MZPaintBrush::layerWithTrackDict(track);
}

MZBlurryBrush::MZBlurryBrush() {
  MZPaintBrush::setLineColor(std::nullopt);
  setLevel(5);
  setLineWidth(25);
}

void MZBlurryBrush::loadBrushImage(std::shared_ptr<ui::Image> image, double radius,
                                   cg::Size canvasSize, bool useCache,
                                   std::function<void(bool)> complete) {
  loadPattern(kMZBlurryBrushImageColor, "CIGaussianBlur", "inputRadius", radius, std::move(image),
              canvasSize, useCache, std::move(complete));
}

bool MZBlurryBrush::blurryBrushCache() { return cachedColor(kMZBlurryBrushImageColor).has_value(); }

std::optional<ui::Color> MZBlurryBrush::lineColor() const {
  return cachedColor(kMZBlurryBrushImageColor);
}

std::shared_ptr<ca::Layer> MZBlurryBrush::layerWithTrackDict(const MZEditDictionary& track) const {
  restoreColor(track, kMZBlurryBrushImageColor);
  return MZPaintBrush::layerWithTrackDict(track);
}
