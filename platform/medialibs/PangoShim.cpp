// Pango's functions (and the three of GObject the text code calls) as trampolines into the
// libraries, opened when text is first measured or drawn: a start that draws no text maps none of
// pango, HarfBuzz, FriBidi or GLib.
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <string>

#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

// X(return type, name, (parameters), (arguments), result when pango cannot be loaded)
#define OMVI_PANGO_FUNCTIONS(X)                                                                    \
  X(void, g_object_add_weak_pointer, (GObject * object, gpointer * weak_pointer_location),         \
    (object, weak_pointer_location), )                                                             \
  X(void, g_object_unref, (gpointer object), (object), )                                           \
  X(GTypeInstance*, g_type_check_instance_cast, (GTypeInstance * instance, GType iface_type),      \
    (instance, iface_type), nullptr)                                                               \
  X(PangoAttribute*, pango_attr_background_alpha_new, (guint16 alpha), (alpha), nullptr)           \
  X(PangoAttribute*, pango_attr_background_new, (guint16 red, guint16 green, guint16 blue),        \
    (red, green, blue), nullptr)                                                                   \
  X(PangoAttribute*, pango_attr_font_desc_new, (const PangoFontDescription* desc), (desc),         \
    nullptr)                                                                                       \
  X(PangoAttribute*, pango_attr_fallback_new, (gboolean enable_fallback), (enable_fallback),       \
    nullptr)                                                                                       \
  X(PangoAttribute*, pango_attr_foreground_alpha_new, (guint16 alpha), (alpha), nullptr)           \
  X(PangoAttribute*, pango_attr_foreground_new, (guint16 red, guint16 green, guint16 blue),        \
    (red, green, blue), nullptr)                                                                   \
  X(void, pango_attr_list_insert, (PangoAttrList * list, PangoAttribute * attr), (list, attr), )   \
  X(PangoAttrList*, pango_attr_list_new, (), (), nullptr)                                          \
  X(void, pango_attr_list_unref, (PangoAttrList * list), (list), )                                 \
  X(void, pango_cairo_context_set_font_options,                                                    \
    (PangoContext * context, const cairo_font_options_t* options), (context, options), )           \
  X(void, pango_cairo_context_set_resolution, (PangoContext * context, double dpi),                \
    (context, dpi), )                                                                              \
  X(PangoFontMap*, pango_cairo_font_map_new, (), (), nullptr)                                      \
  X(void, pango_cairo_show_layout_line, (cairo_t * cr, PangoLayoutLine * line), (cr, line), )      \
  X(void, pango_context_changed, (PangoContext * context), (context), )                            \
  X(PangoLanguage*, pango_context_get_language, (PangoContext * context), (context), nullptr)      \
  X(PangoFontMetrics*, pango_context_get_metrics,                                                  \
    (PangoContext * context, const PangoFontDescription* desc, PangoLanguage* language),           \
    (context, desc, language), nullptr)                                                            \
  X(void, pango_context_set_language, (PangoContext * context, PangoLanguage * language),          \
    (context, language), )                                                                         \
  X(void, pango_context_set_round_glyph_positions,                                                 \
    (PangoContext * context, gboolean round_positions), (context, round_positions), )              \
  X(void, pango_fc_font_map_config_changed, (PangoFcFontMap * fcfontmap), (fcfontmap), )           \
  X(GType, pango_fc_font_map_get_type, (), (), 0)                                                  \
  X(void, pango_font_description_free, (PangoFontDescription * desc), (desc), )                    \
  X(PangoWeight, pango_font_description_get_weight, (const PangoFontDescription* desc), (desc),    \
    PANGO_WEIGHT_NORMAL)                                                                           \
  X(PangoFontDescription*, pango_font_description_new, (), (), nullptr)                            \
  X(void, pango_font_description_set_absolute_size, (PangoFontDescription * desc, double size),    \
    (desc, size), )                                                                                \
  X(void, pango_font_description_set_family, (PangoFontDescription * desc, const char* family),    \
    (desc, family), )                                                                              \
  X(void, pango_font_description_set_style, (PangoFontDescription * desc, PangoStyle style),       \
    (desc, style), )                                                                               \
  X(void, pango_font_description_set_weight, (PangoFontDescription * desc, PangoWeight weight),    \
    (desc, weight), )                                                                              \
  X(PangoContext*, pango_font_map_create_context, (PangoFontMap * fontmap), (fontmap), nullptr)    \
  X(int, pango_font_metrics_get_ascent, (PangoFontMetrics * metrics), (metrics), 0)                \
  X(int, pango_font_metrics_get_descent, (PangoFontMetrics * metrics), (metrics), 0)               \
  X(int, pango_font_metrics_get_height, (PangoFontMetrics * metrics), (metrics), 0)                \
  X(void, pango_font_metrics_unref, (PangoFontMetrics * metrics), (metrics), )                     \
  X(void, pango_get_log_attrs,                                                                     \
    (const char* text, int length, int level, PangoLanguage* language, PangoLogAttr* attrs,        \
     int attrs_len),                                                                               \
    (text, length, level, language, attrs, attrs_len), )                                           \
  X(PangoLanguage*, pango_language_from_string, (const char* language), (language), nullptr)       \
  X(PangoLayoutIter*, pango_layout_get_iter, (PangoLayout * layout), (layout), nullptr)            \
  X(void, pango_layout_iter_free, (PangoLayoutIter * iter), (iter), )                              \
  X(int, pango_layout_iter_get_baseline, (PangoLayoutIter * iter), (iter), 0)                      \
  X(void, pango_layout_iter_get_line_extents,                                                      \
    (PangoLayoutIter * iter, PangoRectangle * ink_rect, PangoRectangle * logical_rect),            \
    (iter, ink_rect, logical_rect), )                                                              \
  X(PangoLayoutLine*, pango_layout_iter_get_line_readonly, (PangoLayoutIter * iter), (iter),       \
    nullptr)                                                                                       \
  X(gboolean, pango_layout_iter_next_line, (PangoLayoutIter * iter), (iter), FALSE)                \
  X(void, pango_layout_line_get_extents,                                                           \
    (PangoLayoutLine * line, PangoRectangle * ink_rect, PangoRectangle * logical_rect),            \
    (line, ink_rect, logical_rect), )                                                              \
  X(PangoLayoutLine*, pango_layout_line_ref, (PangoLayoutLine * line), (line), nullptr)            \
  X(void, pango_layout_line_unref, (PangoLayoutLine * line), (line), )                             \
  X(PangoLayout*, pango_layout_new, (PangoContext * context), (context), nullptr)                  \
  X(void, pango_layout_set_alignment, (PangoLayout * layout, PangoAlignment alignment),            \
    (layout, alignment), )                                                                         \
  X(void, pango_layout_set_attributes, (PangoLayout * layout, PangoAttrList * attrs),              \
    (layout, attrs), )                                                                             \
  X(void, pango_layout_set_ellipsize, (PangoLayout * layout, PangoEllipsizeMode ellipsize),        \
    (layout, ellipsize), )                                                                         \
  X(void, pango_layout_set_font_description,                                                       \
    (PangoLayout * layout, const PangoFontDescription* desc), (layout, desc), )                    \
  X(void, pango_layout_set_height, (PangoLayout * layout, int height), (layout, height), )         \
  X(void, pango_layout_set_justify, (PangoLayout * layout, gboolean justify), (layout, justify), ) \
  X(void, pango_layout_set_spacing, (PangoLayout * layout, int spacing), (layout, spacing), )      \
  X(void, pango_layout_set_text, (PangoLayout * layout, const char* text, int length),             \
    (layout, text, length), )                                                                      \
  X(void, pango_layout_set_width, (PangoLayout * layout, int width), (layout, width), )            \
  X(void, pango_layout_set_wrap, (PangoLayout * layout, PangoWrapMode wrap), (layout, wrap), )

