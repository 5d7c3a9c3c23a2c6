/*
 * Asks fontconfig's default configuration which font file it picks for a family, and stores that
 * path in the shared instance as its icon font path.
 */
#include "runtime/kit/QNIconFont.h"

#include <fontconfig/fontconfig.h>

namespace {

// The file fontconfig chooses for the family.
std::string fileOfFamily(const char* family) {
  std::string path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (!pattern) return path;
  // The configured and default substitutions complete the pattern in the way FcFontMatch expects.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      // The string is copied before the match is destroyed, since it belongs to the match pattern.
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

}  // namespace

std::shared_ptr<QNIconFont> QNIconFont::sharedInstance() {
  // The lookup runs once, on first use; if nothing matched, the path stays empty for the life of
  // the process.
  static const std::shared_ptr<QNIconFont> instance = [] {
    auto font = std::make_shared<QNIconFont>();
    font->iconFontPath_ = fileOfFamily("DejaVu Sans");
    return font;
  }();
  return instance;
}
