#pragma once

// Registers the classes of every plug-in library hostapp is built with, after the shell's.
// A plug-in library joins by its name in OMVI_HOST_PLUGINS (app/CMakeLists.txt) and one block
// in HostPlugins.cpp.
void registerHostPlugins();
