#pragma once

#include <optional>

#include "platform/foundation/JsonFwd.h"

// How the media options read page values the way the device's number and text values convert:
// numbers and JSON booleans by value, texts by their leading number ("55.9px" reads 55.9) or, for
// booleans, their first letter ("YES", "true", "1"). Other kinds give nothing. Any thread.
namespace picker::option_values {

std::optional<bool> boolValue(const Json& value);
// Truncated toward zero and clamped to the 32-bit range.
std::optional<int> intValue(const Json& value);
std::optional<double> floatValue(const Json& value);

}  // namespace picker::option_values
