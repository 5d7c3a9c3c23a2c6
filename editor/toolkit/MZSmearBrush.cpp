/*
 * Draws a smear stroke as dabs of a tip image, each coloured from the photo pattern under it, and
 * rebuilds saved strokes. loadBrushImage must first put that pattern into the shared brush cache
 * under kMZSmearBrushImage, because colorOfPoint reads it from there. createDrawLayerWithPoint
 * starts a stroke with a fresh container layer, held weakly. Each addPoint adds one dab to that
 * layer and records the dab's centre, angle and colour in points_. allTracks saves those records
 * with the tip name, and layerWithTrackDict rebuilds the layers from them without sampling again.
 */
#include "editor/toolkit/MZSmearBrush.h"

#include <cmath>

#include "editor/toolkit/MZBBPattern.h"
#include "editor/toolkit/MZBrushCache.h"
#include "editor/toolkit/MZBrushImages.h"
#include "platform/base/Random.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"

// Line width 100 becomes each dab's height.
MZSmearBrush::MZSmearBrush() {
  setLevel(5);
  setLineWidth(100);
}

// Sets the defaults first, then the tip image name that cacheImageWithName looks up.
MZSmearBrush::MZSmearBrush(std::string imageName) : MZSmearBrush() { name_ = std::move(imageName); }

void MZSmearBrush::loadBrushImage(std::shared_ptr<ui::Image> image, cg::Size canvasSize,
                                  bool useCache, ns::OnceFunction<void(bool)> complete) {
  auto cache = MZBrushCache::share();
  // With useCache false the cached pattern is dropped, so the check below fails and the pattern is
  // rebuilt.
  if (!useCache) cache->removeObjectForKey(kMZSmearBrushImage);
  if (cache->objectForKey(kMZSmearBrushImage).has_value()) {
    if (complete) std::move(complete)(true);
    return;
  }
  // Nothing is cached and there is no photo to build from, so failure is reported at once on the
  // caller's thread.
  if (!image) {
    if (complete) std::move(complete)(false);
    return;
  }
  // The pattern is built on a background queue. The cache write and the completion run together on
  // the main queue, so the completion sees the cache already set. A null result leaves the cache
  // as it was and reports false.
  dispatch::globalQueue(dispatch::Priority::Background)
      ->async([=, complete = std::move(complete)]() mutable {
        auto photo =
            UIImage_MZBlurryBrush::MZBB_patternGaussianImageWithSize(*image, canvasSize, nullptr);
        dispatch::MainQueue::shared()->async([=, complete = std::move(complete)]() mutable {
          if (photo) cache->setForceObject(photo, kMZSmearBrushImage);
          if (complete) std::move(complete)(photo != nullptr);
        });
      });
}

bool MZSmearBrush::smearBrushCache() {
  return MZBrushCache::share()->objectForKey(kMZSmearBrushImage).has_value();
}

std::shared_ptr<ui::Image> MZSmearBrush::cacheImageWithName(
    const std::string& name, const std::shared_ptr<ns::Bundle>& bundle) {
  return omvi::editor::BrushCachedImage(name, bundle);
}

std::shared_ptr<ca::Layer> MZSmearBrush::createLayer() {
  auto layer = ca::Layer::layer();
  layer->setContentsScale(ui::Screen::mainScreen()->scale());
  return layer;
}

std::shared_ptr<ca::Layer> MZSmearBrush::createSubLayerWithImage(
    const std::shared_ptr<ui::Image>& image, double lineWidth, cg::Point point, double angle,
    const std::optional<ui::Color>& color) {
  // A missing tip, or one whose height is zero or negative, gives no dab; this also avoids
  // dividing by zero below.
  if (!image || !(image->size().height > 0)) return nullptr;
  double height = lineWidth;
  // Keeps the tip's proportions at the given height: a 50×25 tip at line width 100 gives a 200×100
  // frame centred on the point.
  double width = image->size().width * lineWidth / image->size().height;
  cg::Rect frame = cg::Rect::make(point.x - width / 2, point.y - height / 2, width, height);
  auto tip = ca::Layer::layer();
  tip->setFrame(frame);
  tip->setContentsScale(ui::Screen::mainScreen()->scale());
  tip->setContentsGravity(ca::kGravityResizeAspect);
  tip->setContents(image->CGImage());
  auto turn = cg::AffineTransform::makeRotation(angle * M_PI / 180);
  if (!color) {
    tip->setAffineTransform(turn);
    return tip;
  }
  // With a colour, the dab is a solid block of it cut to the tip's shape. The tip becomes the
  // mask, and the rotation goes on the block instead of on the tip.
  auto blob = ca::Layer::layer();
  blob->setFrame(frame);
  blob->setContentsScale(ui::Screen::mainScreen()->scale());
  blob->setBackgroundColor(*color);
  blob->setAffineTransform(turn);
  blob->setMasksToBounds(true);
  // A mask lies in its owner's coordinates, so the tip takes the block's bounds (origin zero)
  // instead of the canvas frame.
  tip->setFrame(blob->bounds());
  blob->setMask(tip);
  return blob;
}

