#pragma once

#include <filesystem>

// The app's sandbox folders, laid out as on the device: Documents, Library (with Caches and
// Preferences) and tmp inside the home folder. Each folder is created when asked for.
// Thread-safe.
namespace ns {

std::filesystem::path homeDirectory();
std::filesystem::path documentsDirectory();
std::filesystem::path libraryDirectory();
std::filesystem::path cachesDirectory();
// Where user defaults live.
std::filesystem::path preferencesDirectory();
std::filesystem::path temporaryDirectory();

}  // namespace ns
