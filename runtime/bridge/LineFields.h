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

// A finite number of 0 or more.
bool isSeconds(const Json& value);
// The line's "seconds" into `into`, else `fallback`; fails with the reason for a bad value.
ns::Result<void> readSeconds(const Json& line, double fallback, double& into);
// The line's finite number `key`; fails with the reason when it has none.
ns::Result<void> readNumber(const Json& line, const char* key, double& into);
// The line's text `key`; fails with the reason when it has none.
ns::Result<void> requireText(const Json& line, const char* key, const std::string& event);

}  // namespace omvi::bridge
