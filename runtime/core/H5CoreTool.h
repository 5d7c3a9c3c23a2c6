#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

// Font files pages bring along: registered with the process's fonts so text can name them.
// Any thread.
class H5CoreTool {
 public:
  // Registers the font file and answers its family name; nothing for a file that holds no font.
  static std::optional<std::string> dynamicLoadFont(const std::string& path);
  // {"name": family, "path": the file}, or null for a file that holds no font. Reads the file's
  // family without registering it again.
  static Json dynamicLoadFontMeta(const std::string& path);
  // How many font files were registered in this process.
  static int loadedFontCount();
};
