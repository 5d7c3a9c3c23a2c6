#pragma once

// What the file plug-in's sources share: its error table's codes and small helpers on path texts
// (for answers and names only: files are reached through places).

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "runtime/core/PTPathUtil.h"
#include "runtime/core/QNLocalizable.h"

class PGMethod;

namespace plugins::file {

// The error table.
inline constexpr long kNotFound = 1;
inline constexpr long kNotAuthorized = 2;
inline constexpr long kCancel = 3;
inline constexpr long kNotReadable = 4;
inline constexpr long kEncoding = 5;
inline constexpr long kNoModification = 6;
inline constexpr long kSyntax = 8;
inline constexpr long kInvalidModification = 9;
inline constexpr long kExecution = 10;
inline constexpr long kTypeMismatch = 11;
inline constexpr long kPathExists = 12;
inline constexpr long kNotEmpty = 13;
inline constexpr long kImageFailure = -1;

inline bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

inline std::string lastPathComponent(const std::string& path) {
  const std::string standard = PTPathUtil::standardizingPath(path);
  if (standard == "/") return standard;
  const auto slash = standard.rfind('/');
  return slash == std::string::npos ? standard : standard.substr(slash + 1);
}

inline std::string appending(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

inline std::string dev(const char* key) { return QNLocalizable::devLocalizedStringForKey(key); }

// Opens a place found by following links: the place itself, or, when a link was swapped in
// there since the walk, where it leads under the rules of `access` (refused outside), which are
// asked for only then.
inline ns::Result<ns::FileDescriptor> openFollowingPlace(
    const ns::RootedPlace& place, int flags, PTPathUtil::Access access,
    const std::shared_ptr<omvi::core::CoreApp>& app) {
  auto opened = ns::openPlace(place, flags);
  if (opened || ns::posixCode(opened.error()) != ELOOP || place.name.empty()) return opened;
  return ns::openFollowing(PTPathUtil::placeRules(access, app), place, flags);
}

// What lies at such a place, the same way.
inline ns::Result<struct stat> statFollowingPlace(const ns::RootedPlace& place,
                                                  PTPathUtil::Access access,
                                                  const std::shared_ptr<omvi::core::CoreApp>& app) {
  auto st = ns::statPlace(place);
  if (!st || !S_ISLNK(st->st_mode)) return st;
  auto again = ns::findPlace(PTPathUtil::placeRules(access, app), place.displayPath());
  if (!again) return again.error();
  auto now = ns::statPlace(*again);
  if (now && S_ISLNK(now->st_mode)) return ns::posixError(ELOOP);
  return now;
}

// An operation's parameters: argument 1. Arguments are read in place: page data can be large.
const Json& paramsOf(const std::shared_ptr<PGMethod>& command);

}  // namespace plugins::file
