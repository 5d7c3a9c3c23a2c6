/*
 * Checks that qn_URLEncode percent-encodes, in uppercase hex, spaces, quotes, angle brackets,
 * non-ASCII bytes and any % not followed by two hex digits (so "100%" becomes "100%25"), while
 * valid escapes and reserved delimiters are kept.
 */
#include "runtime/kit/URL.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(URLTest, EscapesOnlyWhatAURLMayNotHold) {
  const std::pair<const char*, const char*> cases[] = {
      {"a b", "a%20b"},
      {"a%20b", "a%20b"},
      {"100%", "100%25"},
      {"%zz", "%25zz"},
      {"http://h/p?x=1&y=[2]#f", "http://h/p?x=1&y=[2]#f"},
      {"\xe4\xb8\xad", "%E4%B8%AD"},
      {"a\"b<c>", "a%22b%3Cc%3E"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(omvi::kit::URL::qn_URLEncode(in), out) << in;
}

}  // namespace
