#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace base {

// Process-wide state below every framework stand-in: the app's home folder (its sandbox) and the
// reset hooks of every singleton, so a test or a fresh hostapp run starts from nothing.
// Thread-safe.
class ProcessState {
 public:
  // The app's home folder: Documents, Library, tmp and the runtime's roots live below it.
  static std::filesystem::path homeDirectory();
  static void setHomeDirectory(const std::filesystem::path& path);

  // A singleton registers how to drop its state; hooks run newest first, so a higher layer is
  // reset before the layers it stands on.
  static void addResetHook(std::string name, std::function<void()> hook);
  static void resetAll();
};

}  // namespace base
