#pragma once

// What the file plug-in's sources share: its error table's codes and small helpers on path texts
// (for answers and names only: files are reached through places).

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

// An operation's parameters: argument 1. Arguments are read in place: page data can be large.
const Json& paramsOf(const std::shared_ptr<PGMethod>& command);

}  // namespace plugins::file
