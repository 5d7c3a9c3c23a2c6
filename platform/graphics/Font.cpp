/*
 * Looks up fonts, lists families, registers font files and measures fonts through fontconfig and
 * Pango, with every call into them made under FontEngine's mutex. Names resolve by scanning
 * fontconfig's whole font list. A registered file joins the application font set. A reset hook,
 * added on the first lookup or registration, clears that set only when a registration succeeded.
 * Metrics are queried from Pango on every call, with nothing cached.
 */
#include "platform/graphics/Font.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include "platform/base/ProcessState.h"
#include "platform/graphics/FontEngine.h"
#include "platform/graphics/ImageError.h"

namespace ui {
namespace {

// Set only after a file is added. The hook's exchange clears it, so a later reset with nothing
// registered skips the clearing.
std::atomic<bool> gRegistered{false};

void registerFontReset() {
  // The static initialiser runs the registration once, even when several threads call this at the
  // same time.
  static const bool once = [] {
    base::ProcessState::addResetHook("ui.Font", [] {
      if (!gRegistered.exchange(false)) return;
      base::MutexLock lock(FontEngine::mutex());
      FcConfigAppFontClear(FcConfigGetCurrent());
      FontEngine::fontsChangedLocked();
    });
    return true;
  }();
  (void)once;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Compares byte by byte after tolower, so the lengths must match.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

double weightFromFontconfig(int fcWeight) {
  static constexpr double steps[] = {
      FontWeight::UltraLight, FontWeight::Thin,   FontWeight::Light,
      FontWeight::Regular,    FontWeight::Medium, FontWeight::Semibold,
      FontWeight::Bold,       FontWeight::Heavy,  FontWeight::Black};
  int ot = FcWeightToOpenType(fcWeight);
  // Rounds the OpenType weight to the nearest hundred and picks that step. 400 gives (450 / 100) -
  // 1 = 3, Regular, and 700 gives 6, Bold. Results past 900 clamp to Black, and negative ones
  // clamp to the first step.
  int index = std::clamp((ot + 50) / 100 - 1, 0, 8);
  return steps[index];
}

struct Metrics {
  double ascent, descent, height;
};

Metrics metricsOf(const Font& font) {
  base::MutexLock lock(FontEngine::mutex());
  PangoFontDescription* desc = FontEngine::describe(font);
  PangoFontMetrics* m = pango_context_get_metrics(FontEngine::context(), desc, nullptr);
  // Pango reports metrics in Pango units, so each value is divided by PANGO_SCALE. The metrics and
  // the description are freed before returning.
  Metrics out{pango_font_metrics_get_ascent(m) / static_cast<double>(PANGO_SCALE),
              pango_font_metrics_get_descent(m) / static_cast<double>(PANGO_SCALE),
              pango_font_metrics_get_height(m) / static_cast<double>(PANGO_SCALE)};
  pango_font_metrics_unref(m);
  pango_font_description_free(desc);
  return out;
}

// Every font fontconfig knows, with the properties used for lookups.
template <typename Visit>
void forEachFont(Visit visit) {
  // `visit` runs with the engine mutex held. The empty pattern matches every font, and the object
  // set limits what each returned pattern carries.
  base::MutexLock lock(FontEngine::mutex());
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) visit(set->fonts[i]);
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
}

}  // namespace

Font Font::systemFontOfSize(double size, double weight) {
  return Font(kSystemFamily, size, weight, false);
}

Font Font::boldSystemFontOfSize(double size) { return systemFontOfSize(size, FontWeight::Bold); }

Font Font::italicSystemFontOfSize(double size) {
  return Font(kSystemFamily, size, FontWeight::Regular, true);
}

std::optional<Font> Font::fontWithName(std::string_view name, double size) {
  registerFontReset();
  std::optional<Font> byPostScript;
  std::optional<Font> byFamily;
  // Every font is visited. The first PostScript-name match and the first family match are kept,
  // and a PostScript match wins.
  forEachFont([&](FcPattern* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) return;
    FcChar8* ps = nullptr;
    if (!byPostScript && FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &ps) == FcResultMatch &&
        equalsIgnoringCase(reinterpret_cast<char*>(ps), name)) {
      // Regular upright is used when the pattern lacks weight or slant.
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(font, FC_SLANT, 0, &slant);
      byPostScript = Font(reinterpret_cast<char*>(family), size, weightFromFontconfig(weight),
                          slant != FC_SLANT_ROMAN);
    }
    FcChar8* each = nullptr;
    // Checks each of the font's family names, not only the first. A family match gives a regular
    // upright font.
    for (int i = 0; !byFamily && FcPatternGetString(font, FC_FAMILY, i, &each) == FcResultMatch;
         ++i) {
      if (equalsIgnoringCase(reinterpret_cast<char*>(each), name)) {
        byFamily = Font(reinterpret_cast<char*>(each), size, FontWeight::Regular, false);
      }
    }
  });
  return byPostScript ? byPostScript : byFamily;
}

