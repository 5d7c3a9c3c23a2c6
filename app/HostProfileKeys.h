#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"

// The keys a device profile may have (HostSession.h and the readers it names), so that a
// misspelt one is an error rather than a setting quietly left at its default.
namespace HostProfileKeys {

// What is wrong with the first unknown key of `profile` (at the top, or in "permissions" and
// "permissionAnswers"), naming the nearest known key; nothing when every key is known.
std::optional<std::string> unknownKey(const Json& profile);

// The known key nearest to `key` by edit distance (the first of equals).
std::string nearest(const std::string& key, std::initializer_list<const char*> known);

}  // namespace HostProfileKeys
