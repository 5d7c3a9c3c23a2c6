// The nearest-name hints: distances worked out only as far as they are needed, and no nearest name
// for a text far longer than every name, whatever its length.
#include "runtime/core/NearestWord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

using omvi::core::misspeltWord;
using omvi::core::nearestHint;
using omvi::core::nearestWord;
using omvi::core::wordDistance;

// The whole table, as the textbook has it.
std::size_t plainDistance(const std::string& a, const std::string& b) {
  // The reference for wordDistance: the full edit-distance table, with letters compared without
  // case, so each cell holds the fewest inserts, deletes and changes between two prefixes.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      // Each cell takes the cheapest of a delete, an insert, or a change that costs nothing when
      // the letters match.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
    }
  }
  return d[a.size()][b.size()];
}

const std::vector<std::string> kEvents = {"background", "foreground",    "network",
                                          "permission", "pickDocuments", "audioInterruption"};

// With a bound, the distance is exact up to the bound and bound plus one beyond it. Kitten to
// sitting is 3, so a bound of 2 gives 3 and a bound of 0 gives 1. Every row is checked in both
// orders, and case is ignored.
TEST(NearestWordTest, ABoundedDistanceIsTheWholeOneOrOneOverTheBound) {
  struct Row {
    const char* a;
    const char* b;
    std::size_t limit;
    std::size_t expected;
  };
  const Row rows[] = {
      {"kitten", "sitting", SIZE_MAX, 3},
      {"kitten", "sitting", 3, 3},
      {"kitten", "sitting", 2, 3},
      {"kitten", "sitting", 0, 1},
      {"Camera", "camera", 0, 0},
      {"", "abc", SIZE_MAX, 3},
      {"abc", "", 2, 3},
      {"", "", 0, 0},
      {"netwrok", "network", 2, 2},
      {"netwrok", "network", 1, 2},
      {"a", "abcdef", 3, 4},
      {"abcdef", "fedcba", SIZE_MAX, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " / " + row.b + " within " + std::to_string(row.limit));
    EXPECT_EQ(wordDistance(row.a, row.b, row.limit), row.expected);
    EXPECT_EQ(wordDistance(row.b, row.a, row.limit), row.expected);
  }
  // Seeded pairs of few letters, so that they share many: every bound agrees with the whole table.
  std::mt19937 random(20240611);
  // Up to 11 letters drawn from five, upper case among them, so pairs often share letters or hold
  // equal letters of different case.
  auto word = [&] {
    std::string text(random() % 12, ' ');
    for (char& c : text) c = "abcAB"[random() % 5];
    return text;
  };
  for (int i = 0; i < 2000; ++i) {
    const std::string a = word();
    const std::string b = word();
    const std::size_t whole = plainDistance(a, b);
    ASSERT_EQ(wordDistance(a, b), whole) << a << " / " << b;
    const std::size_t limit = random() % 8;
    // min(whole, limit + 1) states the bounded rule for any pair.
    ASSERT_EQ(wordDistance(a, b, limit), std::min(whole, limit + 1))
        << a << " / " << b << " within " << limit;
  }
}

// A text's nearest word is its closest name, however far, unless the text is too long to mean any
// name. A hint wraps that name in a prefix; with no name there is an empty hint and no
// misspelling.
TEST(NearestWordTest, AHugeTextHasNoNearestNameAndANearOneStillHas) {
  EXPECT_EQ(nearestWord("netwrok", kEvents), "network");
  EXPECT_EQ(nearestWord("zzz", kEvents), "network") << "the nearest, however far, of a short text";
  EXPECT_EQ(nearestHint("netwrok", kEvents), "; the nearest is \"network\"");
  EXPECT_EQ(nearestHint("Camra", {"Camera"}, " (meant: "), " (meant: \"Camera\"");
  EXPECT_EQ(*misspeltWord("resulution", {"filename", "resolution"}), "resolution");

  // The longest is "audioInterruption", 17 letters: 36 still may mean it, 37 mean nothing.
  const std::string atBound = "audioInterruption" + std::string(19, 'n');
  EXPECT_EQ(nearestWord(atBound, kEvents), "audioInterruption");
  EXPECT_EQ(nearestWord(atBound + "n", kEvents), "");
  // Over a million letters beyond "network": no name and no hint, and the bounded distance stops
  // at 2 + 1 = 3 instead of reaching the whole length.
  const std::string huge = "network" + std::string(1 << 20, 'k');
  EXPECT_EQ(nearestWord(huge, kEvents), "");
  EXPECT_EQ(nearestHint(huge, kEvents), "");
  EXPECT_FALSE(misspeltWord(huge, kEvents));
  EXPECT_EQ(wordDistance(huge, "network", 2), 3u);
  // With no names there is nothing to be nearest.
  EXPECT_EQ(nearestWord("", {}), "");
}

}  // namespace
