/*
 * Works out the crop grid's geometry as free functions with no shared state. aspectRatioSize maps
 * a numeric ratio choice to a width and height pair: free, original, a fixed preset, or an entry
 * of a caller-given extra list. The two description functions give the matching titles. fitRect
 * centres a rectangle on such a ratio, and cropRect turns a handle drag from its starting
 * rectangle into a new rectangle, held between the limits' minimum size and maximum rectangle.
 */
#include "editor/photo/GridGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace omvi::editor::GridGeometry {

namespace {

// Only exact quarter turns count; 0, 180 or any other value leaves the orientation as given.
bool isQuarterTurn(long angle) {
  return angle == 90 || angle == 270 || angle == -90 || angle == -270;
}

struct Pair {
  double longSide, shortSide;
};
// Indexed by aspectRatio - 3 for the values 3 to 8, so value 5 picks {5, 3}.
constexpr Pair kPresetPairs[] = {{3, 2}, {4, 3}, {5, 3}, {15, 9}, {16, 9}, {16, 10}};

bool isLeftSide(Handle h) {
  return h == Handle::TopLeft || h == Handle::BottomLeft || h == Handle::Left;
}
bool isTopSide(Handle h) {
  return h == Handle::TopLeft || h == Handle::TopRight || h == Handle::Top;
}
bool isSideEdge(Handle h) { return h == Handle::Left || h == Handle::Right; }
bool isEndEdge(Handle h) { return h == Handle::Top || h == Handle::Bottom; }

}  // namespace

cg::Size aspectRatioSize(unsigned aspectRatio, bool horizontally, long angle, cg::Size controlSize,
                         const ExtraAspectRatioList* extraList) {
  const bool rotated = isQuarterTurn(angle);
  // A quarter turn swaps landscape and portrait for every choice below.
  const bool h = rotated ? !horizontally : horizontally;
  switch (aspectRatio) {
    case kFree:
      return {};
    case kOriginal:
      if (controlSize.width == 0 || controlSize.height == 0) return {};
      // One side is fixed at 1 and the other scaled, e.g. a 400 x 300 control in landscape gives
      // {1, 0.75}, which fitRect reads as 0.75 points of height per point of width.
      return h ? cg::Size{1, controlSize.height / controlSize.width}
               : cg::Size{controlSize.width / controlSize.height, 1};
    case 2:
      return {1, 1};
    default:
      break;
  }
  // Only reached for values from 3, since 0 to 2 return above.
  if (aspectRatio <= 8) {
    Pair p = kPresetPairs[aspectRatio - 3];
    return h ? cg::Size{p.longSide, p.shortSide} : cg::Size{p.shortSide, p.longSide};
  }
  // Values 9 to 100, and any value when no list is given, yield a zero size; value 101 is entry 0,
  // so 103 reads entry 2.
  if (aspectRatio < kExtraBase + 1 || !extraList) return {};
  std::size_t i = aspectRatio - (kExtraBase + 1);
  if (i >= extraList->size() || !(*extraList)[i]) return {};
  const auto& e = *(*extraList)[i];
  double w = std::abs(static_cast<double>(e.mz_aspectWidth()));
  double hh = std::abs(static_cast<double>(e.mz_aspectHeight()));
  // An entry that turns with the orientation follows the effective flag; any other entry swaps
  // only under a quarter turn.
  bool swap = e.autoAspectRatio() ? h : rotated;
  return swap ? cg::Size{hh, w} : cg::Size{w, hh};
}

const std::vector<std::string>& presetDescriptions(bool horizontally) {
  static const std::vector<std::string> landscape = {"Original", "1x1",  "3x2",  "4x3",
                                                     "5x3",      "15x9", "16x9", "16x10"};
  static const std::vector<std::string> portrait = {"Original", "1x1",  "2x3",  "3x4",
                                                    "3x5",      "9x15", "9x16", "10x16"};
  return horizontally ? landscape : portrait;
}

std::vector<std::string> extraDescriptions(const ExtraAspectRatioList& list, bool horizontally) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& entry : list) {
    if (!entry) {
      out.emplace_back();
      continue;
    }
    // Widened first so that the smallest 32-bit value has an absolute value too.
    long long w = std::llabs(static_cast<long long>(entry->mz_aspectWidth()));
    long long h = std::llabs(static_cast<long long>(entry->mz_aspectHeight()));
    // An entry of 3 by 4 that turns with the orientation is titled "4x3" in landscape.
    if (horizontally && entry->autoAspectRatio()) std::swap(w, h);
    out.push_back(std::to_string(w) + entry->mz_aspectDelimiter().value_or("x") +
                  std::to_string(h));
  }
  return out;
}

cg::Rect fitRect(cg::Rect rect, cg::Size ratio, cg::Rect maxRect) {
  // A zero side means a free ratio, so the rectangle is returned untouched.
  if (ratio.width == 0 || ratio.height == 0) return rect;
  double w = rect.size.width, h = rect.size.height;
  double fittedW = w;
  // Width is kept and height derived from it, e.g. a 300 x 300 rect at 16x9 becomes 168.75 tall
  // and moves down by 65.625. Only when that height passes the max rectangle's height is the
  // height capped and the width shrunk, centred horizontally.
  double fittedH = w * ratio.height / ratio.width;
  double maxH = maxRect.height();
  if (fittedH > maxH) {
    fittedH = maxH;
    fittedW = maxH * ratio.width / ratio.height;
    rect.origin.x += (w - fittedW) / 2;
  }
  rect.origin.y += (h - fittedH) / 2;
  rect.size = {fittedW, fittedH};
  return rect;
}

