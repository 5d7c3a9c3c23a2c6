#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"

// The keys a device profile may have (docs/reference.md, "The device profile"), so that a
// misspelt one is an error rather than a setting quietly left at its default.
namespace HostProfileKeys {

// The keys at the top of a profile.
const std::vector<std::string>& topKeys();
// The services of "permissions", and those of "permissionAnswers" (the ones that ask the user).
const std::vector<std::string>& services();
const std::vector<std::string>& answeringServices();

// What is wrong with the first unknown key of `profile` (at the top, or in "permissions" and
// "permissionAnswers"), naming the nearest known key; nothing when every key is known.
std::optional<std::string> unknownKey(const Json& profile);

// What is wrong with the first value of the screen and system keys (ui::DeviceProfile's: "screen"
// to "deviceType"), naming the key, the value and what it may be; nothing when all are right.
std::optional<std::string> badScreenValue(const Json& profile);

}  // namespace HostProfileKeys