std::vector<std::string> Font::familyNames() {
  // The set removes duplicates and sorts. Only each font's first family name is listed.
  std::set<std::string> names;
  forEachFont([&](FcPattern* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch) {
      names.insert(reinterpret_cast<char*>(family));
    }
  });
  return {names.begin(), names.end()};
}

std::optional<std::string> Font::registerFontFile(const std::filesystem::path& path,
                                                  ns::Error* error) {
  registerFontReset();
  base::MutexLock lock(FontEngine::mutex());
  int count = 0;
  const auto* file = reinterpret_cast<const FcChar8*>(path.c_str());
  // Reads face 0 to learn the family before adding the file, so a file with no readable family is
  // refused without being registered.
  FcPattern* pattern = FcFreeTypeQuery(file, 0, nullptr, &count);
  if (!pattern) {
    cg::setImageError(error, cg::ImageErrorCode::Malformed, "no font in " + path.string());
    return std::nullopt;
  }
  FcChar8* family = nullptr;
  std::optional<std::string> name;
  if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch) {
    name = reinterpret_cast<char*>(family);
  }
  FcPatternDestroy(pattern);
  if (!name || !FcConfigAppFontAddFile(FcConfigGetCurrent(), file)) {
    cg::setImageError(error, cg::ImageErrorCode::Malformed, "cannot register " + path.string());
    return std::nullopt;
  }
  // Set only after the add succeeds, which is what makes the reset hook clear the application
  // fonts.
  gRegistered = true;
  FontEngine::fontsChangedLocked();
  return name;
}

Font Font::fontWithSize(double size) const { return Font(family_, size, weight_, italic_); }

std::string Font::fontName() const {
  base::MutexLock lock(FontEngine::mutex());
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family_.c_str()));
  int ot = 400;
  {
    PangoFontDescription* desc = FontEngine::describe(*this);
    // Pango gives the weight on the OpenType scale, which is converted back to fontconfig's scale
    // for the pattern.
    ot = pango_font_description_get_weight(desc);
    pango_font_description_free(desc);
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(ot));
  FcPatternAddInteger(pattern, FC_SLANT, italic_ ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
  // Substitution fills in defaults so that FcFontMatch can choose an installed font. Without a
  // match or its PostScript name, the family name is returned.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string name = family_;
  FcChar8* ps = nullptr;
  if (match && FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &ps) == FcResultMatch) {
    name = reinterpret_cast<char*>(ps);
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return name;
}

double Font::ascender() const { return metricsOf(*this).ascent; }

double Font::descender() const { return -metricsOf(*this).descent; }

double Font::lineHeight() const { return metricsOf(*this).height; }

double Font::leading() const {
  Metrics m = metricsOf(*this);
  // Clamped at zero when ascent plus descent exceeds the line height.
  return std::max(0.0, m.height - m.ascent - m.descent);
}

}  // namespace ui
