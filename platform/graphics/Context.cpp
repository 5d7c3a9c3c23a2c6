/*
 * Implements a drawing context over a cairo image surface that follows the device's graphics-state
 * model. Fill and stroke colours, alpha, blend mode, shadow, interpolation and a degenerate-CTM
 * flag live in states_, which is pushed and popped in step with cairo_save and cairo_restore. Line
 * attributes, clip and CTM live in cairo itself. Path calls feed cairo directly, dropping
 * non-finite coordinates. Each painting call passes through draw, which applies the blend operator
 * and, when a shadow is set, renders into a group, blurs its alpha and paints the shadow beneath.
 * Bitmap contexts put the origin at the bottom left; image contexts are top-down and scaled.
 */
#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <cairo.h>

#include "platform/graphics/PixelFormat.h"
#include "platform/graphics/UIImage.h"

namespace cg {
namespace {

// Maps blend modes to cairo operators; the final return covers values outside the enum.
cairo_operator_t toCairo(BlendMode mode) {
  switch (mode) {
    case BlendMode::Normal:
      return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen:
      return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay:
      return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken:
      return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten:
      return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge:
      return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn:
      return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::SoftLight:
      return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::HardLight:
      return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::Difference:
      return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion:
      return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue:
      return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation:
      return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color:
      return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity:
      return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::Clear:
      return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy:
      return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn:
      return CAIRO_OPERATOR_IN;
    case BlendMode::SourceOut:
      return CAIRO_OPERATOR_OUT;
    case BlendMode::SourceAtop:
      return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationOver:
      return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::DestinationIn:
      return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut:
      return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::DestinationAtop:
      return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::XOR:
      return CAIRO_OPERATOR_XOR;
    case BlendMode::PlusDarker:
      // Cairo has no plus-darker; darken is the nearest look.
      return CAIRO_OPERATOR_DARKEN;
    case BlendMode::PlusLighter:
      return CAIRO_OPERATOR_ADD;
  }
  return CAIRO_OPERATOR_OVER;
}

// Field order follows cairo_matrix_init: xx, yx, xy, yy, x0, y0.
cairo_matrix_t toCairo(const AffineTransform& t) {
  cairo_matrix_t m{};
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

// The defaults let one helper check from one to four values.
bool finite(double a, double b = 0, double c = 0, double d = 0) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Three passes of a box blur over an alpha plane, each pass of an odd width `box`; pixels
// outside the plane count as transparent.
void boxBlur(std::vector<float>& plane, int width, int height, int box) {
  // Sized to the longer side so one buffer serves both row and column passes.
  std::vector<float> line(static_cast<std::size_t>(std::max(width, height)));
  int half = box / 2;
  // Keeps a running window sum per line. It starts with samples 0..half, writes each average, then
  // drops sample k-half and adds sample k+half+1. With box 5, line[0] = (p0+p1+p2)/5. Results go
  // to `line` first because the original samples are still needed as inputs.
  auto pass = [&](int count, int length, auto at) {
    for (int i = 0; i < count; ++i) {
      for (int p = 0; p < 3; ++p) {
        float sum = 0;
        for (int k = 0; k <= half && k < length; ++k) sum += at(i, k);
        for (int k = 0; k < length; ++k) {
          line[k] = sum / box;
          int out = k - half;
          int in = k + half + 1;
          if (out >= 0) sum -= at(i, out);
          if (in < length) sum += at(i, in);
        }
        for (int k = 0; k < length; ++k) at(i, k) = line[k];
      }
    }
  };
  // Horizontal passes run first, then vertical ones over the same plane.
  pass(height, width,
       [&](int row, int k) -> float& { return plane[static_cast<std::size_t>(row) * width + k]; });
  pass(width, height,
       [&](int col, int k) -> float& { return plane[static_cast<std::size_t>(k) * width + col]; });
}

}  // namespace

// The base state is pushed here so that state() always has an entry; restoreGState never pops it.
Context::Context(int width, int height, bool opaque, double scale, bool topDown)
    : width_(width), height_(height), opaque_(opaque), scale_(scale), topDown_(topDown) {
  states_.emplace_back();
}

Context::~Context() {
  if (cr_) cairo_destroy(cr_);
}

// Both sides must be within 1..32767, or the result is nullptr. cairo_create takes its own
// reference to the surface, so releasing ours leaves the context as the owner. Opaque contexts
// start black.
std::shared_ptr<Context> Context::createBitmap(int width, int height, bool opaque) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  std::shared_ptr<Context> ctx(new Context(width, height, opaque, 1, false));
  cairo_surface_t* surface = createImageSurface(width, height);
  ctx->cr_ = cairo_create(surface);
  cairo_surface_destroy(surface);
  if (cairo_status(ctx->cr_) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (opaque) {
    cairo_set_source_rgb(ctx->cr_, 0, 0, 0);
    cairo_paint(ctx->cr_);
  }
  cairo_matrix_t flip{};
  // Maps user y to height - y, so the origin is the bottom left and y points up. With height 100,
  // user y = 0 is the bottom edge.
  cairo_matrix_init(&flip, 1, 0, 0, -1, 0, height);
  cairo_set_matrix(ctx->cr_, &flip);
  return ctx;
}

// The pixel size is the point size times scale, rounded up. For example, 10.2 points at scale 2
// gives 21 pixels. The context is top-down, and the scale makes user units points.
std::shared_ptr<Context> Context::createImageContext(Size size, bool opaque, double scale) {
  if (!(scale > 0) || !finite(size.width, size.height)) return nullptr;
  // A hair of tolerance so that 33.333 points at scale 3 stays 100 pixels.
  int width = static_cast<int>(std::ceil(size.width * scale - 1e-6));
  int height = static_cast<int>(std::ceil(size.height * scale - 1e-6));
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  std::shared_ptr<Context> ctx(new Context(width, height, opaque, scale, true));
  cairo_surface_t* surface = createImageSurface(width, height);
  ctx->cr_ = cairo_create(surface);
  cairo_surface_destroy(surface);
  if (cairo_status(ctx->cr_) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (opaque) {
    cairo_set_source_rgb(ctx->cr_, 0, 0, 0);
    cairo_paint(ctx->cr_);
  }
  cairo_scale(ctx->cr_, scale, scale);
  return ctx;
}

// Copies the current state so that later changes affect only the new top; cairo_save covers the
// cairo-side attributes.
void Context::saveGState() {
  cairo_save(cr_);
  states_.push_back(state());
}

void Context::restoreGState() {
  // Restoring at the base is ignored, which keeps cairo's saves and restores balanced.
  if (states_.size() <= 1) return;
  states_.pop_back();
  cairo_restore(cr_);
}

// The degenerate flag is per state, so restoreGState clears it, and until then every later
// transform is ignored. A zero determinant comes, for example, from scaleCTM(0, 1).
void Context::concatCTM(const AffineTransform& t) {
  if (state().degenerate) return;
  double det = t.a * t.d - t.b * t.c;
  if (!finite(t.a, t.b, t.c, t.d) || !finite(t.tx, t.ty) || det == 0) {
    // Cairo would enter a permanent error state; the device just draws nothing until restore.
    state().degenerate = true;
    return;
  }
  cairo_matrix_t m = toCairo(t);
  cairo_transform(cr_, &m);
}

void Context::translateCTM(double tx, double ty) {
  concatCTM(AffineTransform::makeTranslation(tx, ty));
}

void Context::scaleCTM(double sx, double sy) { concatCTM(AffineTransform::makeScale(sx, sy)); }

void Context::rotateCTM(double angle) { concatCTM(AffineTransform::makeRotation(angle)); }

// Combines cairo's matrix with a y-flip about height_, for both kinds of context.
AffineTransform Context::getCTM() const {
  cairo_matrix_t m{};
  cairo_get_matrix(cr_, &m);
  AffineTransform t{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  return t.concat(AffineTransform{1, 0, 0, -1, 0, static_cast<double>(height_)});
}

// Colours are only recorded here; setSource applies them when painting.
void Context::setFillColor(const ui::Color& color) { state().fill = color; }

void Context::setStrokeColor(const ui::Color& color) { state().stroke = color; }

// Line attributes go straight to cairo and are saved by cairo_save, not by states_. Non-finite
// widths are ignored and negative ones become 0.
void Context::setLineWidth(double width) {
  if (std::isfinite(width)) cairo_set_line_width(cr_, std::max(width, 0.0));
}

// A direct cast, so LineCap's values must equal cairo_line_cap_t's; the same holds for LineJoin
// below.
void Context::setLineCap(LineCap cap) {
  cairo_set_line_cap(cr_, static_cast<cairo_line_cap_t>(cap));
}

void Context::setLineJoin(LineJoin join) {
  cairo_set_line_join(cr_, static_cast<cairo_line_join_t>(join));
}

void Context::setMiterLimit(double limit) {
  if (std::isfinite(limit)) cairo_set_miter_limit(cr_, limit);
}

// A non-finite phase, any negative or non-finite length, or a total of zero or less (an empty list
// included) gives a solid line.
void Context::setLineDash(double phase, const std::vector<double>& lengths) {
  double sum = 0;
  bool valid = std::isfinite(phase);
  for (double l : lengths) {
    if (!(l >= 0) || !std::isfinite(l)) valid = false;
    sum += l;
  }
  // The device treats an all-zero or broken pattern as a solid line; cairo would fail instead.
  if (!valid || sum <= 0) {
    cairo_set_dash(cr_, nullptr, 0, 0);
    return;
  }
  cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void Context::setAlpha(double alpha) { state().alpha = std::clamp(alpha, 0.0, 1.0); }

void Context::setBlendMode(BlendMode mode) { state().blend = mode; }

// A nullopt colour, or one with zero alpha, disables the shadow in draw.
void Context::setShadow(Size offset, double blur, std::optional<ui::Color> color) {
  state().shadowOffset = offset;
  state().shadowBlur = std::max(blur, 0.0);
  state().shadowColor = color;
}

// The default shadow colour is black at alpha 1/3.
void Context::setShadow(Size offset, double blur) {
  setShadow(offset, blur, ui::Color::colorWithWhite(0, 1.0 / 3));
}

void Context::setInterpolationQuality(InterpolationQuality quality) {
  state().interpolation = quality;
}

void Context::setShouldAntialias(bool antialias) {
  cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Context::beginPath() { cairo_new_path(cr_); }

// Non-finite points are dropped silently, as are all points while the CTM is degenerate.
void Context::moveToPoint(double x, double y) {
  if (!state().degenerate && finite(x, y)) cairo_move_to(cr_, x, y);
}

void Context::addLineToPoint(double x, double y) {
  if (!state().degenerate && finite(x, y)) cairo_line_to(cr_, x, y);
}

void Context::addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x,
                              double y) {
  if (state().degenerate || !finite(cp1x, cp1y, cp2x, cp2y) || !finite(x, y)) return;
  cairo_curve_to(cr_, cp1x, cp1y, cp2x, cp2y, x, y);
}

// Converts the quadratic to a cubic whose control points lie 2/3 of the way from each end toward
// cp. For example, from (0,0) via (3,3) to (6,0) the cubic's controls are (2,2) and (4,2). Without
// a current point the curve starts at cp.
void Context::addQuadCurveToPoint(double cpx, double cpy, double x, double y) {
  if (state().degenerate || !finite(cpx, cpy, x, y)) return;
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, cpx, cpy);
  double cx, cy;
  cairo_get_current_point(cr_, &cx, &cy);
  cairo_curve_to(cr_, cx + 2.0 / 3 * (cpx - cx), cy + 2.0 / 3 * (cpy - cy), x + 2.0 / 3 * (cpx - x),
                 y + 2.0 / 3 * (cpy - y), x, y);
}

void Context::addArc(double x, double y, double radius, double startAngle, double endAngle,
                     bool clockwise) {
  if (state().degenerate || !finite(x, y, radius) || !finite(startAngle, endAngle)) return;
  Path p;
  p.addArc(x, y, radius, startAngle, endAngle, clockwise);
  // The arc continues the current subpath with a line to its start, as on the device; a move
  // there would start a new subpath and fills would close the arc on its own chord.
  for (const Path::Element& e : p.elements()) {
    if (e.type == Path::ElementType::MoveToPoint) {
      if (cairo_has_current_point(cr_)) {
        cairo_line_to(cr_, e.points[0].x, e.points[0].y);
      } else {
        cairo_move_to(cr_, e.points[0].x, e.points[0].y);
      }
    } else {
      cairo_curve_to(cr_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                     e.points[2].y);
    }
  }
}

void Context::addRect(const Rect& rect) {
  if (state().degenerate || rect.isNull()) return;
  cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void Context::addEllipseInRect(const Rect& rect) {
  if (state().degenerate || rect.isNull()) return;
  Path p;
  p.addEllipseInRect(rect);
  p.appendTo(cr_);
}

void Context::addPath(const Path& path) {
  if (!state().degenerate) path.appendTo(cr_);
}

void Context::closePath() { cairo_close_path(cr_); }

// Copies the whole path just to count its data.
bool Context::isPathEmpty() const {
  cairo_path_t* path = cairo_copy_path(cr_);
  bool empty = path->num_data == 0;
  cairo_path_destroy(path);
  return empty;
}

void Context::setSource(const ui::Color& color) { setCairoSource(cr_, color, state().alpha); }

// The effective alpha is the colour's clamped alpha times the state alpha; 0.5 × 0.5 gives 0.25. A
// pattern colour without a usable bitmap falls back to its flat components.
void Context::setCairoSource(cairo_t* cr, const ui::Color& color, double alpha) {
  double a = std::clamp(color.alpha(), 0.0, 1.0) * alpha;
  std::shared_ptr<const ui::Image> tile = color.patternImage();
  if (tile) tile = tile->uprightImage();
  const ImageRef bitmap = tile ? tile->CGImage() : nullptr;
  if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) {
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), a);
    return;
  }
  // The tile's top row lands on the max-y edge of (0, 0, w, h), as drawImage lays images down.
  double scale = tile->scale();
  double h = bitmap->height() / scale;
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(bitmap->cairoSurface());
  cairo_matrix_t userToTile{};
  // Maps user space to tile pixels. For example, a 20-pixel tile at scale 2 is 10 points tall:
  // user y = 10 lands on pixel row 0 and y = 0 on row 20.
  cairo_matrix_init(&userToTile, scale, 0, 0, -scale, 0, h * scale);
  cairo_pattern_set_matrix(pattern, &userToTile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  if (a < 1) {
    // Translucent patterns go through a group painted at that alpha.
    cairo_push_group(cr);
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, a);
    cairo_pattern_t* group = cairo_pop_group(cr);
    cairo_pattern_destroy(pattern);
    pattern = group;
  }
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
}

template <typename Op>
void Context::draw(Op op) {
  // While the CTM is degenerate, nothing is painted and the path is discarded.
  if (state().degenerate) {
    cairo_new_path(cr_);
    return;
  }
  cairo_operator_t oper = toCairo(state().blend);
  // A shadow colour with zero alpha counts as no shadow.
  bool shadow = state().shadowColor && state().shadowColor->alpha() > 0;
  if (!shadow) {
    cairo_set_operator(cr_, oper);
    op();
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    return;
  }
  // The shape is drawn with OVER into a group, the shadow is painted beneath it, and then the
  // group is composited with the blend operator. The blend mode therefore never applies to the
  // shadow itself.
  cairo_push_group(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  op();
  cairo_pattern_t* group = cairo_pop_group(cr_);
  paintShadow(cr_, group);
  cairo_set_source(cr_, group);
  cairo_set_operator(cr_, oper);
  cairo_paint(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_pattern_destroy(group);
}

// Lets callers route their own cairo painting through the same blend and shadow handling.
void Context::drawDirect(const std::function<void()>& paint) { draw(paint); }

// Works only when the group is an image surface; otherwise no shadow is drawn.
void Context::paintShadow(cairo_t* cr, cairo_pattern_t* group) {
  cairo_surface_t* gs = nullptr;
  if (cairo_pattern_get_surface(group, &gs) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(gs) != CAIRO_SURFACE_TYPE_IMAGE) {
    return;
  }
  cairo_surface_flush(gs);
  int w = cairo_image_surface_get_width(gs);
  int h = cairo_image_surface_get_height(gs);
  int stride = cairo_image_surface_get_stride(gs);
  const unsigned char* data = cairo_image_surface_get_data(gs);
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(gs, &dx, &dy);
  // Blur is in user units, so top-down contexts convert it to pixels with their scale.
  double base = topDown_ ? scale_ : 1;
  double sigma = state().shadowBlur * base / 2;
  // Derives the box width from sigma and forces it odd. For example, blur 4 at scale 1 gives sigma
  // 2, then floor(3.76 + 0.5) = 4, and 4 | 1 = 5.
  int box = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
  box |= 1;
  // The padding of twice the box width on each side gives the blur room to spread past the group's
  // bounds.
  int pad = box > 1 ? 2 * box : 0;
  int pw = w + 2 * pad, ph = h + 2 * pad;
  std::vector<float> plane(static_cast<std::size_t>(pw) * ph, 0.f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t px;
      std::memcpy(&px, data + static_cast<std::size_t>(y) * stride + 4 * x, 4);
      // Only coverage is kept: the top byte of each ARGB32 pixel read as a native uint32.
      plane[static_cast<std::size_t>(y + pad) * pw + x + pad] = static_cast<float>(px >> 24);
    }
  }
  if (box > 1) boxBlur(plane, pw, ph, box);
  cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  if (cairo_surface_status(shadow) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(shadow);
    return;
  }
  cairo_surface_flush(shadow);
  unsigned char* out = cairo_image_surface_get_data(shadow);
  int outStride = cairo_image_surface_get_stride(shadow);
  const ui::Color& c = *state().shadowColor;
  auto byte = [](double v) {
    return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  unsigned r = byte(c.red()), g = byte(c.green()), b = byte(c.blue());
  double ca = std::clamp(c.alpha(), 0.0, 1.0);
  for (int y = 0; y < ph; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * outStride);
    for (int x = 0; x < pw; ++x) {
      // Blurred coverage is scaled by the shadow colour's alpha, then stored premultiplied with
      // that colour.
      double a = plane[static_cast<std::size_t>(y) * pw + x] / 255.0 * ca;
      row[x] = premultipliedPixel(r, g, b, static_cast<unsigned>(std::lround(a * 255)));
    }
  }
  cairo_surface_mark_dirty(shadow);
  double ox = state().shadowOffset.width * base;
  // Bitmap contexts have y pointing up in user space, so the y offset flips sign in device pixels.
  double oy = (topDown_ ? 1 : -1) * state().shadowOffset.height * base;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // Painting with an identity matrix places the shadow at the group's device position, less the
  // padding, plus the offset.
  cairo_set_source_surface(cr, shadow, -dx - pad + ox, -dy - pad + oy);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(shadow);
}

void Context::fillPath() {
  draw([&] {
    setSource(state().fill);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
  });
  // The path is always consumed, even when nothing was painted.
  cairo_new_path(cr_);
}

void Context::eoFillPath() {
  draw([&] {
    setSource(state().fill);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
    // Other fills and clips expect the winding rule, so it is reset here.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  });
  cairo_new_path(cr_);
}

void Context::strokePath() {
  draw([&] {
    setSource(state().stroke);
    cairo_stroke(cr_);
  });
  cairo_new_path(cr_);
}

// Every mode except Stroke fills, and the fill comes first so the stroke lies on top. The preserve
// calls let both use the same path, and a single draw gives them one shared shadow.
void Context::drawPath(PathDrawingMode mode) {
  bool evenOdd = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
  bool fill = mode != PathDrawingMode::Stroke;
  bool stroke = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
                mode == PathDrawingMode::EOFillStroke;
  draw([&] {
    if (fill) {
      setSource(state().fill);
      cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_fill_preserve(cr_);
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    }
    if (stroke) {
      setSource(state().stroke);
      cairo_stroke_preserve(cr_);
    }
  });
  cairo_new_path(cr_);
}

// Replaces any path under construction.
void Context::fillRect(const Rect& rect) {
  beginPath();
  addRect(rect);
  fillPath();
}

void Context::strokeRect(const Rect& rect) {
  beginPath();
  addRect(rect);
  strokePath();
}

// The CLEAR operator ignores colour, alpha, blend and shadow. cairo_save does not keep the path,
// so any current path is discarded.
void Context::clearRect(const Rect& rect) {
  if (state().degenerate || rect.isNull()) return;
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Context::fillEllipseInRect(const Rect& rect) {
  beginPath();
  addEllipseInRect(rect);
  fillPath();
}

void Context::strokeEllipseInRect(const Rect& rect) {
  beginPath();
  addEllipseInRect(rect);
  strokePath();
}

// Points pair up into separate segments; a trailing odd point is ignored.
void Context::strokeLineSegments(const std::vector<Point>& points) {
  beginPath();
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    moveToPoint(points[i].x, points[i].y);
    addLineToPoint(points[i + 1].x, points[i + 1].y);
  }
  strokePath();
}

// Consumes the path; the clip itself is undone by restoreGState through cairo_restore.
void Context::clip() {
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
}

void Context::eoClip() {
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

// While the CTM is degenerate, the rectangle is not added, so everything is clipped away.
void Context::clipToRect(const Rect& rect) {
  cairo_new_path(cr_);
  if (!rect.isNull() && !state().degenerate) {
    cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  }
  // An empty path clips everything away, as clipping to a null rectangle does on the device.
  cairo_clip(cr_);
}

// Gives the extents in user space, or a null rectangle when the clip is empty.
Rect Context::getClipBoundingBox() const {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  if (x1 <= x0 || y1 <= y0) return Rect::null();
  return Rect::make(x0, y0, x1 - x0, y1 - y0);
}

// Maps image row 0 to the rectangle's max-y edge. For example, a 200×100 image drawn into
// (0,0,100,50) gets sx = sy = 0.5, so pixel row 0 lands at y = 50 and row 100 at y = 0. Negative
// sizes are standardized first.
void Context::drawImage(const Rect& rect, const Image& image) {
  if (rect.isNull() || rect.isEmpty()) return;
  Rect r = rect.standardized();
  double sx = r.size.width / image.width();
  double sy = r.size.height / image.height();
  drawImage(image, AffineTransform{sx, 0, 0, -sy, r.origin.x, r.origin.y + r.size.height});
}

void Context::drawImage(const Image& image, const AffineTransform& imageToUser) {
  draw([&] {
    cairo_save(cr_);
    cairo_matrix_t m = toCairo(imageToUser);
    cairo_transform(cr_, &m);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, image.width(), image.height());
    // The clip keeps the padded extend from painting beyond the image's own bounds.
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, image.cairoSurface(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    switch (state().interpolation) {
      case InterpolationQuality::None:
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        break;
      case InterpolationQuality::Low:
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
        break;
      default:
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        break;
    }
    // Padding keeps the edge pixels from fading into transparency when scaled.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, state().alpha);
    cairo_restore(cr_);
  });
}

// Copies the surface's pixels. For opaque contexts it forces every alpha byte to 0xFF, since
// operators such as clear can leave transparent pixels behind.
ImageRef Context::makeImage() const {
  cairo_surface_t* target = cairo_get_target(cr_);
  cairo_surface_flush(target);
  ImageRef copy = Image::createWithPixels(
      width_, height_, cairo_image_surface_get_data(target),
      static_cast<std::size_t>(cairo_image_surface_get_stride(target)),
      opaque_ ? ImageAlphaInfo::NoneSkipFirst : ImageAlphaInfo::PremultipliedFirst);
  if (copy && opaque_) {
    // An opaque context has no alpha to keep: whatever was drawn sits on black.
    auto* pixels = const_cast<std::uint8_t*>(copy->data());
    for (int y = 0; y < height_; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * copy->bytesPerRow());
      for (int x = 0; x < width_; ++x) row[x] |= 0xFF000000u;
    }
  }
  return copy;
}

// Flushes first so the bytes include all pending drawing. After writing into them, callers must
// call markDirty before drawing again.
std::uint8_t* Context::data() {
  cairo_surface_t* target = cairo_get_target(cr_);
  cairo_surface_flush(target);
  return cairo_image_surface_get_data(target);
}

std::size_t Context::bytesPerRow() const {
  return static_cast<std::size_t>(cairo_image_surface_get_stride(cairo_get_target(cr_)));
}

void Context::markDirty() { cairo_surface_mark_dirty(cairo_get_target(cr_)); }

}  // namespace cg
