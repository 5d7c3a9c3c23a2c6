#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which known word a page or a script most likely meant, for diagnostics that name it.
namespace omvi::core {

// The edit distance between `a` and `b`, letters differing only in case counting as equal.
std::size_t wordDistance(std::string_view a, std::string_view b);
// The word of `known` nearest to `word` by that distance (the first of equals); empty when
// `known` is.
std::string nearestWord(std::string_view word, const std::vector<std::string>& known);
// The word of `known` that `word`, which is none of them, misspells: the nearest, when it differs
// by letter case alone or by at most two edits that are at most a third of its letters (so a
// short word is not taken for another short one). Nothing when `word` is one of `known` (letter
// case counting) or no word is that near: a word for another system stays unremarked.
std::optional<std::string> misspeltWord(std::string_view word,
                                        const std::vector<std::string>& known);

}  // namespace omvi::core
