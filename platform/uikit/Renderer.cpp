/*
 * Paints a layer tree onto the cairo context held by a cg::Context. Painter walks the tree
 * recursively: drawLayer skips hidden or transparent layers and sets the colour appearance,
 * drawLayerBody picks direct drawing or an offscreen group for opacity, mask and shadow, and
 * drawBody paints background, contents, custom drawing, sublayers by z position and border.
 * Renderer's statics wrap this: renderLayerInContext brackets a walk in save and restore,
 * imageOfLayer and screenshot build an image context at a resolved scale, and screenshot lays the
 * windows out and paints each visible one over black.
 */
#include "platform/uikit/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/dispatch/MainThread.h"
#include "platform/graphics/ImageContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ShadowBlur.h"
#include "platform/uikit/SystemColors.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {
namespace {

// Cairo's field order xx, yx, xy, yy, x0, y0 lines up with a, b, c, d, tx, ty.
void concat(cairo_t* cr, const cg::AffineTransform& t) {
  cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
  cairo_transform(cr, &m);
}

void roundedRect(cairo_t* cr, const cg::Rect& rect, double radius) {
  cg::Rect r = rect.standardized();
  // The radius is kept to half the shorter side: a 100 by 40 rectangle asked for radius 30 gets
  // 20, which makes its ends semicircles.
  radius = std::min({radius, r.width() / 2, r.height() / 2});
  cairo_new_path(cr);
  if (radius <= 0) {
    cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    return;
  }
  constexpr double pi = std::numbers::pi;
  // Four quarter arcs run clockwise (y down) from the top-right corner; cairo joins each arc to
  // the one before with a straight edge.
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -pi / 2, 0);
  cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, pi / 2);
  cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, pi / 2, pi);
  cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

void setColor(cairo_t* cr, const Color& c) { cg::Context::setCairoSource(cr, c); }

// Where the contents image goes in the bounds for a gravity; the gravities name the edges as
// they look on screen.
cg::Rect gravityRect(const std::string& gravity, const cg::Rect& b, const cg::Size& image) {
  // Resize, or an image with no area, fills the whole bounds.
  if (gravity == ca::kGravityResize || image.width <= 0 || image.height <= 0) return b;
  if (gravity == ca::kGravityResizeAspect || gravity == ca::kGravityResizeAspectFill) {
    // Bounds 200 by 100 and an image 50 by 50 give sx 4 and sy 2: aspect takes 2 (100 by 100,
    // centred at x 50), fill takes 4 (200 by 200, overhanging top and bottom by 50).
    double sx = b.width() / image.width;
    double sy = b.height() / image.height;
    double s = gravity == ca::kGravityResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    cg::Size size{image.width * s, image.height * s};
    return {{b.midX() - size.width / 2, b.midY() - size.height / 2}, size};
  }
  double x = b.midX() - image.width / 2;
  double y = b.midY() - image.height / 2;
  // Left and right match anywhere in the name in either case, so a corner gravity moves x as well
  // as y.
  if (gravity.find("left") != std::string::npos || gravity.find("Left") != std::string::npos) {
    x = b.minX();
  }
  if (gravity.find("right") != std::string::npos || gravity.find("Right") != std::string::npos) {
    x = b.maxX() - image.width;
  }
  // Top and bottom match only as the start of the name.
  if (gravity.rfind("top", 0) == 0) y = b.minY();
  if (gravity.rfind("bottom", 0) == 0) y = b.maxY() - image.height;
  return {{x, y}, image};
}

class Painter {
 public:
  explicit Painter(std::shared_ptr<cg::Context> context)
      : context_(std::move(context)), cr_(context_->cairoContext()) {}

  void drawLayer(ca::Layer& layer) {
    const double opacity = layer.presentationOpacity();
    if (layer.isHidden() || opacity <= 0) return;
    // Dynamic colours take the appearance of the view drawn: the traits of the first view, then
    // of every view that overrides its style. Layers without a view take their parent's.
    std::optional<Color::AppearanceScope> appearance;
    // The scope stays alive until drawLayer returns, so it covers this layer's whole subtree.
    // Nested views that keep an unspecified style emplace none and use the outer scope.
    if (View* view = layer.view();
        view && (!appearanceSet_ ||
                 view->overrideUserInterfaceStyle() != UserInterfaceStyle::Unspecified)) {
      appearance.emplace(appearanceOf(view->traitCollection()));
    }
    // Only the call that first set appearanceSet_ clears it, so inner calls cannot switch the
    // first view's appearance off early.
    bool outermost = !appearanceSet_ && appearance;
    if (outermost) appearanceSet_ = true;
    drawLayerBody(layer, opacity);
    if (outermost) appearanceSet_ = false;
  }

