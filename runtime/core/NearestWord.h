#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which known word a page or a script most likely meant, for diagnostics that name it. Page texts
// may be of any length: a text far longer than every known word has no nearest, and no distance is
// worked out further than it needs, so a hint costs no more than the known words' lengths allow.
namespace omvi::core {

// The edit distance between `a` and `b`, letters differing only in case counting as equal; once
// it is sure to be over `limit`, `limit` + 1 without working it out.
std::size_t wordDistance(std::string_view a, std::string_view b, std::size_t limit = SIZE_MAX);
// The word of `known` nearest to `word` by that distance (the first of equals); empty when `known`
// is, or when `word` is far longer than every word of `known` (more than twice the longest and
// two letters).
std::string nearestWord(std::string_view word, const std::vector<std::string>& known);
// `lead` and the nearest word as a JSON text (`; the nearest is "Zip"`), or nothing when `word`
// has no nearest: how a diagnostic names it.
std::string nearestHint(std::string_view word, const std::vector<std::string>& known,
                        std::string_view lead = "; the nearest is ");
// The word of `known` that `word`, which is none of them, misspells: the nearest, when it differs
// by letter case alone or by at most two edits that are at most a third of its letters (so a
// short word is not taken for another short one). Nothing when `word` is one of `known` (letter
// case counting) or no word is that near: a word for another system stays unremarked.
std::optional<std::string> misspeltWord(std::string_view word,
                                        const std::vector<std::string>& known);

}  // namespace omvi::core
