#include "runtime/core/NearestWord.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/foundation/Json.h"

namespace omvi::core {
namespace {

bool sameLetter(char x, char y) {
  return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
}

// No name is meant by a text that is mostly letters no name has.
bool farLongerThanAll(std::string_view word, const std::vector<std::string>& known) {
  std::size_t longest = 0;
  for (const auto& candidate : known) longest = std::max(longest, candidate.size());
  return word.size() > 2 * longest + 2;
}

struct Found {
  std::size_t index = 0;
  std::size_t distance = 0;
};

// The first word of `known` nearest to `word` among those within `limit` of it.
std::optional<Found> nearestWithin(std::string_view word, const std::vector<std::string>& known,
                                   std::size_t limit) {
  std::optional<Found> best;
  for (std::size_t i = 0; i < known.size(); ++i) {
    // Only a nearer word than the best so far counts, so no distance is worked out past that.
    const std::size_t bound = best ? best->distance - 1 : limit;
    const std::size_t d = wordDistance(word, known[i], bound);
    if (d > bound) continue;
    best = Found{i, d};
    if (d == 0) break;
  }
  return best;
}

}  // namespace

std::size_t wordDistance(std::string_view a, std::string_view b, std::size_t limit) {
  // The row is as long as the shorter word.
  if (a.size() < b.size()) std::swap(a, b);
  // No distance is more than the longer word's length.
  limit = std::min(limit, a.size());
  const std::size_t over = limit + 1;
  if (a.size() - b.size() > limit) return over;
  if (b.empty()) return a.size();
  std::vector<std::size_t> row(b.size() + 1, over);
  for (std::size_t j = 0; j <= std::min(b.size(), limit); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Only cells within `limit` of the diagonal can end within it.
    const std::size_t from = i > limit ? i - limit : 1;
    const std::size_t to = std::min(b.size(), i + limit);
    std::size_t diagonal = row[from - 1];
    row[from - 1] = from == 1 ? std::min(i, over) : over;
    std::size_t least = row[from - 1];
    for (std::size_t j = from; j <= to; ++j) {
      const std::size_t above = row[j];
      // So that "Camera" finds "camera" before "cameras".
      const std::size_t d = std::min(
          {above + 1, row[j - 1] + 1, diagonal + (sameLetter(a[i - 1], b[j - 1]) ? 0 : 1)});
      row[j] = std::min(d, over);
      least = std::min(least, row[j]);
      diagonal = above;
    }
    // Every way on is already over.
    if (least > limit) return over;
  }
  return std::min(row[b.size()], over);
}

std::string nearestWord(std::string_view word, const std::vector<std::string>& known) {
  if (farLongerThanAll(word, known)) return {};
  const auto found = nearestWithin(word, known, SIZE_MAX);
  return found ? known[found->index] : std::string();
}

std::string nearestHint(std::string_view word, const std::vector<std::string>& known,
                        std::string_view lead) {
  const std::string nearest = nearestWord(word, known);
  if (nearest.empty()) return {};
  return std::string(lead) + Json(nearest).dump();
}

std::optional<std::string> misspeltWord(std::string_view word,
                                        const std::vector<std::string>& known) {
  if (std::find(known.begin(), known.end(), word) != known.end()) return std::nullopt;
  // Two edits at most: nothing further is worked out.
  const auto found = nearestWithin(word, known, 2);
  if (!found) return std::nullopt;
  const std::string& nearest = known[found->index];
  if (3 * found->distance > nearest.size()) return std::nullopt;
  return nearest;
}

}  // namespace omvi::core
