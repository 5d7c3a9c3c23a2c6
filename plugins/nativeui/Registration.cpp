/*
 * Registers the PGNativeUI class, then declares, for six of its operations, the option names each
 * one accepts.
 */
#include "plugins/nativeui/Registration.h"

#include "plugins/nativeui/PGNativeUI.h"
#include "runtime/core/OptionKeys.h"

namespace plugins::nativeui {

void registerClasses() {
  PGNativeUI::registerClass();
  // Each entry names an operation and the option keys declared for it. A key outside its list is
  // not among those declared for that operation.
  omvi::core::OptionKeys::declare(
      "PGNativeUI",
      {{.operation = "actionSheet",
        .at = {1, 0},
        .keys = {"title", "cancel", "buttons", "popover"}},
       {.operation = "confirm", .at = {1, 2}, .keys = {"title", "buttons", "verticalAlign"}},
       {.operation = "pickDate",
        .at = {1, 1},
        .keys = {"title", "setYear", "setMonth", "setDay", "startYear", "startMonth", "startDay",
                 "endYear", "endMonth", "endDay", "popover"}},
       {.operation = "pickTime",
        .at = {1, 1},
        .keys = {"title", "is24Hour", "__hours", "__minutes", "popover"}},
       {.operation = "toast",
        .at = {1, 1},
        .keys = {"duration", "verticalAlign", "align", "style", "icon", "iconWidth", "iconHeight",
                 "background", "type"}},
       {.operation = "WaitingView",
        .at = {1, 1},
        .keys = {"modal", "padlock", "background", "color"}}});
}

}  // namespace plugins::nativeui