 private:
  void drawLayerBody(ca::Layer& layer, double opacity) {
    // display runs first so that contents made by the layer are current before they are read.
    layer.display();
    auto shadowColor = layer.shadowColor();
    bool shadow = layer.shadowOpacity() > 0 && shadowColor && shadowColor->alpha() > 0;
    // Opacity, mask and shadow must apply to the layer and its sublayers composited together;
    // drawn one by one at opacity 0.5, overlapping sublayers would show through each other.
    bool group = opacity < 1 || layer.mask() || shadow;
    if (!group) {
      drawBody(layer);
      return;
    }
    cairo_push_group(cr_);
    drawBody(layer);
    cairo_pattern_t* content = cairo_pop_group(cr_);
    if (auto mask = layer.mask()) {
      // The mask is drawn as a layer in its own group under its own transform. The content is then
      // painted through the mask's alpha into a third group, so content is again a single pattern.
      cairo_push_group(cr_);
      cairo_save(cr_);
      concat(cr_, mask->transformToSuperlayer());
      drawLayer(*mask);
      cairo_restore(cr_);
      cairo_pattern_t* maskPattern = cairo_pop_group(cr_);
      cairo_push_group(cr_);
      cairo_set_source(cr_, content);
      cairo_mask(cr_, maskPattern);
      cairo_pattern_destroy(maskPattern);
      cairo_pattern_destroy(content);
      content = cairo_pop_group(cr_);
    }
    // The shadow is painted before the content so that it lies beneath it.
    if (shadow) paintShadow(layer, content, *shadowColor);
    cairo_save(cr_);
    cairo_set_source(cr_, content);
    // Opacity above 1 is capped at 1.
    cairo_paint_with_alpha(cr_, std::min(1.0, opacity));
    cairo_restore(cr_);
    cairo_pattern_destroy(content);
  }

  double deviceScale() const {
    cairo_matrix_t m{};
    cairo_get_matrix(cr_, &m);
    // Square root of the matrix determinant: a scale of 2 on both axes gives determinant 4, so 2;
    // a rotation leaves it unchanged.
    return std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
  }

  void paintShadow(ca::Layer& layer, cairo_pattern_t* drawn, const Color& color) {
    // A shadow path gives the shape; otherwise what the layer drew does.
    cairo_pattern_t* content = drawn;
    if (const auto& path = layer.shadowPath()) {
      cairo_push_group(cr_);
      cairo_save(cr_);
      cairo_new_path(cr_);
      path->appendTo(cr_);
      // The path is filled opaque black because only its alpha shapes the shadow.
      cairo_set_source_rgba(cr_, 0, 0, 0, 1);
      cairo_fill(cr_);
      cairo_restore(cr_);
      content = cairo_pop_group(cr_);
    }
    paintShadowOf(layer, content, color);
    if (content != drawn) cairo_pattern_destroy(content);
  }

