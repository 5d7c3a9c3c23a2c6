#pragma once

#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

// Readers of the fields page-script lines share, and a line's failure (which the video editor's
// caller above the bridge returns too).
namespace omvi::bridge {

// A line's failure; the reason is what the output prints for the line.
ns::Error lineError(const std::string& reason);
// The reason a failure prints.
std::string reasonOf(const ns::Error& error);

// The longest time a line may name, in seconds (about 32 years): its nanoseconds, with the time
// already passed added, stay far inside what the clock holds.
inline constexpr double kMaxLineSeconds = 1e9;
// A number of seconds from 0 to kMaxLineSeconds.
bool isSeconds(const Json& value);
// Why the line's `key` is refused when it is not such a number.
std::string notSeconds(const char* key);
// The line's "seconds" into `into`, else `fallback`; fails with the reason for a bad value.
ns::Result<void> readSeconds(const Json& line, double fallback, double& into);
// The line's finite number `key`; fails with the reason when it has none.
ns::Result<void> readNumber(const Json& line, const char* key, double& into);
// The line's text `key`; fails with the reason when it has none.
ns::Result<void> requireText(const Json& line, const char* key, const std::string& event);

}  // namespace omvi::bridge
