#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "runtime/core/NearestWord.h"

// For error texts that say what a value may be, or which word was meant.
namespace omvi::bridge {

// The runtime's, for the page calls' diagnostics, serve the script's too.
using omvi::core::nearestHint;
using omvi::core::nearestWord;
using omvi::core::wordDistance;
// `"a", "b" or "c"`.
std::string eitherOf(const std::vector<std::string>& values);
// `WHERE: VALUE is not "a", "b" or "c"`.
std::string notOneOf(const std::string& where, const Json& value,
                     const std::vector<std::string>& values);

}  // namespace omvi::bridge
