/*
 * Four brushes that share state through the MZBrushCache singleton. The fluorescent brush forces
 * alpha 0.5 and uses square caps. The chalk brush tints a texture into a pattern colour and caches
 * both the texture and the colour. The eraser's colour is a photo pattern from the cache, and its
 * stroke layers are listed weakly so a pattern loaded later reaches them. The highlighter stacks
 * two shape layers on one path and saves both colours and the outer width in its track.
 */
#include "editor/toolkit/MZLineBrushes.h"

#include <mutex>
#include <vector>

#include "editor/toolkit/MZBBPattern.h"
#include "editor/toolkit/MZBrushCache.h"
#include "editor/toolkit/MZBrushImages.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ShapeLayer.h"

namespace {

// Cache keys shared by every chalk brush, so one brush's tint is seen by all of them.
constexpr const char* kChalkImage = "ChalkImage";
constexpr const char* kChalkColor = "ChalkColor";

// The eraser's stroke layers, held weakly, so a late photo pattern reaches strokes already made.
struct EraserLayers {
  // Guards layers between add and live.
  std::mutex mutex;
  std::vector<std::weak_ptr<ca::ShapeLayer>> layers;

  void add(const std::shared_ptr<ca::ShapeLayer>& layer) {
    std::lock_guard lock(mutex);
    // Dead entries are pruned on each add, so the list holds little more than the live layers.
    std::erase_if(layers, [](const auto& weak) { return weak.expired(); });
    layers.push_back(layer);
  }
  // Hands back strong references so callers can use the layers after the lock is released.
  std::vector<std::shared_ptr<ca::ShapeLayer>> live() {
    std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<ca::ShapeLayer>> out;
    for (const auto& weak : layers) {
      if (auto layer = weak.lock()) out.push_back(layer);
    }
    return out;
  }
};

// With make false the table is only looked up, so strokes are recorded only after loadEraserImage
// has created it.
std::shared_ptr<EraserLayers> eraserLayers(bool make) {
  auto cache = MZBrushCache::share();
  if (auto table = cache->valueForKey<std::shared_ptr<EraserLayers>>(kMZEraserBrushImageLayers)) {
    return *table;
  }
  if (!make) return nullptr;
  auto table = std::make_shared<EraserLayers>();
  cache->setForceObject(table, kMZEraserBrushImageLayers);
  return table;
}

}  // namespace

// Fluorescent.

MZFluorescentBrush::MZFluorescentBrush() {
  // Inside this constructor the call resolves to this class's override, so the red becomes half
  // transparent.
  setLineColor(ui::Color::redColor());
  setLineWidth(22.5);
}

void MZFluorescentBrush::setLineColor(std::optional<ui::Color> color) {
  // Alpha is replaced, not multiplied; nullopt passes through unchanged.
  if (color) color = color->colorWithAlphaComponent(0.5);
  MZPaintBrush::setLineColor(color);
}

std::shared_ptr<ca::ShapeLayer> MZFluorescentBrush::shapeLayerWithPath(
    const std::optional<ui::BezierPath>& path, double lineWidth,
    const std::optional<ui::Color>& strokeColor) const {
  auto layer = createShapeLayerWithPath(path, lineWidth, strokeColor);
  if (layer) layer->setLineCap(cg::LineCap::Square);
  return layer;
}

// Chalk.

MZChalkBrush::MZChalkBrush() { setLineWidth(12.5); }

// Delegates first so the 12.5 width is set.
MZChalkBrush::MZChalkBrush(std::string imageName) : MZChalkBrush() { name_ = std::move(imageName); }

// A cached pattern wins outright. The texture is loaded once and cached. The tint fills the rect,
// and DestinationIn keeps the tint only where the texture has alpha.
std::optional<ui::Color> MZChalkBrush::lineColor() const {
  auto cache = MZBrushCache::share();
  if (auto color = cache->valueForKey<ui::Color>(kChalkColor)) return color;
  auto texture = cache->valueForKey<std::shared_ptr<ui::Image>>(kChalkImage).value_or(nullptr);
  if (!texture) {
    texture = MZBrushLoadImage(name_, bundle());
    // A missing texture, tint or context returns nullopt and caches no colour.
    if (!texture) return std::nullopt;
    cache->setObject(texture, kChalkImage);
  }
  std::optional<ui::Color> tint = storedLineColor();
  if (!tint) return std::nullopt;
  cg::Size size = texture->size();
  auto context = cg::Context::createImageContext(size, false, texture->scale());
  if (!context) return std::nullopt;
  cg::Rect all = cg::Rect::make(0, 0, size.width, size.height);
  context->setFillColor(*tint);
  context->fillRect(all);
  texture->drawInRect(*context, all, cg::BlendMode::DestinationIn, 1);
  ui::Color pattern = ui::Color::colorWithPatternImage(
      ui::Image::imageWithCGImage(context->makeImage(), texture->scale()));
  cache->setObject(pattern, kChalkColor);
  return pattern;
}

void MZChalkBrush::setLineColor(std::optional<ui::Color> color) {
  // The shared pattern is cleared only when the colour actually changes.
  if (color != storedLineColor()) MZBrushCache::share()->removeObjectForKey(kChalkColor);
  MZPaintBrush::setLineColor(color);
}

// Eraser.

MZEraserBrush::MZEraserBrush() {
  // Calls the base setter directly, because this class's override ignores colours.
  MZPaintBrush::setLineColor(std::nullopt);
  // Four wider than the inherited default width.
  setLineWidth(lineWidth() + 4);
}

