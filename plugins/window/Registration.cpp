/*
 * Hands the window plug-in's single class, PGUI, to its own registerClass.
 */
#include "plugins/window/Registration.h"

#include "plugins/window/PGUI.h"

namespace plugins::window {

void registerClasses() { PGUI::registerClass(); }

}  // namespace plugins::window
