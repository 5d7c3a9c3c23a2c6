/*
 * Registers the PGNativeObj class and declares which option keys three of its operations accept.
 * View and view_draw share one list of drawing-item keys, while save has its own four.
 */
#include "plugins/nativeobj/Registration.h"

#include <string>
#include <vector>

#include "plugins/nativeobj/PGNativeObj.h"
#include "runtime/core/OptionKeys.h"

namespace plugins::nativeobj {

void registerClasses() {
  PGNativeObj::registerClass();
  // One key list serves both View (argument 3) and view_draw (argument 2), so a key added here is
  // accepted by both.
  const std::vector<std::string> item = {"tag",  "id",         "position", "color",  "rectStyles",
                                         "text", "textStyles", "src",      "sprite", "inputStyles"};
  omvi::core::OptionKeys::declare(
      "PGNativeObj",
      {{.operation = "View", .at = {3}, .each = true, .name = "drawing item", .keys = item},
       {.operation = "view_draw", .at = {2}, .each = true, .name = "drawing item", .keys = item},
       {.operation = "save", .at = {2}, .keys = {"overwrite", "format", "quality", "clip"}}});
}

}  // namespace plugins::nativeobj
