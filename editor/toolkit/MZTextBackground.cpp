/*
 * Draws a rounded background behind lines of text, filled or outlined, from one rectangle per
 * line, and converts colours to and from archive objects. MZCGContextDrawTextBackground reads
 * stored layout data, moves the line rectangles to the current width with RepositionLineRects and
 * dispatches on the type. Both drawers round each line with radius height × factor and, from the
 * second line on, add joint pieces (a) to (f) chosen by how far that line's left and right edges
 * lie from the previous line's. The outlined drawer clears stretches of outline at joints with the
 * Clear blend mode before stroking connecting arcs, and setColors puts the blend mode back to
 * Normal.
 */
#include "editor/toolkit/MZTextBackground.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/toolkit/TextLayoutData.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The drawing reads "clockwise" as it looks in top-down space: increasing angles.
void arc(cg::Context& c, double x, double y, double r, double from, double to, bool clockwise) {
  c.addArc(x, y, r, from, to, !clockwise);
}

// Appends to the current path only; the caller strokes or fills it.
void roundedRect(cg::Context& c, const cg::Rect& rect, double r) {
  cg::Path p;
  p.addRoundedRect(rect, r, r);
  c.addPath(p);
}

// Without a colour the fill is black and the stroke white; resetting the blend mode undoes the
// Clear mode left by the outlined drawer's erase passes.
void setColors(cg::Context& c, const std::optional<ui::Color>& color) {
  c.setBlendMode(cg::BlendMode::Normal);
  c.setFillColor(color ? *color : ui::Color::blackColor());
  c.setStrokeColor(color ? *color : ui::Color::whiteColor());
}

void addFilledPath(cg::Context& c, const std::vector<cg::Rect>& rects, double factor);

}  // namespace

// A gray colour is written with two components, its red() under UIWhite; any other space with four
// RGBA components.
Json archiveColor(const ui::Color& color) {
  if (color.space() == ui::Color::Space::Gray) {
    return {{"$class", "UIColor"},
            {"UIColorComponentCount", 2},
            {"UIWhite", color.red()},
            {"UIAlpha", color.alpha()}};
  }
  return {{"$class", "UIColor"},      {"UIColorComponentCount", 4}, {"UIRed", color.red()},
          {"UIGreen", color.green()}, {"UIBlue", color.blue()},     {"UIAlpha", color.alpha()}};
}

