/*
 * Checks MD5 and SHA-1 against known input and digest pairs, both in one shot and fed in uneven
 * pieces, and checks that taking the final value starts a new digest. Hashing files returns no
 * value for a missing path and for a folder. The vectors are built once and shared by all the
 * tests.
 */
#include "platform/foundation/Digest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestSandbox.h"

namespace {

using ns::Digest;
using Algorithm = ns::Digest::Algorithm;

struct Vector {
  std::string input;
  const char* md5;
  const char* sha1;
};

// A function-local static builds the vectors, including the million-byte input, once on first use.
const std::vector<Vector>& knownVectors() {
  static const std::vector<Vector> vectors = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
       "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  return vectors;
}

TEST(DigestTest, MatchesKnownVectorsInLowerCaseHex) {
  for (const auto& v : knownVectors()) {
    SCOPED_TRACE(v.input.substr(0, 20));
    // The expected strings are lower-case hex, so hex() must not use upper-case digits.
    EXPECT_EQ(Digest::hex(Algorithm::kMD5, v.input), v.md5);
    EXPECT_EQ(Digest::hex(Algorithm::kSHA1, v.input), v.sha1);
  }
}

TEST(DigestTest, IncrementalUpdatesEqualOneShot) {
  for (const auto& v : knownVectors()) {
    SCOPED_TRACE(v.input.substr(0, 20));
    for (Algorithm algorithm : {Algorithm::kMD5, Algorithm::kSHA1}) {
      Digest digest(algorithm);
      // Uneven pieces, including empty ones.
      std::size_t at = 0;
      // Piece sizes run 0, 3, 24, 171 and then repeat, because 171 * 7 + 3 = 1200 and 1200 % 300 =
      // 0; the zero-length pieces check that empty updates change nothing. For the empty input the
      // loop never runs, so finalHex sees no update at all.
      for (std::size_t piece = 0; at < v.input.size(); piece = (piece * 7 + 3) % 300) {
        // Clamps the last piece so that it never reads past the end of the input.
        const std::size_t n = std::min(piece, v.input.size() - at);
        digest.update(v.input.data() + at, n);
        at += n;
      }
      EXPECT_EQ(digest.finalHex(), Digest::hex(algorithm, v.input));
    }
  }
}

TEST(DigestTest, FinalStartsAFreshDigest) {
  Digest digest(Algorithm::kSHA1);
  digest.update(std::string("abc"));
  // SHA-1 gives 20 raw bytes; final() must also reset the state.
  EXPECT_EQ(digest.final().size(), 20u);
  digest.update(std::string("abc"));
  // This equals the digest of "abc" alone, showing the first "abc" was dropped by final().
  EXPECT_EQ(digest.finalHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  Digest md5(Algorithm::kMD5);
  // With no updates, final() still yields a full 16-byte MD5 value.
  EXPECT_EQ(md5.final().size(), 16u);
}

TEST(DigestTest, DigestsFilesAndAnswersNothingForUnreadableOnes) {
  const auto dir = omvi::testing::sandbox();
  {
    // The streams are temporaries, so each file is flushed and closed at the end of its statement,
    // before it is digested.
    std::ofstream(dir / "fox.txt", std::ios::binary)
        << "The quick brown fox jumps over the lazy dog";
    std::ofstream(dir / "empty.bin", std::ios::binary);
  }
  EXPECT_EQ(Digest::hexOfFile(Algorithm::kMD5, dir / "fox.txt"),
            "9e107d9d372bb6826bd81d3542a419d6");
  // An empty file hashes like the empty string.
  EXPECT_EQ(Digest::hexOfFile(Algorithm::kSHA1, dir / "empty.bin"),
            "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_FALSE(Digest::hexOfFile(Algorithm::kMD5, dir / "missing").has_value());
  // A folder cannot be read as a file, so it gives no value, the same as a missing path.
  EXPECT_FALSE(Digest::hexOfFile(Algorithm::kMD5, dir).has_value());
}

}  // namespace
