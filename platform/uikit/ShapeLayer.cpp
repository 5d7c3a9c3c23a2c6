/*
 * Draws a shape layer's path and cuts a path down to a span of its length. trimmedPath flattens
 * the path into one polyline per subpath (16 steps per quadratic curve, 24 per cubic), sums the
 * lengths of them all, then walks the segments keeping only the stretch between the two fractions.
 * drawInContext takes the path on screen from presentationPath, fills it, then strokes it, using
 * the trimmed copy only when the stroke does not cover the whole length.
 */
#include "platform/uikit/ShapeLayer.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"

namespace ca {
namespace {

// One subpath as a polyline; closed ones end where they began.
struct Polyline {
  std::vector<cg::Point> points;
};

std::vector<Polyline> flatten(const cg::Path& path) {
  std::vector<Polyline> lines;
  cg::Point current;
  cg::Point start;
  // Segments with no MoveTo before them start a polyline at the current point; after a close,
  // later segments without a MoveTo keep extending that same polyline from the subpath's start.
  auto ensure = [&] {
    if (lines.empty()) lines.push_back({{current}});
  };
  for (const auto& e : path.elements()) {
    switch (e.type) {
      case cg::Path::ElementType::MoveToPoint:
        current = start = e.points[0];
        lines.push_back({{current}});
        break;
      case cg::Path::ElementType::AddLineToPoint:
        ensure();
        current = e.points[0];
        lines.back().points.push_back(current);
        break;
      case cg::Path::ElementType::AddQuadCurveToPoint: {
        ensure();
        cg::Point p0 = current;
        // Samples t = 1/16 up to 1; t = 0 is skipped because the current point already ends the
        // polyline.
        for (int i = 1; i <= 16; ++i) {
          double t = i / 16.0;
          double u = 1 - t;
          lines.back().points.push_back(
              {u * u * p0.x + 2 * u * t * e.points[0].x + t * t * e.points[1].x,
               u * u * p0.y + 2 * u * t * e.points[0].y + t * t * e.points[1].y});
        }
        current = e.points[1];
        break;
      }
      case cg::Path::ElementType::AddCurveToPoint: {
        ensure();
        cg::Point p0 = current;
        for (int i = 1; i <= 24; ++i) {
          double t = i / 24.0;
          double u = 1 - t;
          double a = u * u * u;
          double b = 3 * u * u * t;
          double c = 3 * u * t * t;
          double d = t * t * t;
          lines.back().points.push_back(
              {a * p0.x + b * e.points[0].x + c * e.points[1].x + d * e.points[2].x,
               a * p0.y + b * e.points[0].y + c * e.points[1].y + d * e.points[2].y});
        }
        current = e.points[2];
        break;
      }
      case cg::Path::ElementType::CloseSubpath:
        ensure();
        lines.back().points.push_back(start);
        current = start;
        break;
    }
  }
  return lines;
}

double length(const std::vector<cg::Point>& pts) {
  double total = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    total += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  }
  return total;
}

}  // namespace

cg::Path ShapeLayer::trimmedPath(const cg::Path& path, double start, double end) {
  start = std::clamp(start, 0.0, 1.0);
  end = std::clamp(end, 0.0, 1.0);
  cg::Path result;
  // Fractions are clamped to 0-1; an empty or reversed span gives an empty path, as does a path of
  // zero length.
  if (end <= start) return result;
  auto lines = flatten(path);
  double total = 0;
  for (const auto& l : lines) total += length(l.points);
  if (total <= 0) return result;
  double from = start * total;
  double to = end * total;
  // walked is not reset between polylines, so the fractions run over the summed length of all
  // subpaths: with subpaths of 60 and 40, start 0.5 and end 0.8 keep the last 10 of the first and
  // the first 20 of the second.
  double walked = 0;
  for (const auto& l : lines) {
    bool open = false;
    for (std::size_t i = 1; i < l.points.size(); ++i) {
      cg::Point a = l.points[i - 1];
      cg::Point b = l.points[i];
      double seg = std::hypot(b.x - a.x, b.y - a.y);
      double s0 = walked;
      double s1 = walked + seg;
      walked = s1;
      // Skips zero-length segments and those wholly before `from` or after `to`.
      if (seg <= 0 || s1 < from || s0 > to) {
        if (s0 > to) open = false;
        continue;
      }
      // Clips the segment to the span in fractions of its own length: a segment from 20 to 30 with
      // from = 25 gives t0 = 0.5 and t1 = 1.
      double t0 = std::max(0.0, (from - s0) / seg);
      double t1 = std::min(1.0, (to - s0) / seg);
      cg::Point p0{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
      cg::Point p1{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
      // Each contributing subpath begins its own subpath in the result; its later kept segments
      // join on, since their pieces meet.
      if (!open) {
        result.moveTo(p0.x, p0.y);
        open = true;
      }
      result.addLineTo(p1.x, p1.y);
    }
  }
  return result;
}

std::optional<cg::Path> ShapeLayer::presentationPath() const {
  // Without a path or any running animation the model path is shown; a presentation value that is
  // not a path falls back to it too.
  if (!path_ || animationKeys().empty()) return path_;
  AnimationValue shown = presentationValue("path", *path_);
  if (auto* p = std::get_if<cg::Path>(&shown)) return *p;
  return path_;
}

void ShapeLayer::drawInContext(cg::Context& context) {
  const std::optional<cg::Path> shown = presentationPath();
  if (!shown || shown->isEmpty()) return;
  // A fill is drawn only for a set colour with alpha above zero; saving and restoring the graphics
  // state keeps these settings from reaching the stroke or later drawing.
  if (fillColor_ && fillColor_->alpha() > 0) {
    context.saveGState();
    context.setFillColor(*fillColor_);
    context.beginPath();
    context.addPath(*shown);
    if (fillRule_ == FillRule::EvenOdd) {
      context.eoFillPath();
    } else {
      context.fillPath();
    }
    context.restoreGState();
  }
  if (strokeColor_ && strokeColor_->alpha() > 0 && lineWidth_ > 0 && strokeEnd_ > strokeStart_) {
    context.saveGState();
    context.setStrokeColor(*strokeColor_);
    context.setLineWidth(lineWidth_);
    context.setLineCap(lineCap_);
    context.setLineJoin(lineJoin_);
    context.setMiterLimit(miterLimit_);
    if (!dashPattern_.empty()) context.setLineDash(dashPhase_, dashPattern_);
    context.beginPath();
    // The full span strokes the original curves; any trim strokes the flattened polyline from
    // trimmedPath.
    if (strokeStart_ <= 0 && strokeEnd_ >= 1) {
      context.addPath(*shown);
    } else {
      context.addPath(trimmedPath(*shown, strokeStart_, strokeEnd_));
    }
    context.strokePath();
    context.restoreGState();
  }
}

}  // namespace ca
