#pragma once

#include <string>

#include "platform/foundation/Json.h"

// Readers of the fields page-script lines share. Internal to the bridge.
namespace omvi::bridge {

// A finite number of 0 or more.
bool isSeconds(const Json& value);
// The line's "seconds" into `into`, else `fallback`; false with the reason for a bad value.
bool readSeconds(const Json& line, double fallback, double& into, std::string& error);
// The line's finite number `key`; false with the reason when it has none.
bool readNumber(const Json& line, const char* key, double& into, std::string& error);
// The line's text `key`; false with the reason when it has none.
bool requireText(const Json& line, const char* key, const std::string& event, std::string& error);

}  // namespace omvi::bridge
