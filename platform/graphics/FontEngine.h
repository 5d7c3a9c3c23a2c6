#pragma once

#include <string>

#include "platform/base/Mutex.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

class Font;

// The process's one pango font map and context, set up for stable measurements: 72 dpi (one
// point a unit), no hinting, no metric rounding. Pango's and fontconfig's objects are not
// thread-safe, so every use holds `mutex()`. Registered font files are dropped on a reset.
class FontEngine {
 public:
  static base::Mutex& mutex();
  static PangoContext* context() REQUIRES(mutex());
  // A new description the caller frees with pango_font_description_free.
  static PangoFontDescription* describe(const Font& font);
  // Tells pango that fontconfig's set of fonts changed.
  static void fontsChanged() EXCLUDES(mutex());
  static void fontsChangedLocked() REQUIRES(mutex());
};

}  // namespace ui
