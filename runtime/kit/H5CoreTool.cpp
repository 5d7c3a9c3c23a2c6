/*
 * Registers a font file with the platform's font system and reports its family name, alone or as a
 * JSON record.
 */
#include "runtime/kit/H5CoreTool.h"

#include "platform/graphics/Font.h"

std::optional<std::string> H5CoreTool::dynamicLoadFont(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return ui::Font::registerFontFile(path);
}

Json H5CoreTool::dynamicLoadFontMeta(const std::string& path) {
  auto name = dynamicLoadFont(path);
  // Gives an empty object, not null, for a file that holds no font.
  if (!name) return Json::object();
  return Json{{"name", *name}, {"path", path}};
}
