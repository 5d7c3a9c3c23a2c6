#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

TEST(UuidTest, TextIsUpperCaseVersionFourWithHyphens) {
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  for (int i = 0; i < 20; ++i) {
    const std::string text = ns::Uuid::create().uuidString();
    SCOPED_TRACE(text);
    EXPECT_TRUE(std::regex_match(text, form));
  }
}

TEST(UuidTest, EachUuidIsNew) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) seen.insert(ns::Uuid::create().uuidString());
  EXPECT_EQ(seen.size(), 100u);
  const auto uuid = ns::Uuid::create();
  EXPECT_EQ(uuid, uuid);
  EXPECT_FALSE(uuid == ns::Uuid::create());
}

}  // namespace
