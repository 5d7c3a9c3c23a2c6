#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

// Runtime tools plug-ins call by class.
class H5CoreTool {
 public:
  // Makes the font file usable by name and answers its family name; nothing for a file that
  // holds no font. Any thread.
  static std::optional<std::string> dynamicLoadFont(const std::string& path);
  // {"name": the family name, "path"} of a font file, loading it; empty when it holds no font.
  static Json dynamicLoadFontMeta(const std::string& path);
};
