#include "platform/base/ProcessState.h"

#include <mutex>
#include <utility>
#include <vector>

namespace base {
namespace {

struct ProcessData {
  std::mutex mutex;
  std::filesystem::path home;
  std::vector<std::pair<std::string, std::function<void()>>> hooks;
};

ProcessData& processData() {
  static ProcessData s;
  return s;
}

}  // namespace

std::filesystem::path ProcessState::homeDirectory() {
  std::lock_guard lock(processData().mutex);
  if (processData().home.empty()) {
    processData().home = std::filesystem::temp_directory_path() / "omvi-home";
  }
  return processData().home;
}

void ProcessState::setHomeDirectory(const std::filesystem::path& path) {
  std::lock_guard lock(processData().mutex);
  processData().home = path;
}

void ProcessState::addResetHook(std::string name, std::function<void()> hook) {
  std::lock_guard lock(processData().mutex);
  for (auto& [existing, fn] : processData().hooks) {
    if (existing == name) {
      fn = std::move(hook);
      return;
    }
  }
  processData().hooks.emplace_back(std::move(name), std::move(hook));
}

void ProcessState::resetAll() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(processData().mutex);
    for (auto& entry : processData().hooks) hooks.push_back(entry.second);
  }
  // Run outside the lock: a hook may touch other singletons that register hooks of their own.
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}

}  // namespace base