// Alpha is required; a UIWhite key takes precedence over the RGB keys, which must then all be
// present. The component count is not read.
std::optional<ui::Color> colorFromArchive(const Json& value) {
  if (!value.is_object() || value.value("$class", "") != "UIColor") return std::nullopt;
  auto number = [&](const char* key) -> std::optional<double> {
    auto it = value.find(key);
    if (it == value.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  auto alpha = number("UIAlpha");
  if (!alpha) return std::nullopt;
  if (auto white = number("UIWhite")) return ui::Color::colorWithWhite(*white, *alpha);
  auto r = number("UIRed"), g = number("UIGreen"), b = number("UIBlue");
  if (!r || !g || !b) return std::nullopt;
  return ui::Color::colorWithRed(*r, *g, *b, *alpha);
}

// Only x changes. Example with stored width 300, new width 400 and line width 100: x 200 is flush
// right and becomes 300; x 50 holds a quarter of the free 200 and becomes 300 × 50 / 200 = 75.
std::vector<cg::Rect> omvi::editor::RepositionLineRects(const std::vector<cg::Rect>& rects,
                                                        double storedWidth, double width) {
  std::vector<cg::Rect> out;
  out.reserve(rects.size());
  for (cg::Rect r : rects) {
    double x = r.origin.x;
    if (x != 0) {
      double w = r.size.width;
      double free = storedWidth - w;
      if (x == free) {
        x = width - w;
      } else if (free == 0) {
        x = 0;  // no free space to keep a share of
      } else {
        x = (width - w) * x / free;
      }
    }
    r.origin.x = x;
    out.push_back(r);
  }
  return out;
}

void MZCGContextDrawTextBackground(cg::Context& context, const omvi::editor::TextLayoutData& data,
                                   cg::Size size) {
  // The radius factor passes through float; a missing radius gives factor 0 and so radius 0.
  auto factor = static_cast<double>(static_cast<float>(data.radius.value_or(0)));
  // Missing rectangles or type draw nothing: the filled drawer returns on an empty list, the
  // outlined one loops zero times, and type 0 matches neither style.
  std::vector<cg::Rect> rects = data.lineUsedRects.value_or(std::vector<cg::Rect>{});
  // Rectangles are moved only when the stored container width is known and differs from the
  // current one.
  if (data.textContainerSize && data.textContainerSize->width != size.width) {
    rects = omvi::editor::RepositionLineRects(rects, data.textContainerSize->width, size.width);
  }
  MZCGContextDrawTextBackgroundOfType(context, data.color, rects, data.type.value_or(0), factor);
}

void MZCGContextDrawTextBackgroundOfType(cg::Context& context,
                                         const std::optional<ui::Color>& color,
                                         const std::vector<cg::Rect>& rects, long type,
                                         double factor) {
  if (type == MZTextBackgroundFilled) {
    MZCGContextDrawTextBackgroundFilled(context, color, rects, factor);
  } else if (type == MZTextBackgroundOutlined) {
    MZCGContextDrawTextBackgroundOutlined(context, color, rects, factor);
  }
}

void MZCGContextDrawTextBackgroundFilled(cg::Context& c, const std::optional<ui::Color>& color,
                                         const std::vector<cg::Rect>& rects, double factor) {
  if (rects.empty()) return;
  // The same path is built twice, once for the stroke and once for the fill, each after beginPath;
  // stroke and fill share the colour when one is given.
  setColors(c, color);
  // Stroked, then filled, from the same path.
  c.beginPath();
  addFilledPath(c, rects, factor);
  c.strokePath();
  c.beginPath();
  addFilledPath(c, rects, factor);
  c.fillPath();
}

namespace {

// Every line adds its rounded rectangle; each later line C is compared with the line above, P,
// where C's top cy meets P's bottom pbottom. (a) and (b) join the left edges, (c) and (d) the
// right edges, (e) rounds P's left corner when P starts 2r or more right of C, (f) P's right
// corner when C reaches 2r or more past P. Edge gaps that are nonzero but under 2r add no joint.
void addFilledPath(cg::Context& c, const std::vector<cg::Rect>& rects, double factor) {
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const cg::Rect& C = rects[i];
    // Each line's radius comes from its own height, e.g. height 40 and factor 0.25 give r 10, so
    // the joint tests need edges at least 20 apart.
    double r = C.size.height * factor;
    roundedRect(c, C, r);
    if (i == 0) continue;
    const cg::Rect& P = rects[i - 1];
    double cx = C.origin.x, cy = C.origin.y, cmax = C.maxX();
    double px = P.origin.x, pmax = P.maxX(), pbottom = P.maxY();
    if (cx - px >= 2 * r) {  // (a)
      // Piece between y cy and cy + r and x cx - r to cx + r, bounded by two quarter arcs, flaring
      // C's top-left corner out to the left along P's bottom.
      c.moveToPoint(cx - r, cy);
      arc(c, cx - r, cy + r, r, 3 * kPi / 2, 0, true);
      arc(c, cx + r, cy + r, r, kPi, 3 * kPi / 2, true);
      c.addLineToPoint(cx - r, cy);
      c.closePath();
    } else if (cx == px) {  // (b)
      // For equal left edges, fills a straight edge from cy - r to cy + r over the two rounded
      // corners so the lines read as one block.
      c.moveToPoint(cx, cy - r);
      c.addLineToPoint(cx, cy + r);
      arc(c, cx + r, cy + r, r, kPi, 3 * kPi / 2, true);
      arc(c, cx + r, cy - r, r, kPi / 2, kPi, true);
    }
    if (pmax - cmax >= 2 * r) {  // (c)
      c.moveToPoint(cmax + r, cy);
      arc(c, cmax + r, cy + r, r, 3 * kPi / 2, kPi, false);
      arc(c, cmax - r, cy + r, r, 0, 3 * kPi / 2, false);
      c.addLineToPoint(cmax + r, cy);
      c.closePath();
    } else if (pmax == cmax) {  // (d)
      c.moveToPoint(cmax, cy - r);
      c.addLineToPoint(cmax, cy + r);
      arc(c, cmax - r, cy + r, r, 0, 3 * kPi / 2, false);
      arc(c, cmax - r, cy - r, r, kPi / 2, 0, false);
    }
    if (px - cx >= 2 * r) {  // (e)
      c.moveToPoint(px - r, pbottom);
      arc(c, px - r, pbottom - r, r, kPi / 2, 0, false);
      arc(c, px + r, pbottom - r, r, kPi, kPi / 2, false);
      c.addLineToPoint(px - r, pbottom);
      c.closePath();
    }
    if (cmax - pmax >= 2 * r) {  // (f)
      c.moveToPoint(pmax + r, pbottom);
      arc(c, pmax + r, pbottom - r, r, kPi / 2, kPi, true);
      arc(c, pmax - r, pbottom - r, r, 0, kPi / 2, true);
      c.addLineToPoint(pmax + r, pbottom);
      c.closePath();
    }
  }
}

}  // namespace

// Each line is stroked as a rounded rectangle r / 4 wide; at each joint with the line above, an
// erase pass strokes along C's corner and top edge to about the middle of the two lines' shared
// span, then a connect pass strokes the joint arc with round caps.
void MZCGContextDrawTextBackgroundOutlined(cg::Context& c, const std::optional<ui::Color>& color,
                                           const std::vector<cg::Rect>& rects, double factor) {
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const cg::Rect& C = rects[i];
    double r = C.size.height * factor;
    double w = r * 0.25;
    // Set again for every line because the erase passes leave Clear blend, a clear stroke and a
    // wider line.
    setColors(c, color);
    c.setLineWidth(w);
    c.beginPath();
    roundedRect(c, C, r);
    c.strokePath();
    if (i == 0) continue;
    const cg::Rect& P = rects[i - 1];
    double cx = C.origin.x, cy = C.origin.y, cmax = C.maxX();
    double px = P.origin.x, pmax = P.maxX(), pbottom = P.maxY();
    // Middle of the horizontal span both lines share, e.g. C from 40 to 160 under P from 0 to 200
    // gives 100; left-side erasures run to m + 1 and right-side ones to m - 1, so when both run
    // their paths overlap by 2.
    double m = (std::max(cx, px) + std::min(cmax, pmax)) / 2;
    auto erase = [&](auto&& build) {
      c.setBlendMode(cg::BlendMode::Clear);
      c.setStrokeColor(ui::Color::clearColor());
      // 1.25 times the outline width, so the cleared band is wider than the outline along the same
      // path.
      c.setLineWidth(1.25 * w);
      c.beginPath();
      build();
      c.strokePath();
    };
    auto connect = [&](auto&& build) {
      setColors(c, color);
      c.setLineWidth(w);
      c.setLineCap(cg::LineCap::Round);
      c.beginPath();
      build();
      c.strokePath();
    };
    if (cx - px >= 2 * r) {  // (a)
      erase([&] {
        arc(c, cx + r, cy + r, r, kPi, 3 * kPi / 2, true);
        c.addLineToPoint(m + 1, cy);
        c.addLineToPoint(cx - r, cy);
      });
      connect([&] { arc(c, cx - r, cy + r, r, 3 * kPi / 2, 0, true); });
    } else if (cx == px) {  // (b)
      erase([&] {
        arc(c, cx + r, cy + r, r, kPi, 3 * kPi / 2, true);
        c.addLineToPoint(m + 1, cy);
        arc(c, cx + r, cy - r, r, kPi / 2, kPi, true);
      });
      connect([&] {
        c.moveToPoint(cx, cy - r);
        c.addLineToPoint(cx, cy + r);
      });
    }
    if (pmax - cmax >= 2 * r) {  // (c)
      erase([&] {
        arc(c, cmax - r, cy + r, r, 0, 3 * kPi / 2, false);
        c.addLineToPoint(m - 1, cy);
        c.addLineToPoint(cmax + r, cy);
      });
      connect([&] { arc(c, cmax + r, cy + r, r, 3 * kPi / 2, kPi, false); });
    } else if (pmax == cmax) {  // (d)
      erase([&] {
        arc(c, cmax - r, cy + r, r, 0, 3 * kPi / 2, false);
        c.addLineToPoint(m - 1, cy);
        arc(c, cmax - r, cy - r, r, kPi / 2, 0, false);
      });
      connect([&] {
        c.moveToPoint(cmax, cy - r);
        c.addLineToPoint(cmax, cy + r);
      });
    }
    if (px - cx >= 2 * r) {  // (e)
      erase([&] {
        arc(c, px + r, pbottom - r, r, kPi, kPi / 2, false);
        c.addLineToPoint(m + 1, pbottom);
        c.addLineToPoint(px - r, pbottom);
      });
      connect([&] { arc(c, px - r, pbottom - r, r, kPi / 2, 0, false); });
    }
    if (cmax - pmax >= 2 * r) {  // (f)
      erase([&] {
        arc(c, pmax - r, pbottom - r, r, 0, kPi / 2, true);
        c.addLineToPoint(m - 1, pbottom);
        c.addLineToPoint(pmax + r, pbottom);
      });
      connect([&] { arc(c, pmax + r, pbottom - r, r, kPi / 2, kPi, true); });
    }
  }
}
