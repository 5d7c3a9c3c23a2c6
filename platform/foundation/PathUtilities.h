#pragma once

#include <filesystem>
#include <string_view>

// The app's sandbox folders, laid out as on the device: Documents, Library (with Caches and
// Preferences) and tmp inside the home folder. Each folder is created when asked for. And the one
// test of whether a path lies inside a folder, which every sandbox and archive check uses.
// Thread-safe.
namespace ns {

// Whether `text` can name a file as it stands. Every file call takes a C string, which ends at the
// first NUL: a text that holds one names one place to a check that reads the whole text and
// another to the call. Paths from outside (page texts, URLs once their escapes are decoded) pass
// this before any check or file call; isPathWithin and the file manager refuse such texts too.
bool isWholePath(std::string_view text);

// Whether a path equal to the folder counts as inside it.
enum class EqualPath { kInside, kOutside };
// Whether symbolic links are followed before comparing.
enum class PathLinks { kResolved, kAsWritten };

// The path as its real location: absolute, "." and ".." taken out, symbolic links resolved as far
// as the path exists, no trailing "/" (the root "/" stays).
std::filesystem::path resolvedPath(const std::filesystem::path& path);
// Whether `path` is `folder` (by `equal`) or lies below it. Both are made absolute and lexically
// normal (and resolved with kResolved, so a link inside that leads out is outside and ".." can
// never climb out), then compared by whole components: "/a/bc" is not inside "/a/b". Trailing
// "/" do not count. A path or folder that is not whole (isWholePath) is never within.
bool isPathWithin(const std::filesystem::path& path, const std::filesystem::path& folder,
                  EqualPath equal, PathLinks links = PathLinks::kResolved);

std::filesystem::path homeDirectory();
std::filesystem::path documentsDirectory();
std::filesystem::path libraryDirectory();
std::filesystem::path cachesDirectory();
// Where user defaults live.
std::filesystem::path preferencesDirectory();
std::filesystem::path temporaryDirectory();

}  // namespace ns
