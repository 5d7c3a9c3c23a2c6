/*
 * Resolves paths component by component, following symbolic links with lstat and readlink, to
 * learn where a path leads and whether it stays inside given folders. walk keeps a deque of
 * pending components and puts a link's target in front of the rest. When given places, walk fails
 * as soon as a step leaves them. resolvedPath falls back to a lexical normal form when the walk
 * fails, while resolvedWithin then returns nothing. The directory helpers return folders under the
 * process's home directory and create them if they are missing.
 */
#include "platform/foundation/PathUtilities.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/ProcessState.h"

namespace ns {
namespace {

std::filesystem::path ensured(std::filesystem::path path) {
  std::error_code ec;
  // Creation errors are ignored, and the path is returned whether or not it now exists.
  std::filesystem::create_directories(path, ec);
  return path;
}

// Absolute and lexically normal, without a trailing "/".
std::filesystem::path normal(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::absolute(path, ec);
  // If absolute() fails, the path is used as given.
  if (ec) out = path;
  out = out.lexically_normal();
  std::string text = out.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

// A path with an embedded NUL would be cut short at the system call, so it is not whole.
bool isWholePath(std::string_view text) { return text.find('\0') == std::string_view::npos; }

namespace {

// Links followed in one walk before it counts as a loop, as the kernel counts.
constexpr int kMostLinks = 40;

// Whether `inner` is `outer` or lies below it, by whole components; both absolute and normal
// (no "." or "..", no repeated or trailing "/"), so the text's prefix says it.
bool componentsWithin(std::string_view inner, std::string_view outer) {
  if (!inner.starts_with(outer)) return false;
  // "/ab" starts with "/a" but the next character is not '/', so it is outside; "/a/b" lies within
  // "/a", and every path lies within "/".
  return inner.size() == outer.size() || outer == "/" || inner[outer.size()] == '/';
}

// Splits on '/' and drops empty parts, so "a//b/" gives "a" and "b". It inserts them at the front
// in order, so a link's target is walked before whatever followed the link.
void pushComponents(std::string_view text, std::deque<std::string>& pending) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) slash = text.size();
    if (slash > start) parts.emplace_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

// A folder a walk may pass: as written (its parents are on the way to it) and resolved.
struct Place {
  std::string written;
  std::string real;
};

std::optional<std::filesystem::path> walk(const std::filesystem::path& path,
                                          const std::vector<Place>* places, LastLink last) {
  const std::string& text = path.native();
  // As the kernel refuses a longer one; it also keeps each walk short.
  if (text.empty() || text.size() >= PATH_MAX || !isWholePath(text)) return std::nullopt;
  std::deque<std::string> pending;
  pushComponents(text, pending);
  // For a relative path, the current directory's components go in front, so every walk starts from
  // "/".
  if (!path.is_absolute()) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    pushComponents(here.native(), pending);
  }
  // A trailing '/' forces the last link to be followed whatever `last` says.
  const bool followLast = last == LastLink::kFollow || text.back() == '/';
  // A step is allowed if it lies within a place's resolved folder, is an ancestor of that folder,
  // or is an ancestor of the place as written. This lets the walk descend from "/" and pass the
  // place's unresolved parents.
  auto allowed = [places](std::string_view at) {
    if (!places) return true;
    for (const Place& place : *places) {
      if (componentsWithin(at, place.real) || componentsWithin(place.real, at) ||
          componentsWithin(place.written, at)) {
        return true;
      }
    }
    return false;
  };
  std::string current = "/";
  // How many components of `current` exist; the rest were taken as written.
  std::size_t depth = 0;
  std::size_t existing = 0;
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      // ".." at the root stays at the root.
      if (depth == 0) continue;
      const std::size_t slash = current.rfind('/');
      current.resize(slash == 0 ? 1 : slash);
      --depth;
      // After going up, `existing` cannot exceed `depth`.
      existing = std::min(existing, depth);
      if (!allowed(current)) return std::nullopt;
      continue;
    }
    // Extended in place: a copy per component would make a long path quadratic.
    const std::size_t before = current.size();
    if (current != "/") current += '/';
    current += part;
    // Decided before the place is looked at: nothing outside answers anything.
    if (!allowed(current)) return std::nullopt;
    // A component is looked up only while every earlier one exists; once one is missing, the rest
    // are appended as written.
    if (existing == depth) {
      struct stat st {};
      if (::lstat(current.c_str(), &st) == 0) {
        // A link is followed unless it is the last component and followLast is false.
        if (S_ISLNK(st.st_mode) && (followLast || !pending.empty())) {
          // A link pointing to itself is followed again and again until the 41st follow makes the
          // walk fail.
          if (++links > kMostLinks) return std::nullopt;
          std::string target(PATH_MAX, '\0');
          const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
          // A read that fills the whole buffer may have been cut short, so it fails too, as does
          // an empty or failed read.
          if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
          target.resize(static_cast<std::size_t>(n));
          pushComponents(target, pending);
          // The link's own component comes back off current; a relative target is then walked from
          // the link's folder, and an absolute one from "/".
          current.resize(before);
          if (target.front() == '/') {
            current = "/";
            depth = 0;
            existing = 0;
          }
          continue;
        }
        ++existing;
      }
    }
    ++depth;
  }
  // The end must lie within a place's resolved folder; passing an allowed ancestor is not enough.
  if (places) {
    bool inside = false;
    for (const Place& place : *places) inside = inside || componentsWithin(current, place.real);
    if (!inside) return std::nullopt;
  }
  return std::filesystem::path(std::move(current));
}

}  // namespace

