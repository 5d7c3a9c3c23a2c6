/*
 * Converts the text-background attributes to and from a JSON dictionary, writing geometry as
 * NSValue-style objects tagged with "$class". archive writes only the attributes that are present.
 * fromArchive reads each one on its own and leaves it absent when its value has the wrong shape,
 * so a damaged entry never spoils the others.
 */
#include "editor/toolkit/TextLayoutData.h"

#include <cmath>

#include "editor/toolkit/MZTextBackground.h"
#include "platform/foundation/Json.h"

namespace {

// Stored as [x, y, width, height] under NS.rectval.
Json rectJson(const cg::Rect& r) {
  return {{"$class", "NSValue"},
          {"NS.rectval", {r.origin.x, r.origin.y, r.size.width, r.size.height}}};
}

// Answers nullopt unless value is an NSValue object whose key holds exactly count finite numbers.
std::optional<std::vector<double>> numbersIn(const Json& value, const char* key,
                                             std::size_t count) {
  if (!value.is_object() || value.value("$class", "") != "NSValue") return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_array() || it->size() != count) return std::nullopt;
  std::vector<double> out;
  for (const auto& n : *it) {
    if (!n.is_number() || !std::isfinite(n.get<double>())) return std::nullopt;
    out.push_back(n.get<double>());
  }
  return out;
}

}  // namespace

Json omvi::editor::TextLayoutData::archive() const {
  Json d = Json::object();
  if (type) d[MZCGContextDrawTextBackgroundTypeName] = *type;
  if (radius) d[MZCGContextDrawTextBackgroundRadiusName] = *radius;
  if (color) d[MZCGContextDrawTextBackgroundColorName] = archiveColor(*color);
  if (lineUsedRects) {
    Json list = Json::array();
    for (const auto& r : *lineUsedRects) list.push_back(rectJson(r));
    d[MZCGContextDrawTextBackgroundLineUsedRectsName] = list;
  }
  if (textContainerSize) {
    d[MZCGContextDrawTextBackgroundTextContainerSizeName] = {
        {"$class", "NSValue"},
        {"NS.sizeval", {textContainerSize->width, textContainerSize->height}}};
  }
  return d;
}

omvi::editor::TextLayoutData omvi::editor::TextLayoutData::fromArchive(const Json& d) {
  omvi::editor::TextLayoutData data;
  if (!d.is_object()) return data;
  // Whole numbers are taken as they are. A fractional type is cut toward zero, 2.7 giving 2, and
  // only when its magnitude is below 1e9 so the cast to long stays in range.
  if (auto it = d.find(MZCGContextDrawTextBackgroundTypeName); it != d.end() && it->is_number()) {
    if (it->is_number_integer()) {
      data.type = it->get<long>();
    } else if (double v = it->get<double>(); std::abs(v) < 1e9) {
      data.type = static_cast<long>(v);
    }
  }
  // Infinite or NaN radii stay absent.
  if (auto it = d.find(MZCGContextDrawTextBackgroundRadiusName);
      it != d.end() && it->is_number() && std::isfinite(it->get<double>())) {
    data.radius = it->get<double>();
  }
  if (auto it = d.find(MZCGContextDrawTextBackgroundColorName); it != d.end()) {
    data.color = colorFromArchive(*it);
  }
  if (auto it = d.find(MZCGContextDrawTextBackgroundLineUsedRectsName);
      it != d.end() && it->is_array()) {
    std::vector<cg::Rect> rects;
    // All or nothing: one malformed rectangle leaves the whole list absent rather than shorter.
    bool ok = true;
    for (const auto& v : *it) {
      auto n = numbersIn(v, "NS.rectval", 4);
      if (!n) {
        ok = false;
        break;
      }
      rects.push_back(cg::Rect::make((*n)[0], (*n)[1], (*n)[2], (*n)[3]));
    }
    if (ok) data.lineUsedRects = std::move(rects);
  }
  if (auto it = d.find(MZCGContextDrawTextBackgroundTextContainerSizeName); it != d.end()) {
    // Needs exactly a width and a height, both finite.
    if (auto n = numbersIn(*it, "NS.sizeval", 2))
      data.textContainerSize = cg::Size{(*n)[0], (*n)[1]};
  }
  return data;
}
