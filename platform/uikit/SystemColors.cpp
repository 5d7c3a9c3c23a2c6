/*
 * Builds one dynamic label colour on first use and returns it: black in light appearance, white in
 * dark.
 */
#include "platform/uikit/SystemColors.h"

namespace ui {

Color labelColor() {
  static const Color color = Color::dynamicColor(Color::blackColor(), Color::whiteColor());
  return color;
}

}  // namespace ui
