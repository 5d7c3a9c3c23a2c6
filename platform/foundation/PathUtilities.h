#pragma once

#include <filesystem>
#include <optional>
#include <span>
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

// How the last component of a path is taken when it is a symbolic link: followed, as opening,
// reading and listing do, or named itself, as removing, renaming and copying do. A path that ends
// with "/" always follows it.
enum class LastLink { kFollow, kKeep };

// The path as the kernel walks it: from the root, one component at a time, a symbolic link
// replaced by its target before the next component is taken, ".." taken from the place reached
// (never lexically, before the links on the way are resolved). Components that do not exist are
// taken as written. Absolute, no "." or "..", no link on the way, no trailing "/" (the root "/"
// stays). A relative path is taken against the working folder.
std::filesystem::path resolvedPath(const std::filesystem::path& path,
                                   LastLink last = LastLink::kFollow);
// The same walk kept to `folders`: it gives nothing as soon as it stands at a place that is
// neither inside one of them nor on the way to one (one of their parents), before anything there
// is looked at, so the answer never depends on what exists outside them; nothing also when it
// ends outside every folder, for a text that is not whole (isWholePath) and for a loop of links.
// The one rule for paths from outside: the check is this answer, and the file call is given it.
std::optional<std::filesystem::path> resolvedWithin(const std::filesystem::path& path,
                                                    std::span<const std::filesystem::path> folders,
                                                    LastLink last = LastLink::kFollow);
// Whether `path` is `folder` (by `equal`) or lies below it, compared by whole components:
// "/a/bc" is not inside "/a/b". With kResolved both are resolved as resolvedPath walks them (a
// link inside that leads out is outside, and ".." after a link climbs from the link's target);
// with kAsWritten both are only made absolute and lexically normal. Trailing "/" do not count.
// A path or folder that is not whole (isWholePath) is never within.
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