std::optional<ui::Color> MZSmearBrush::colorOfPoint(cg::Point point) const {
  auto photo = MZBrushCache::share()->valueForKey<std::shared_ptr<ui::Image>>(kMZSmearBrushImage);
  if (!photo || !*photo || !(*photo)->CGImage()) return std::nullopt;
  // Sizes are floored so the check works on whole pixels; a point whose x equals the width is
  // already outside.
  double w = std::floor((*photo)->size().width), h = std::floor((*photo)->size().height);
  if (!(point.x >= 0 && point.y >= 0 && point.x < w && point.y < h)) return std::nullopt;
  // One pixel under the point, as a 1 × 1 bitmap sees the photo drawn there.
  auto pixel = cg::Context::createBitmap(1, 1);
  // Copy replaces instead of blending, so the pixel keeps the photo's value even where the photo
  // is translucent.
  pixel->setBlendMode(cg::BlendMode::Copy);
  // Shifts the photo so that the point falls on the single pixel. For a photo 100 high, point (10,
  // 20) gives a shift of (-10, -80).
  pixel->translateCTM(-point.x, point.y - h);
  pixel->drawImage(cg::Rect::make(0, 0, w, h), *(*photo)->CGImage());
  // The word is read with alpha in the top byte, then red, green and blue, each scaled from 0–255
  // to 0–1.
  std::uint32_t word = *reinterpret_cast<const std::uint32_t*>(pixel->data());
  return ui::Color::colorWithRed(((word >> 16) & 0xFF) / 255.0, ((word >> 8) & 0xFF) / 255.0,
                                 (word & 0xFF) / 255.0, (word >> 24) / 255.0);
}

std::shared_ptr<ca::Layer> MZSmearBrush::createDrawLayerWithPoint(cg::Point point) {
  // The base brush starts its stroke state first, and then the dab records of any earlier stroke
  // are dropped.
  MZBrush::createDrawLayerWithPoint(point);
  points_.clear();
  auto layer = createLayer();
  setMz_level(*layer, level());
  // Held weakly: the caller owns the layer, and addPoint adds dabs only while the layer is alive.
  layer_ = layer;
  return layer;
}

void MZSmearBrush::addPoint(cg::Point point) {
  // The base records the point before the tip is looked up, so a missing tip still advances the
  // stroke but adds no dab.
  MZBrush::addPoint(point);
  auto tip = cacheImageWithName(name_, bundle());
  if (!tip) return;
  double angle = 360 - MZAngle(previousPoint(), point);
  double w = tip->size().width, h = tip->size().height;
  // Each offset is drawn from 0 up to the floored tip size, then shifted back by half the size.
  // For a tip 40 wide, the centre lands between 20 left and 20 right of the finger.
  std::uint32_t r1 = base::arc4random() % (static_cast<std::uint32_t>(std::floor(w)) + 1);
  std::uint32_t r2 = base::arc4random() % (static_cast<std::uint32_t>(std::floor(h)) + 1);
  cg::Point centre{point.x + r1 - w / 2, point.y + r2 - h / 2};
  auto layer = layer_.lock();
  std::optional<ui::Color> color;
  // Colour is sampled only while the stroke layer is alive and attached to a superlayer; otherwise
  // the dab is the plain tip.
  if (layer && layer->superlayer()) color = colorOfPoint(centre);
  auto dab = createSubLayerWithImage(tip, lineWidth(), centre, angle, color);
  if (layer && dab) layer->addSublayer(dab);
  // The record is kept even when no dab layer was made.
  omvi::editor::EditDictionary entry;
  entry.set(kMZSmearBrushPoint, omvi::editor::StringFromPoint(centre));
  entry.set(kMZSmearBrushAngle, angle);
  if (color) entry.set(kMZSmearBrushColor, *color);
  points_.push_back(std::move(entry));
}

std::optional<omvi::editor::EditDictionary> MZSmearBrush::allTracks() const {
  // A stroke without dabs saves nothing, even if the base holds points.
  if (points_.empty()) return std::nullopt;
  auto track = MZBrush::allTracks();
  if (!track) return track;
  track->set(kMZSmearBrushPoints, points_);
  track->set(kMZSmearBrushName, name_);
  return track;
}

std::shared_ptr<ca::Layer> MZSmearBrush::layerWithTrackDict(
    const omvi::editor::EditDictionary& track) const {
  double width = static_cast<float>(track.number(kMZBrushLineWidth));
  const auto* dabs = track.get<omvi::editor::EditDictionary::List>(kMZSmearBrushPoints);
  const auto* name = track.get<std::string>(kMZSmearBrushName);
  const auto* bundle = track.get<std::shared_ptr<ns::Bundle>>(kMZBrushBundle);
  // A missing or empty dab list gives no layer.
  if (!dabs || dabs->empty()) return nullptr;
  auto layer = createLayer();
  // A missing name or bundle falls back to an empty name and a null bundle.
  auto tip = cacheImageWithName(name ? *name : std::string(), bundle ? *bundle : nullptr);
  for (const auto& dab : *dabs) {
    const auto* at = dab.get<std::string>(kMZSmearBrushPoint);
    auto centre = at ? omvi::editor::PointFromString(*at) : std::nullopt;
    // Dabs whose centre cannot be parsed are skipped. The rest reuse their saved angle and colour,
    // so nothing is sampled or randomised again.
    if (!centre) continue;
    const ui::Color* color = dab.get<ui::Color>(kMZSmearBrushColor);
    double angle = static_cast<float>(dab.number(kMZSmearBrushAngle));
    // Without a tip every dab layer is null, and the container comes back empty.
    if (auto sub = createSubLayerWithImage(
            tip, width, *centre, angle, color ? std::optional<ui::Color>(*color) : std::nullopt)) {
      layer->addSublayer(sub);
    }
  }
  return layer;
}
