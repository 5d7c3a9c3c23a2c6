#pragma once

// Registers the classes of every plug-in library, after the shell's. A plug-in joins by its
// folder name in OMVI_PLUGINS (the top-level CMakeLists.txt); its Registration.h declares
// plugins::<name>::registerClasses().
void registerHostPlugins();