std::filesystem::path resolvedPath(const std::filesystem::path& path, LastLink last) {
  // If the walk fails, the lexical form is returned instead, with any links unresolved.
  if (auto walked = walk(path, nullptr, last)) return *walked;
  return normal(path);
}

std::optional<std::filesystem::path> resolvedWithin(const std::filesystem::path& path,
                                                    std::span<const std::filesystem::path> folders,
                                                    LastLink last) {
  std::vector<Place> places;
  places.reserve(folders.size());
  for (const auto& folder : folders) {
    if (folder.empty() || !isWholePath(folder.native())) continue;
    // The written form is the lexical normal form, and the real form is resolved with
    // resolvedPath's default for the last link.
    places.push_back({normal(folder).string(), resolvedPath(folder).string()});
  }
  // With no usable folder, nothing is within.
  if (places.empty()) return std::nullopt;
  return walk(path, &places, last);
}

bool isPathWithin(const std::filesystem::path& path, const std::filesystem::path& folder,
                  EqualPath equal, PathLinks links) {
  if (path.empty() || folder.empty()) return false;
  if (!isWholePath(path.native()) || !isWholePath(folder.native())) return false;
  const bool resolve = links == PathLinks::kResolved;
  // kResolved compares where both paths lead; otherwise only their lexical forms are compared.
  const std::filesystem::path inner = resolve ? resolvedPath(path) : normal(path);
  const std::filesystem::path outer = resolve ? resolvedPath(folder) : normal(folder);
  auto p = inner.begin();
  for (auto f = outer.begin(); f != outer.end(); ++f, ++p) {
    // Compares whole components, so "/a/bc" is not within "/a/b", because "bc" differs from "b".
    if (p == inner.end() || *p != *f) return false;
  }
  // With kInside the folder itself counts; otherwise at least one further component is needed, so
  // "/a" is not within "/a".
  return equal == EqualPath::kInside || p != inner.end();
}

std::filesystem::path homeDirectory() { return ensured(base::ProcessState::homeDirectory()); }

std::filesystem::path documentsDirectory() { return ensured(homeDirectory() / "Documents"); }

std::filesystem::path libraryDirectory() { return ensured(homeDirectory() / "Library"); }

std::filesystem::path cachesDirectory() { return ensured(libraryDirectory() / "Caches"); }

std::filesystem::path preferencesDirectory() { return ensured(libraryDirectory() / "Preferences"); }

std::filesystem::path temporaryDirectory() { return ensured(homeDirectory() / "tmp"); }

}  // namespace ns
