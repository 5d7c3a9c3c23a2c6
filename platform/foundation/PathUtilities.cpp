#include "platform/foundation/PathUtilities.h"

#include <string>
#include <system_error>

#include "platform/base/ProcessState.h"

namespace ns {
namespace {

std::filesystem::path ensured(std::filesystem::path path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return path;
}

// Absolute and lexically normal, without a trailing "/".
std::filesystem::path normal(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::absolute(path, ec);
  if (ec) out = path;
  out = out.lexically_normal();
  std::string text = out.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

bool isWholePath(std::string_view text) { return text.find('\0') == std::string_view::npos; }

std::filesystem::path resolvedPath(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::weakly_canonical(normal(path), ec);
  if (ec) return normal(path);
  return normal(out);
}

bool isPathWithin(const std::filesystem::path& path, const std::filesystem::path& folder,
                  EqualPath equal, PathLinks links) {
  if (path.empty() || folder.empty()) return false;
  if (!isWholePath(path.native()) || !isWholePath(folder.native())) return false;
  const bool resolve = links == PathLinks::kResolved;
  const std::filesystem::path inner = resolve ? resolvedPath(path) : normal(path);
  const std::filesystem::path outer = resolve ? resolvedPath(folder) : normal(folder);
  auto p = inner.begin();
  for (auto f = outer.begin(); f != outer.end(); ++f, ++p) {
    if (p == inner.end() || *p != *f) return false;
  }
  return equal == EqualPath::kInside || p != inner.end();
}

std::filesystem::path homeDirectory() { return ensured(base::ProcessState::homeDirectory()); }

std::filesystem::path documentsDirectory() { return ensured(homeDirectory() / "Documents"); }

std::filesystem::path libraryDirectory() { return ensured(homeDirectory() / "Library"); }

std::filesystem::path cachesDirectory() { return ensured(libraryDirectory() / "Caches"); }

std::filesystem::path preferencesDirectory() { return ensured(libraryDirectory() / "Preferences"); }

std::filesystem::path temporaryDirectory() { return ensured(homeDirectory() / "tmp"); }

}  // namespace ns
