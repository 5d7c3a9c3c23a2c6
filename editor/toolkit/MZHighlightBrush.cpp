/*
 * Draws a highlight stroke as two shape layers sharing one path, a wider outer line under a
 * narrower inner one, grows that path point by point, and saves or rebuilds the stroke through an
 * edit dictionary.
 */
#include "editor/toolkit/MZHighlightBrush.h"

#include "editor/toolkit/MZPaintBrush.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ShapeLayer.h"

MZHighlightBrush::MZHighlightBrush()
    : lineColor_(ui::Color::whiteColor()),
      outerLineColor_(ui::Color::redColor()),
      outerLineWidth_(5 / 1.6) {}

std::shared_ptr<ca::Layer> MZHighlightBrush::createDrawLayerWithPoint(cg::Point point) {
  // Both colours must be set, otherwise no layer is started.
  if (!lineColor_ || !outerLineColor_) return nullptr;
  // Runs the base class's start step and discards the layer it returns.
  MZBrush::createDrawLayerWithPoint(point);
  path_ = createBezierPathWithPoint(point);
  auto container = ca::Layer::layer();
  container->setContentsScale(ui::Screen::mainScreen()->scale());
  setMz_level(*container, level());
  // Added first, the outer line sits under the inner one; width 10 with outer width 3.125 gives a
  // 16.25 stroke showing 3.125 on each side.
  auto outer = createShapeLayerWithPath(path_, lineWidth() + 2 * outerLineWidth_, outerLineColor_);
  auto inner = createShapeLayerWithPath(path_, lineWidth(), lineColor_);
  container->addSublayer(outer);
  container->addSublayer(inner);
  outerLayer_ = outer;
  innerLayer_ = inner;
  return container;
}

void MZHighlightBrush::addPoint(cg::Point point) {
  MZBrush::addPoint(point);
  if (!path_) return;
  cg::Point previous = previousPoint();
  // Curves to the midpoint with the previous point as control, smoothing corners; both layers then
  // get the same path.
  path_->addQuadCurveToPoint(MZMidpoint(previous, point), previous);
  if (auto outer = outerLayer_.lock()) outer->setPath(path_->CGPath());
  if (auto inner = innerLayer_.lock()) inner->setPath(path_->CGPath());
}

std::optional<omvi::editor::EditDictionary> MZHighlightBrush::allTracks() const {
  // Without both colours nothing is saved.
  if (!lineColor_ || !outerLineColor_) return std::nullopt;
  auto track = MZBrush::allTracks();
  if (!track) return track;
  track->set(kMZHighlightBrushLineColor, *lineColor_);
  track->set(kMZHighlightBrushOuterLineColor, *outerLineColor_);
  track->set(kMZHighlightBrushOuterLineWidth, outerLineWidth_);
  return track;
}

std::shared_ptr<ca::Layer> MZHighlightBrush::layerWithTrackDict(
    const omvi::editor::EditDictionary& track) const {
  const auto* points = track.get<omvi::editor::EditDictionary::Strings>(kMZBrushAllPoints);
  if (!points) return nullptr;
  auto path = MZPaintBrush::pathWithPoints(*points);
  if (!path) return nullptr;
  // Widths pass through float, so stored doubles lose precision on rebuild.
  double width = static_cast<float>(track.number(kMZBrushLineWidth));
  double outerWidth = static_cast<float>(track.number(kMZHighlightBrushOuterLineWidth));
  auto color = [&](const char* key) -> std::optional<ui::Color> {
    const ui::Color* c = track.get<ui::Color>(key);
    return c ? std::optional<ui::Color>(*c) : std::nullopt;
  };
  auto container = ca::Layer::layer();
  container->setContentsScale(ui::Screen::mainScreen()->scale());
  // Same stacking as live drawing; a missing colour key yields an empty colour.
  container->addSublayer(createShapeLayerWithPath(path, width + 2 * outerWidth,
                                                  color(kMZHighlightBrushOuterLineColor)));
  container->addSublayer(createShapeLayerWithPath(path, width, color(kMZHighlightBrushLineColor)));
  return container;
}
