/*
 * Holds stroke geometry, the point text codec and the abstract brush. A brush keeps its stroke as
 * "{x, y}" strings, and currentPoint and previousPoint parse them back. allTracks packs those
 * strings with the class name, width, level and optional bundle into a track.
 * drawLayerWithTrackDict looks that name up in the class registry, makes an instance, lets its
 * layerWithTrackDict rebuild the layer and tags the layer with the stored level. Subclasses supply
 * the layers through createDrawLayerWithPoint, addPoint and layerWithTrackDict.
 */
#include "editor/toolkit/MZBrush.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <typeinfo>

#include "editor/toolkit/Registration.h"
#include "platform/coreimage/Context.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/objc/Class.h"
#include "platform/objc/Number.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/ShapeLayer.h"

namespace {

// This is the "no point" coordinate, and finitePoint rejects it.
constexpr double kInf = std::numeric_limits<double>::infinity();

bool finitePoint(cg::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::string shortest(double v) {
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back to the same double, for
  // example 0.5 gives "0.5" and 100.0 gives "100". A failed conversion gives "0".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// Only this variable's address is used, as the unique key of the level association.
const char kLevelKey = 0;

}  // namespace

cg::Point MZMidpoint(cg::Point p1, cg::Point p2) {
  if (!finitePoint(p1) || !finitePoint(p2)) return {0, 0};
  return {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
}

double MZDistance(cg::Point p1, cg::Point p2) {
  if (!finitePoint(p1) || !finitePoint(p2)) return 0;
  return std::hypot(p1.x - p2.x, p1.y - p2.y);
}

double MZAngle(cg::Point p1, cg::Point p2) {
  if (!finitePoint(p1) || !finitePoint(p2)) return 0;
  double length = MZDistance(p1, p2);
  if (length == 0) return 0;
  // The angle is measured from +y with acos(dy / length). The clamp absorbs rounding just outside
  // [-1, 1]. For p1 (0, 0) and p2 (1, 0): acos(0) = 90. For p2 (-1, 0) the next line turns 90 into
  // 270.
  double angle = std::acos(std::clamp((p2.y - p1.y) / length, -1.0, 1.0)) * 180 / std::numbers::pi;
  if (p2.x < p1.x) angle = 360 - angle;
  // The left-side branch turns an angle of 0 into 360, and this folds it back to 0 so the result
  // stays in [0, 360).
  return angle >= 360 ? angle - 360 : angle;
}

std::string omvi::editor::StringFromPoint(cg::Point point) {
  return "{" + shortest(point.x) + ", " + shortest(point.y) + "}";
}

std::optional<cg::Point> omvi::editor::PointFromString(const std::string& text) {
  // The shortest text this accepts is "{0,0}", which has 5 characters.
  if (text.size() < 5 || text.front() != '{' || text.back() != '}') return std::nullopt;
  auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto parse = [](std::string_view part) -> std::optional<double> {
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    // The whole trimmed part must be consumed, so "1x" or an empty part is rejected. A second
    // comma also fails here, in the y part.
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return v;
  };
  std::string_view all(text);
  // The x part lies between "{" and the first comma. For "{1.5, 2}" (size 8, comma at 4), x is
  // substr(1, 3) = "1.5" and y is substr(5, 2) = " 2", which is trimmed to "2".
  auto x = parse(all.substr(1, comma - 1));
  auto y = parse(all.substr(comma + 1, all.size() - comma - 2));
  if (!x || !y) return std::nullopt;
  return cg::Point{*x, *y};
}

long mz_level(const ca::Layer& layer) {
  auto value = std::dynamic_pointer_cast<objc::Number>(layer.associatedObject(&kLevelKey));
  // A missing association, or one that is not a number, reads as 0.
  return value ? static_cast<long>(value->longLongValue()) : 0;
}

void setMz_level(ca::Layer& layer, long level) {
  // With the Retain policy the layer keeps the number alive.
  layer.setAssociatedObject(&kLevelKey, std::make_shared<objc::Number>(level),
                            objc::AssociationPolicy::Retain);
}

cg::Point MZBrush::currentPoint() const {
  if (allPoints_.empty()) return {kInf, kInf};
  // A string that does not parse also gives the infinite sentinel.
  return omvi::editor::PointFromString(allPoints_.back()).value_or(cg::Point{kInf, kInf});
}

cg::Point MZBrush::previousPoint() const {
  if (allPoints_.size() < 2) return {kInf, kInf};
  return omvi::editor::PointFromString(allPoints_[allPoints_.size() - 2])
      .value_or(cg::Point{kInf, kInf});
}

std::shared_ptr<ca::Layer> MZBrush::createDrawLayerWithPoint(cg::Point point) {
  // Only an object whose exact type is MZBrush reaches the assertion handler, so subclasses can
  // call this base method.
  if (typeid(*this) == typeid(MZBrush)) {
    ns::AssertionHandler::currentHandler().handleFailureInFunction(
        "-[MZBrush createDrawLayerWithPoint:]", __FILE__, __LINE__, "Use subclasses of MZBrush.");
  }
  allPoints_.clear();
  // For a non-finite point the stroke stays empty, and allTracks then returns nothing.
  if (finitePoint(point)) allPoints_.push_back(omvi::editor::StringFromPoint(point));
  return nullptr;
}

void MZBrush::addPoint(cg::Point point) {
  allPoints_.push_back(omvi::editor::StringFromPoint(point));
}

std::string MZBrush::trackClassName() const {
  // The brush classes are registered before the name is written, so drawLayerWithTrackDict can
  // resolve the name.
  editor_toolkit::registerBrushClasses();
  return className();
}

std::optional<omvi::editor::EditDictionary> MZBrush::allTracks() const {
  if (allPoints_.empty()) return std::nullopt;
  omvi::editor::EditDictionary track;
  track.set(kMZBrushClassName, trackClassName());
  track.set(kMZBrushAllPoints, allPoints_);
  track.set(kMZBrushLineWidth, lineWidth_);
  // The level is stored as a double. drawLayerWithTrackDict reads it back through number() and
  // truncates it to long.
  track.set(kMZBrushLevel, static_cast<double>(level_));
  if (bundle_) track.set(kMZBrushBundle, bundle_);
  return track;
}

std::shared_ptr<ca::Layer> MZBrush::layerWithTrackDict(const omvi::editor::EditDictionary&) const {
  return nullptr;
}

std::shared_ptr<ca::Layer> MZBrush::drawLayerWithTrackDict(
    const omvi::editor::EditDictionary& track) {
  editor_toolkit::registerBrushClasses();
  const std::string* name = track.get<std::string>(kMZBrushClassName);
  if (!name) return nullptr;
  long level = static_cast<long>(track.number(kMZBrushLevel));
  objc::Class* base = objc::getClass("MZBrush");
  objc::Class* cls = objc::getClass(*name);
  // This rejects unknown names, "MZBrush" itself and any class outside the brush hierarchy before
  // anything is allocated.
  if (!cls || !base || cls == base || !cls->isSubclassOfClass(base)) return nullptr;
  auto brush = std::dynamic_pointer_cast<MZBrush>(cls->alloc());
  // The dynamic cast guards against an allocated object that is not an MZBrush.
  if (!brush) return nullptr;
  auto layer = brush->layerWithTrackDict(track);
  // The level is attached to the layer, where mz_level reads it back.
  if (layer) setMz_level(*layer, level);
  return layer;
}

ui::BezierPath MZBrush::createBezierPathWithPoint(cg::Point point) {
  ui::BezierPath path;
  path.setLineCapStyle(cg::LineCap::Round);
  path.setLineJoinStyle(cg::LineJoin::Round);
  path.moveToPoint(point);
  return path;
}

std::shared_ptr<ca::ShapeLayer> MZBrush::createShapeLayerWithPath(
    const std::optional<ui::BezierPath>& path, double lineWidth,
    const std::optional<ui::Color>& strokeColor) {
  if (!path) return nullptr;
  auto layer = ca::ShapeLayer::layer();
  layer->setPath(path->CGPath());
  // The background and fill are clear, so only the stroked outline shows.
  layer->setBackgroundColor(ui::Color::clearColor());
  layer->setFillColor(ui::Color::clearColor());
  layer->setLineCap(cg::LineCap::Round);
  layer->setLineJoin(cg::LineJoin::Round);
  layer->setStrokeColor(strokeColor);
  layer->setLineWidth(lineWidth);
  return layer;
}

const std::shared_ptr<ci::Context>& MZBrush::sharedContext() {
  // The function-local static is built once, and C++ makes that first initialisation thread-safe.
  // It asks for the hardware renderer.
  static const std::shared_ptr<ci::Context> context =
      ci::Context::contextWithOptions(ci::ContextOptions{.useSoftwareRenderer = false});
  return context;
}