  void paintShadowOf(ca::Layer& layer, cairo_pattern_t* content, const Color& color) {
    cairo_surface_t* groupSurface = nullptr;
    // Without a surface behind the pattern, no shadow is drawn.
    if (cairo_pattern_get_surface(content, &groupSurface) != CAIRO_STATUS_SUCCESS) return;
    cairo_surface_t* source = cairo_surface_map_to_image(groupSurface, nullptr);
    int width = cairo_image_surface_get_width(source);
    int height = cairo_image_surface_get_height(source);
    int stride = cairo_image_surface_get_stride(source);
    if (width <= 0 || height <= 0) {
      cairo_surface_unmap_image(groupSurface, source);
      return;
    }
    std::vector<float> alpha(static_cast<std::size_t>(width) * height);
    shadow_blur::alphaOfImage(cairo_image_surface_get_data(source), width, height, stride,
                              alpha.data());
    cairo_surface_unmap_image(groupSurface, source);
    // The blur radius is half the shadow radius in device pixels: shadow radius 6 at device scale
    // 2 gives 6 pixels.
    shadow_blur::blurAlpha(alpha.data(), width, height,
                           static_cast<int>(std::lround(layer.shadowRadius() * deviceScale() / 2)));
    cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Colour alpha 0.5 with shadow opacity 0.8 gives a strength of 0.4; opacity is clamped to
    // between 0 and 1 first.
    double strength = color.alpha() * std::clamp(layer.shadowOpacity(), 0.0, 1.0);
    shadow_blur::paintShadowPixels(
        alpha.data(), width, height, strength, color.red(), color.green(), color.blue(),
        cairo_image_surface_get_data(shadow), cairo_image_surface_get_stride(shadow));
    cairo_surface_mark_dirty(shadow);
    double dx = 0;
    double dy = 0;
    // The device offset and scale are copied from the group surface so the shadow pixels line up
    // with the content's pixels.
    cairo_surface_get_device_offset(groupSurface, &dx, &dy);
    cairo_surface_set_device_offset(shadow, dx, dy);
    double sx = 1;
    double sy = 1;
    cairo_surface_get_device_scale(groupSurface, &sx, &sy);
    cairo_surface_set_device_scale(shadow, sx, sy);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(shadow);
    cairo_matrix_t m{};
    cairo_pattern_get_matrix(content, &m);
    cairo_matrix_t offset{};
    // A pattern matrix maps user space into pattern space, so translating by minus the offset
    // moves the shadow by plus the offset: offset (0, 3) draws it 3 points lower.
    cairo_matrix_init_translate(&offset, -layer.shadowOffset().width, -layer.shadowOffset().height);
    cairo_matrix_t result{};
    cairo_matrix_multiply(&result, &offset, &m);
    cairo_pattern_set_matrix(pattern, &result);
    cairo_save(cr_);
    cairo_set_source(cr_, pattern);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(shadow);
  }

  void drawBody(ca::Layer& layer) {
    cg::Rect b = layer.bounds();
    double radius = layer.cornerRadius();
    // The background follows the rounded corners even without masksToBounds, and a fully
    // transparent one is skipped.
    if (auto bg = layer.backgroundColor(); bg && bg->alpha() > 0) {
      cairo_save(cr_);
      roundedRect(cr_, b, radius);
      setColor(cr_, *bg);
      cairo_fill(cr_);
      cairo_restore(cr_);
    }
    cairo_save(cr_);
    // This clip covers contents, custom drawing and sublayers and is restored before the border,
    // so the border is never clipped by it.
    if (layer.masksToBounds()) {
      roundedRect(cr_, b, radius);
      cairo_clip(cr_);
    }
    if (auto image = layer.contents()) drawContents(layer, *image);
    cairo_save(cr_);
    // This plain rectangle clip wraps only drawInContext and is restored before the sublayers.
    if (layer.clipsDrawingToBounds()) {
      cairo_new_path(cr_);
      cairo_rectangle(cr_, b.minX(), b.minY(), b.width(), b.height());
      cairo_clip(cr_);
    }
    cairo_new_path(cr_);
    // The context is made current so custom drawing reaches it through GraphicsGetCurrentContext,
    // as ProgressView's drawRect does; saving and restoring its state keeps that drawing's changes
    // out of later steps.
    context_->saveGState();
    GraphicsPushContext(context_);
    layer.drawInContext(*context_);
    GraphicsPopContext();
    context_->restoreGState();
    cairo_restore(cr_);
    auto sublayers = layer.sublayers();
    // The sort works on a copy. Being stable, it keeps sublayers of equal z position in their
    // stored order, and later ones are drawn on top.
    std::stable_sort(sublayers.begin(), sublayers.end(),
                     [](const auto& a, const auto& b) { return a->zPosition() < b->zPosition(); });
    for (auto& sublayer : sublayers) {
      cairo_save(cr_);
      concat(cr_, sublayer->transformToSuperlayer());
      drawLayer(*sublayer);
      cairo_restore(cr_);
    }
    cairo_restore(cr_);
    auto borderColor = layer.borderColor();
    double width = layer.borderWidth();
    if (width > 0 && borderColor && borderColor->alpha() > 0) {
      // The stroke is centred on a rectangle inset by half the width so it stays inside the
      // bounds: width 2 insets by 1 and shrinks the radius by 1.
      cg::Rect inner = b.insetBy(width / 2, width / 2);
      if (!inner.isNull()) {
        cairo_save(cr_);
        roundedRect(cr_, inner, std::max(0.0, radius - width / 2));
        cairo_set_line_width(cr_, width);
        setColor(cr_, *borderColor);
        cairo_stroke(cr_);
        cairo_restore(cr_);
      }
    }
  }

