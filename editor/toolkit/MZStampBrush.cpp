/*
 * Stamps pattern images along a stroke and rebuilds the stamps from a saved track.
 * createDrawLayerWithPoint starts the base stroke at infinity with index 0, so the first addPoint
 * always stamps. A stamp is placed only when the finger is at least the stamp's side plus spacing
 * away from the base's current point, or exactly on it. Stamp n uses pattern n modulo the list
 * size, both while drawing and on replay, and replay counts only the stamps that got an image,
 * just as index_ does.
 */
#include "editor/toolkit/MZStampBrush.h"

#include <cmath>

#include "editor/toolkit/MZBrushImages.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"

namespace {

double screenScale() { return ui::Screen::mainScreen()->scale(); }

// A square of the given side centred on the point, used both while drawing and on replay.
cg::Rect squareAround(cg::Point centre, double side) {
  return cg::Rect::make(centre.x - side / 2, centre.y - side / 2, side, side);
}

std::shared_ptr<ca::Layer> containerLayer() {
  auto layer = ca::Layer::layer();
  layer->setContentsScale(screenScale());
  return layer;
}

}  // namespace

MZStampBrush::MZStampBrush() { setLevel(3); }

std::shared_ptr<ca::Layer> MZStampBrush::createLayer() { return containerLayer(); }

std::shared_ptr<ca::Layer> MZStampBrush::createSubLayerWithImage(
    const std::shared_ptr<ui::Image>& image, const cg::Rect& rect) {
  if (!image) return nullptr;
  auto layer = ca::Layer::layer();
  layer->setFrame(rect);
  layer->setContentsScale(screenScale());
  layer->setContentsGravity(ca::kGravityResizeAspect);
  layer->setContents(image->CGImage());
  return layer;
}

std::shared_ptr<ui::Image> MZStampBrush::cacheImageIndex(
    long index, const std::vector<std::string>& patterns,
    const std::shared_ptr<ns::Bundle>& bundle) {
  // An empty list or a negative index gives nothing. Otherwise the index wraps: with three
  // patterns, stamp 5 uses pattern 2.
  if (patterns.empty() || index < 0) return nullptr;
  return omvi::editor::BrushCachedImage(patterns[static_cast<std::size_t>(index) % patterns.size()],
                                        bundle);
}

std::shared_ptr<ca::Layer> MZStampBrush::createDrawLayerWithPoint(cg::Point) {
  double inf = INFINITY;
  // The given point is ignored. Because the current point is at infinity, the first distance is
  // infinite and never below the threshold.
  MZBrush::createDrawLayerWithPoint({inf, inf});
  index_ = 0;
  auto layer = createLayer();
  setMz_level(*layer, level());
  layer_ = layer;
  return layer;
}

void MZStampBrush::addPoint(cg::Point point) {
  double distance = MZDistance(currentPoint(), point);
  double side = lineWidth() * scale_;
  // With line width 10 and scale 4 the side is 40, so with spacing 1 a point less than 41 away is
  // skipped. A distance of exactly 0 still stamps.
  if (distance != 0 && distance < side + spacing_) return;
  auto image = cacheImageIndex(index_, patterns_, bundle());
  if (!image) return;
  if (auto layer = layer_.lock())
    layer->addSublayer(createSubLayerWithImage(image, squareAround(point, side)));
  // The index and the base point advance only after a stamp, so skipped points are neither counted
  // nor recorded.
  ++index_;
  MZBrush::addPoint(point);
}

std::optional<omvi::editor::EditDictionary> MZStampBrush::allTracks() const {
  auto track = MZBrush::allTracks();
  if (!track) return track;
  track->set(kMZStampBrushPatterns, patterns_);
  track->set(kMZStampBrushSpacing, spacing_);
  track->set(kMZStampBrushScale, scale_);
  return track;
}

std::shared_ptr<ca::Layer> MZStampBrush::layerWithTrackDict(
    const omvi::editor::EditDictionary& track) const {
  double width = static_cast<float>(track.number(kMZBrushLineWidth));
  double scale = static_cast<float>(track.number(kMZStampBrushScale));
  const auto* patterns = track.get<omvi::editor::EditDictionary::Strings>(kMZStampBrushPatterns);
  const auto* points = track.get<omvi::editor::EditDictionary::Strings>(kMZBrushAllPoints);
  const auto* bundle = track.get<std::shared_ptr<ns::Bundle>>(kMZBrushBundle);
  if (!points || points->empty()) return nullptr;
  auto layer = createLayer();
  // Advances only for stamps that got an image, matching index_ while drawing.
  long stamp = 0;
  for (const std::string& text : *points) {
    auto point = omvi::editor::PointFromString(text);
    if (!point) continue;
    auto image = cacheImageIndex(stamp, patterns ? *patterns : std::vector<std::string>{},
                                 bundle ? *bundle : nullptr);
    if (!image) continue;
    layer->addSublayer(createSubLayerWithImage(image, squareAround(*point, width * scale)));
    ++stamp;
  }
  return layer;
}
