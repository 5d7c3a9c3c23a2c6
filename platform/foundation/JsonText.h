#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/JsonFwd.h"

namespace ns::json {

// Appends `text` as a JSON string, quotes included, byte for byte as Json::dump writes it (no
// ASCII escaping, invalid UTF-8 replaced by U+FFFD); valid text goes out in runs, not byte by
// byte, so a body of many megabytes costs about a copy.
void appendString(std::string& out, std::string_view text);

// Appends `value` as Json::dump(-1, ' ', false, Json::error_handler_t::replace) writes it, its
// strings through appendString.
void appendDump(std::string& out, const Json& value);

// The same text as a string of its own: what the page and its answers are written with.
std::string dump(const Json& value);

// The value of the JSON text `text`, equal to Json::parse's: a text of objects, arrays, literals
// and strings without escapes is read in runs, straight into its values, the rest by Json::parse,
// which also throws its parse_error, worded as always, for any text that is not JSON.
Json parse(std::string_view text);

}  // namespace ns::json
