#include "platform/graphics/FontEngine.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "platform/base/LeakChecking.h"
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
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() {
    if (context) g_object_unref(context);
    if (map) g_object_unref(map);
  }
};

// Made on first use.
Engine* currentEngine GUARDED_BY(FontEngine::mutex()) = nullptr;

Engine& engine() REQUIRES(FontEngine::mutex()) {
  if (!currentEngine) currentEngine = new Engine;
  return *currentEngine;
}

#ifdef OMVI_LEAK_CHECKED
// Pango matches and sorts fonts on short-lived threads of its own ("[pango] FcFontSetSort", ...)
// that still use the font map and fontconfig.
bool pangoFontThreadsRunning() {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("[pango] Fc", 0) == 0) return true;
  }
  return false;
}

// Under the leak checker, the font caches are freed as the process ends: fontconfig keeps its
// patterns' elements behind offsets, not pointers, so every cached pattern would show as a leak,
// and matching those against the suppressions starts the symbolizer at every exit. Freed only when
// nothing can still be using them: no caller holds the lock, pango's own threads have ended, and
// pango let go of its font map (no layout outlives the engine); otherwise the suppressions cover
// what is left.
void freeFontCachesLocked() REQUIRES(FontEngine::mutex()) {
  for (int waits = 0; pangoFontThreadsRunning(); ++waits) {
    if (waits == 2000) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (currentEngine) {
    // Static: pango clears it whenever the map goes, even after this returns.
    static gpointer map = nullptr;
    map = currentEngine->map;
    if (map) g_object_add_weak_pointer(static_cast<GObject*>(map), &map);
    delete currentEngine;
    currentEngine = nullptr;
    if (map) return;
  }
  FcFini();
}

void freeFontCachesAtExit() {
  if (!FontEngine::mutex().try_lock()) return;
  freeFontCachesLocked();
  FontEngine::mutex().unlock();
}

// Registered before main, so that it runs after the destructors of the statics made later (views
// and their text layouts among them) and before the leak check.
__attribute__((constructor)) void registerFontCacheRelease() { std::atexit(freeFontCachesAtExit); }
#endif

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

// Fontconfig and pango keep caches they never free (and drop some when their font set changes;
// a sanitizer build frees them at exit when it safely can, see freeFontCachesAtExit); the HEVC
// encoder does the same, and SRT (which FFmpeg brings when it is opened) keeps an allocation of its
// start. Leak checking should see only our own leaks. Weak, so that a program with its own list
// keeps it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:pango_layout_get_iter\n"
         "leak:libx265.so\n"
         "leak:libsrt-gnutls.so\n";
}

base::Mutex& FontEngine::mutex() {
  // Never destroyed: a thread may still draw while the process ends.
  static auto* m = new base::Mutex;
  return *m;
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
  base::MutexLock lock(mutex());
  fontsChangedLocked();
}

void FontEngine::fontsChangedLocked() {
  // A font map made later reads the fonts as they are then.
  if (!currentEngine) return;
  pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(engine().map));
  pango_context_changed(engine().context);
}

}  // namespace ui
