#include "platform/foundation/PathUtilities.h"

#include <system_error>

#include "platform/base/ProcessState.h"

namespace ns {
namespace {

std::filesystem::path ensured(std::filesystem::path path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return path;
}

}  // namespace

std::filesystem::path homeDirectory() { return ensured(base::ProcessState::homeDirectory()); }

std::filesystem::path documentsDirectory() { return ensured(homeDirectory() / "Documents"); }

std::filesystem::path libraryDirectory() { return ensured(homeDirectory() / "Library"); }

std::filesystem::path cachesDirectory() { return ensured(libraryDirectory() / "Caches"); }

std::filesystem::path preferencesDirectory() { return ensured(libraryDirectory() / "Preferences"); }

std::filesystem::path temporaryDirectory() { return ensured(homeDirectory() / "tmp"); }

}  // namespace ns
