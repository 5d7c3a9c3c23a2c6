#include "platform/graphics/FontEngine.h"

#include <cmath>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "platform/base/ProcessState.h"
#include "platform/graphics/Font.h"

namespace ui {
namespace {

struct Engine {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;

  Engine() {
    map = pango_cairo_font_map_new();
    context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("en"));
  }
};

Engine& engine() {
  static Engine e;
  return e;
}

int openTypeWeight(double weight) {
  static constexpr double steps[] = {
      FontWeight::UltraLight, FontWeight::Thin,   FontWeight::Light,
      FontWeight::Regular,    FontWeight::Medium, FontWeight::Semibold,
      FontWeight::Bold,       FontWeight::Heavy,  FontWeight::Black};
  int best = 0;
  for (int i = 1; i < 9; ++i) {
    if (std::abs(steps[i] - weight) < std::abs(steps[best] - weight)) best = i;
  }
  return (best + 1) * 100;
}

}  // namespace

// Fontconfig and pango keep caches they never free (and drop some when their font set changes);
// the HEVC encoder does the same, and SRT (which FFmpeg brings when it is opened) keeps an
// allocation of its start. Leak checking should see only our own leaks. Weak, so that a program
// with its own list keeps it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:pango_layout_get_iter\n"
         "leak:libx265.so\n"
         "leak:libsrt-gnutls.so\n";
}

std::recursive_mutex& FontEngine::mutex() {
  static std::recursive_mutex m;
  return m;
}

PangoContext* FontEngine::context() { return engine().context; }

PangoFontDescription* FontEngine::describe(const Font& font) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.familyName().c_str());
  pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(openTypeWeight(font.weight())));
  pango_font_description_set_style(desc,
                                   font.isItalic() ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
  return desc;
}

void FontEngine::fontsChanged() {
  std::lock_guard lock(mutex());
  pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(engine().map));
  pango_context_changed(engine().context);
}

}  // namespace ui