namespace {

// This enum and kFunctionNames expand the same list in the same order, so the n-th enumerator and
// the n-th name describe one function, and kFunctionCount, after the last, is how many there are.
// openLibraries resolves names[i] into slots[i], so an enumerator is also the index of its
// function's pointer in the table. Adding a function takes one more X line in
// OMVI_PANGO_FUNCTIONS, and reordering the list is harmless because both arrays follow it.
enum FunctionIndex { OMVI_PANGO_FUNCTIONS(OMVI_MEDIALIBS_INDEX) kFunctionCount };
// Each name is looked up with dlsym exactly as written, so it must be a symbol the libraries
// export. A misspelt or missing one makes the whole of pango unavailable, not just that function,
// because openLibraries stops at the first name it cannot find. The array must also hold
// kFunctionCount entries, or openLibraries returns false even when every lookup succeeded.
constexpr const char* kFunctionNames[] = {OMVI_PANGO_FUNCTIONS(OMVI_MEDIALIBS_NAME)};

// Returns the table of resolved pointers, or null when pango could not be loaded, and the
// trampolines below call it to learn which applies. The answer is fixed for the process: the load
// is tried once, a failure is not retried when text is drawn again, and its error is logged just
// once.
void* const* loadedFunctions() {
  // A function-local static is initialised once even when several threads draw text at the same
  // time. The others wait for the first to finish the lambda, so the libraries are opened and the
  // table filled before any caller reads it, and later reads need no lock.
  static void* const* const loaded = []() -> void* const* {
    // The slots are static so the pointer returned outlives the lambda; this file reads them only
    // through loaded, which is non-null only after every slot was filled.
    static void* slots[kFunctionCount];
    // The headers name no sonames; those of pango 1.x and GLib 2.x.
    const std::string sonames[] = {"libgobject-2.0.so.0", "libpango-1.0.so.0",
                                   "libpangoft2-1.0.so.0", "libpangocairo-1.0.so.0"};
    // All four sonames must open; if any fails, openLibraries logs why and returns false, loaded
    // stays null and the libraries already opened stay mapped. Each name is looked up in the
    // libraries in this order and taken from the first that has it. For example, without
    // libpangoft2-1.0.so.0 the log says pango is not available, and every trampoline answers with
    // its fallback.
    return medialibs::openLibraries("pango", sonames, kFunctionNames, slots) ? slots : nullptr;
  }();
  // Null here is what makes each trampoline return the fallback from the last column of the list
  // instead of calling into the library.
  return loaded;
}

}  // namespace

// Defines one function per list entry with the declared parameters, standing in for the symbol the
// pango and GObject headers declare. Each asks loadedFunctions for the table, then calls through
// its slot with the arguments column or yields the fallback. With pango missing, the metrics
// getters give 0, pango_font_description_get_weight gives PANGO_WEIGHT_NORMAL,
// pango_layout_iter_next_line gives FALSE so a loop over lines ends at once, and the constructors
// give null. Void functions just return.
OMVI_PANGO_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)
