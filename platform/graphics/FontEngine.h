#pragma once

#include <mutex>
#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

class Font;

// The process's one pango font map and context, set up for stable measurements: 72 dpi (one
// point a unit), no hinting, no metric rounding. Pango's objects are not thread-safe, so every
// use holds `mutex()`. Registered font files are dropped on a reset.
class FontEngine {
 public:
  static std::recursive_mutex& mutex();
  // Callers hold mutex().
  static PangoContext* context();
  // A new description the caller frees with pango_font_description_free.
  static PangoFontDescription* describe(const Font& font);
  // Tells pango that fontconfig's set of fonts changed.
  static void fontsChanged();
};

}  // namespace ui
