#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/JsonFwd.h"

// For error texts that say what a value may be, or which word was meant.
namespace omvi::bridge {

// The word of `known` nearest to `word` by edit distance, letters differing only in case counting
// as equal (the first of equals); empty when `known` is.
std::string nearestWord(std::string_view word, const std::vector<std::string>& known);
// That edit distance.
std::size_t wordDistance(std::string_view a, std::string_view b);
// `"a", "b" or "c"`.
std::string eitherOf(const std::vector<std::string>& values);
// `WHERE: VALUE is not "a", "b" or "c"`.
std::string notOneOf(const std::string& where, const Json& value,
                     const std::vector<std::string>& values);

}  // namespace omvi::bridge
