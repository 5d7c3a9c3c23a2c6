#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Color.h"

namespace omvi::core {

// What the web view shows of a document, which it draws but never runs: the body's background
// colour (its "bgcolor", or "background"/"background-color" in its "style") and its visible text
// (tags, the head, scripts and styles left out; blanks collapsed; the basic entities decoded).
// Any input is safe. Any thread.
struct DocumentLook {
  std::optional<ui::Color> background;
  std::string text;

  static DocumentLook of(std::string_view html);
};

}  // namespace omvi::core
