/*
 * Fills the layer's bounds with a cairo linear gradient: the start and end points are mapped from
 * unit coordinates onto the bounds, and each colour becomes a stop at an even offset or at its
 * given location.
 */
#include "platform/uikit/GradientLayer.h"

#include <cairo.h>

#include "platform/graphics/Context.h"

namespace ca {

void GradientLayer::drawInContext(cg::Context& context) {
  if (colors_.empty()) return;
  cg::Rect b = bounds();
  cairo_t* cr = context.cairoContext();
  // Unit points scale by the bounds, so (0.5, 0) on bounds at (0, 0) sized 100 by 200 maps to (50,
  // 0).
  cairo_pattern_t* pattern = cairo_pattern_create_linear(
      b.minX() + startPoint_.x * b.width(), b.minY() + startPoint_.y * b.height(),
      b.minX() + endPoint_.x * b.width(), b.minY() + endPoint_.y * b.height());
  std::size_t n = colors_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Even spread means three colours get stops at 0, 0.5 and 1, and a single colour sits at 0.
    // Given locations replace the offsets only for the indices they cover.
    double offset = n == 1 ? 0 : static_cast<double>(i) / (n - 1);
    if (locations_ && i < locations_->size()) offset = (*locations_)[i];
    const ui::Color& c = colors_[i];
    cairo_pattern_add_color_stop_rgba(pattern, offset, c.red(), c.green(), c.blue(), c.alpha());
  }
  cairo_save(cr);
  cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
  cairo_set_source(cr, pattern);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
}

}  // namespace ca
