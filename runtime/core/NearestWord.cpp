#include "runtime/core/NearestWord.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace omvi::core {

std::size_t wordDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // So that "Camera" finds "camera" before "cameras".
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string nearestWord(std::string_view word, const std::vector<std::string>& known) {
  std::string best;
  std::size_t bestDistance = SIZE_MAX;
  for (const auto& candidate : known) {
    const std::size_t d = wordDistance(word, candidate);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate;
    }
  }
  return best;
}

std::optional<std::string> misspeltWord(std::string_view word,
                                        const std::vector<std::string>& known) {
  if (std::find(known.begin(), known.end(), word) != known.end()) return std::nullopt;
  std::string nearest = nearestWord(word, known);
  if (nearest.empty()) return std::nullopt;
  const std::size_t d = wordDistance(word, nearest);
  if (d > 2 || 3 * d > nearest.size()) return std::nullopt;
  return nearest;
}

}  // namespace omvi::core
