#pragma once

#include <string>

#include "platform/foundation/Json.h"

// The runtime's JSON and URL text helpers (categories of the device's string and dictionary
// classes). Any thread.
namespace omvi::kit::String {

// The JSON value of the text (fragments too); null when it is not JSON.
Json qn_JSONValue(const std::string& text);
// The JSON text of any value. U+2028 and U+2029 are escaped, so that the text can sit inside a
// script as a literal.
std::string qn_JSONFragment(const Json& value);
// The text is an http or https URL (scheme in any case).
bool isWebUrlString(const std::string& text);

}  // namespace omvi::kit::String