void MZEraserBrush::loadEraserImage(std::shared_ptr<ui::Image> image, cg::Size canvasSize,
                                    bool useCache, std::function<void(bool)> complete) {
  // The table is created here, so strokes made from now on are registered.
  auto table = eraserLayers(true);
  MZLoadPatternColor(
      kMZEraserBrushImageColor, std::move(image), canvasSize, useCache, nullptr,
      [table](const ui::Color& color) {
        // The new pattern is applied to every eraser stroke layer still alive.
        for (const auto& layer : table->live()) layer->setStrokeColor(color);
      },
      std::move(complete));
}

bool MZEraserBrush::eraserBrushCache() {
  // True once a pattern colour has been cached.
  return MZBrushCache::share()->valueForKey<ui::Color>(kMZEraserBrushImageColor).has_value();
}

std::optional<ui::Color> MZEraserBrush::lineColor() const {
  return MZBrushCache::share()->valueForKey<ui::Color>(kMZEraserBrushImageColor);
}

std::shared_ptr<ca::Layer> MZEraserBrush::layerWithTrackDict(const MZEditDictionary& track) const {
  // Replaying a saved track overwrites the cached pattern with the track's colour, which every
  // eraser brush then reads.
  if (const ui::Color* color = track.get<ui::Color>(kMZPaintBrushLineColor)) {
    MZBrushCache::share()->setForceObject(*color, kMZEraserBrushImageColor);
  }
  return MZPaintBrush::layerWithTrackDict(track);
}

void MZEraserBrush::didMakeStrokeLayer(const std::shared_ptr<ca::ShapeLayer>& layer) const {
  if (!layer) return;
  // Recorded only if loadEraserImage has already made the table.
  if (auto table = eraserLayers(false)) table->add(layer);
}

// Highlighter.

MZHighlightBrush::MZHighlightBrush()
    : lineColor_(ui::Color::whiteColor()),
      outerLineColor_(ui::Color::redColor()),
      outerLineWidth_(5 / 1.6) {}

// Missing colours give no layer. The outer layer is added first, so it sits below. Example: width
// 10 with outer 5/1.6 = 3.125 gives an outer stroke 16.25 wide.
std::shared_ptr<ca::Layer> MZHighlightBrush::createDrawLayerWithPoint(cg::Point point) {
  if (!lineColor_ || !outerLineColor_) return nullptr;
  MZBrush::createDrawLayerWithPoint(point);
  path_ = createBezierPathWithPoint(point);
  auto container = ca::Layer::layer();
  container->setContentsScale(ui::Screen::mainScreen()->scale());
  setMz_level(*container, level());
  auto outer = createShapeLayerWithPath(path_, lineWidth() + 2 * outerLineWidth_, outerLineColor_);
  auto inner = createShapeLayerWithPath(path_, lineWidth(), lineColor_);
  container->addSublayer(outer);
  container->addSublayer(inner);
  // Held weakly; the container owns both layers.
  outerLayer_ = outer;
  innerLayer_ = inner;
  return container;
}

void MZHighlightBrush::addPoint(cg::Point point) {
  MZBrush::addPoint(point);
  if (!path_) return;
  cg::Point previous = previousPoint();
  // Each step curves to the midpoint of previousPoint() and the new point, with previousPoint() as
  // the control point.
  path_->addQuadCurveToPoint(MZMidpoint(previous, point), previous);
  // Both layers get the same path; a freed layer is skipped.
  if (auto outer = outerLayer_.lock()) outer->setPath(path_->CGPath());
  if (auto inner = innerLayer_.lock()) inner->setPath(path_->CGPath());
}

// Adds the keys that layerWithTrackDict reads back.
std::optional<MZEditDictionary> MZHighlightBrush::allTracks() const {
  if (!lineColor_ || !outerLineColor_) return std::nullopt;
  auto track = MZBrush::allTracks();
  if (!track) return track;
  track->set(kMZHighlightBrushLineColor, *lineColor_);
  track->set(kMZHighlightBrushOuterLineColor, *outerLineColor_);
  track->set(kMZHighlightBrushOuterLineWidth, outerLineWidth_);
  return track;
}

std::shared_ptr<ca::Layer> MZHighlightBrush::layerWithTrackDict(
    const MZEditDictionary& track) const {
  const auto* points = track.get<MZEditDictionary::Strings>(kMZBrushAllPoints);
  if (!points) return nullptr;
  auto path = MZPaintBrush::pathWithPoints(*points);
  if (!path) return nullptr;
  // Widths pass through float, so they keep only float precision.
  double width = static_cast<float>(track.number(kMZBrushLineWidth));
  double outerWidth = static_cast<float>(track.number(kMZHighlightBrushOuterLineWidth));
  // An absent colour becomes nullopt for createShapeLayerWithPath.
  auto color = [&](const char* key) -> std::optional<ui::Color> {
    const ui::Color* c = track.get<ui::Color>(key);
    return c ? std::optional<ui::Color>(*c) : std::nullopt;
  };
  auto container = ca::Layer::layer();
  container->setContentsScale(ui::Screen::mainScreen()->scale());
  container->addSublayer(createShapeLayerWithPath(path, width + 2 * outerWidth,
                                                  color(kMZHighlightBrushOuterLineColor)));
  container->addSublayer(createShapeLayerWithPath(path, width, color(kMZHighlightBrushLineColor)));
  return container;
}
