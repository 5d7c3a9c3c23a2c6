#pragma once

#include <chrono>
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

  // The end of the process, called before main returns and statics go: isEnding() turns true,
  // every wait on the clock ends (as if timed out) and keeps ending at once, and the end hooks
  // run newest first (a layer stops its threads before the layers it stands on), each given the
  // wall-clock deadline. Long work looks at isEnding() and gives up. Answers whether every hook
  // stopped its threads in time; when one did not, the caller must end the process without
  // destroying statics (std::_Exit), which a thread still running could reach. Runs once.
  using EndHook = std::function<bool(std::chrono::steady_clock::time_point deadline)>;
  static void addEndHook(std::string name, EndHook hook);
  static bool end(std::chrono::milliseconds wallLimit);
  static bool isEnding();

  // The end begins before end() itself, while the last queued work is still let run (hostapp:
  // once the app is told it terminates): isEnding() turns true and the ending hooks run, newest
  // first, so that work waiting for what only the end would give it gives up now rather than hold
  // the exit. Clock waits go on until end(). end() begins it when nothing did. Runs once.
  static void beginEnd();
  static void addEndingHook(std::string name, std::function<void()> hook);
};

}  // namespace base