cg::Rect cropRect(Handle handle, cg::Rect initial, cg::Point translation, const DragLimits& limits,
                  cg::Rect current) {
  // k is height per unit of width and q is width per unit of height; both are 0 for a free ratio,
  // which leaves the drag unlocked.
  const double k = limits.ratio.width != 0 ? limits.ratio.height / limits.ratio.width : 0;
  const double q = limits.ratio.height != 0 ? limits.ratio.width / limits.ratio.height : 0;
  const bool locked = k != 0 && q != 0;
  const bool H = limits.horizontally;
  const double tx = translation.x, ty = translation.y;
  const cg::Rect& I = initial;
  const double ix = I.origin.x, iy = I.origin.y, iw = I.size.width, ih = I.size.height;

  double x, y, w, h;
  switch (handle) {
    case Handle::Top:
      // An edge drag moves that edge, and when locked resizes the other side by the ratio around
      // its centre. For example, Top with ty = 10 and q = 1.5 gives y + 10, h - 10, w - 15 and x +
      // 7.5. When unlocked q is 0, so only the dragged side changes.
      x = ix + q * ty / 2, y = iy + ty, w = iw - q * ty, h = ih - ty;
      break;
    case Handle::Bottom:
      x = ix - q * ty / 2, y = iy, w = iw + q * ty, h = ih + ty;
      break;
    case Handle::Left:
      x = ix + tx, y = iy + k * tx / 2, w = iw - tx, h = ih - k * tx;
      break;
    case Handle::Right:
      x = ix, y = iy - k * tx / 2, w = iw + tx, h = ih + k * tx;
      break;
    case Handle::TopLeft:
      if (locked) {
        // A locked corner reduces the two components to one distance d: the larger in landscape,
        // the smaller otherwise. Height follows as k * d, e.g. tx = 4, ty = 10, k = 0.5 in
        // landscape gives d = 10, w - 10, h - 5.
        double d = H ? std::max(tx, ty) : std::min(tx, ty);
        x = ix + d, y = iy + k * d, w = iw - d, h = ih - k * d;
      } else {
        x = ix + tx, y = iy + ty, w = iw - tx, h = ih - ty;
      }
      break;
    case Handle::TopRight:
      if (locked) {
        // tx is negated because dragging this corner right grows the width that a positive d
        // shrinks.
        double d = H ? std::max(ty, -tx) : std::min(ty, -tx);
        x = ix, y = iy + k * d, w = iw - d, h = ih - k * d;
      } else {
        x = ix, y = iy + ty, w = iw + tx, h = ih - ty;
      }
      break;
    case Handle::BottomLeft:
      if (locked) {
        double d = H ? std::max(tx, -ty) : std::min(tx, -ty);
        x = ix + d, y = iy, w = iw - d, h = ih - k * d;
      } else {
        x = ix + tx, y = iy, w = iw - tx, h = ih + ty;
      }
      break;
    case Handle::BottomRight:
      if (locked) {
        // Here a positive value grows the rectangle, so landscape takes the smaller of the two
        // components instead of the larger.
        double g = H ? std::min(tx, ty) : std::max(tx, ty);
        x = ix, y = iy, w = iw + g, h = ih + k * g;
      } else {
        x = ix, y = iy, w = iw + tx, h = ih + ty;
      }
      break;
    case Handle::None:
    default:
      // With no handle, the shown rectangle stays.
      return current;
  }

  const cg::Size& Min = limits.minSize;
  const cg::Rect& M = limits.maxRect;
  // Comparisons use ceilings, so differences inside the same whole point trigger no clamp.
  auto up = [](double v) { return std::ceil(v); };

  // A locked drag that undershoots both minimum sides is dropped, keeping the current rectangle.
  if (locked && up(w) < up(Min.width) && up(h) < up(Min.height)) return current;

  // Clamping the left or top edge to the max rectangle keeps the initial right or bottom edge by
  // recomputing the size from it.
  if (up(x) < up(M.minX())) {
    x = M.origin.x;
    w = I.maxX() - x;
  }
  if (up(y) < up(M.minY())) {
    y = M.origin.y;
    h = I.maxY() - y;
  }
  if (up(x + w) > up(M.maxX())) w = M.maxX() - x;
  if (up(y + h) > up(M.maxY())) h = M.maxY() - y;

  auto result = [&] { return cg::Rect::make(x, y, w, h); };

  // At minimum width, left-side handles keep the initial right edge. When locked, height follows
  // the ratio and edge handles recentre. When unlocked, a height still above its minimum ends the
  // work here.
  if (up(w) <= up(Min.width)) {
    w = Min.width;
    if (isLeftSide(handle)) x = I.maxX() - Min.width;
    if (locked) {
      h = k * w;
      if (isSideEdge(handle)) y = I.midY() - h / 2;
      if (isEndEdge(handle)) x = I.midX() - Min.width / 2;
      if (isTopSide(handle)) y = I.maxY() - h;
    } else if (up(h) > up(Min.height)) {
      return result();
    }
  }

  // The same for height: top-side handles keep the initial bottom edge, and a locked drag derives
  // the width and recentres or re-anchors it.
  if (up(h) <= up(Min.height)) {
    h = Min.height;
    if (isTopSide(handle)) y = I.maxY() - Min.height;
    if (!locked) return result();
    if (isSideEdge(handle)) y = I.midY() - Min.height / 2;
    w = q * h;
    if (isEndEdge(handle)) x = I.midX() - w / 2;
    if (isLeftSide(handle)) x = I.maxX() - w;
  }

  // When a locked rectangle exactly fills the max width or height, the other side is rebuilt from
  // the ratio from the initial origin, so the clamps above cannot distort the ratio.
  if (locked) {
    if (w == M.width()) {
      y = iy;
      h = k * w;
    } else if (h == M.height()) {
      x = ix;
      w = q * h;
    }
  }
  return result();
}

}  // namespace omvi::editor::GridGeometry