  void drawContents(ca::Layer& layer, const cg::Image& image) {
    double s = layer.contentsScale();
    // The size is in points: a 200 pixel image at contents scale 2 is 100 points.
    cg::Size size{image.width() / s, image.height() / s};
    cg::Rect r = gravityRect(layer.contentsGravity(), layer.bounds(), size);
    if (r.isEmpty()) return;
    // A 200 pixel image placed in a 100 point rectangle is scaled by 0.5, then moved to the
    // rectangle's origin.
    cg::AffineTransform t =
        cg::AffineTransform::makeScale(r.width() / image.width(), r.height() / image.height())
            .concat(cg::AffineTransform::makeTranslation(r.minX(), r.minY()));
    context_->drawImage(image, t);
  }

  std::shared_ptr<cg::Context> context_;
  cairo_t* cr_;
  bool appearanceSet_ = false;
};

// A scale of 0 or below falls back to the main screen's.
double effectiveScale(double scale) { return scale > 0 ? scale : Screen::mainScreen()->scale(); }

}  // namespace

void Renderer::renderLayerInContext(ca::Layer& layer, const std::shared_ptr<cg::Context>& context) {
  if (!context) return;
  cairo_t* cr = context->cairoContext();
  // Save and restore keep the walk's transform and clip changes out of the caller's context.
  cairo_save(cr);
  Painter(context).drawLayer(layer);
  cairo_restore(cr);
}

std::shared_ptr<Image> Renderer::imageOfLayer(ca::Layer& layer, double scale, bool opaque) {
  scale = effectiveScale(scale);
  cg::Rect b = layer.bounds();
  auto context = cg::Context::createImageContext(b.size, opaque, scale);
  if (!context) return nullptr;
  cairo_t* cr = context->cairoContext();
  cairo_save(cr);
  // Shifting by minus the bounds origin puts that origin at the image's top-left, e.g. bounds
  // origin (0, 50) draws from point 50 down.
  cairo_translate(cr, -b.minX(), -b.minY());
  renderLayerInContext(layer, context);
  cairo_restore(cr);
  return Image::imageWithCGImage(context->makeImage(), scale);
}

std::shared_ptr<Image> Renderer::imageOfView(View& view, double scale) {
  DISPATCH_ASSERT_MAIN_THREAD();
  // Layout is done first so the image shows the view's frames after any pending changes.
  view.layoutIfNeeded();
  return imageOfLayer(*view.layer(), scale);
}

std::shared_ptr<Image> Renderer::screenshot(double scale) {
  DISPATCH_ASSERT_MAIN_THREAD();
  scale = effectiveScale(scale);
  auto application = Application::sharedApplication();
  // Windows are laid out before any drawing, as imageOfView does for a single view.
  application->layoutWindows();
  cg::Rect screen = Screen::mainScreen()->bounds();
  auto context = cg::Context::createImageContext(screen.size, true, scale);
  if (!context) return nullptr;
  cairo_t* cr = context->cairoContext();
  cairo_save(cr);
  // Black fills the opaque image so areas no window covers are black.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  // Windows are drawn in the order the application returns them, each later one over the earlier.
  for (auto& window : application->windows()) {
    if (window->isHidden()) continue;
    cairo_save(cr);
    // The window layer's transform places the window at its frame on the screen.
    concat(cr, window->layer()->transformToSuperlayer());
    renderLayerInContext(*window->layer(), context);
    cairo_restore(cr);
  }
  return Image::imageWithCGImage(context->makeImage(), scale);
}

}  // namespace ui
