// The page-script reference (docs/reference.md) against the command table: every command word and
// event name the bridge registers is documented, and everything documented is registered.

#include "runtime/bridge/CommandTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/ReferenceTables.h"

namespace {

// The `names` in the first column of the reference's table headed `column`.
std::set<std::string> documented(const std::string& column) {
  std::ifstream in(std::string(OMVI_SOURCE_DIR) + "/docs/reference.md");
  std::stringstream text;
  text << in.rdbuf();
  return omvi::testing::referenceNames(text.str(), column);
}

TEST(CommandTableTest, TheReferenceListsEveryCommandWordAndNoOther) {
  const auto& words = omvi::bridge::CommandTable::standard().words();
  ASSERT_GE(words.size(), 30u);
  EXPECT_EQ(documented("command"), std::set<std::string>(words.begin(), words.end()));
}

TEST(CommandTableTest, TheReferenceListsEveryEventAndNoOther) {
  const auto& events = omvi::bridge::CommandTable::standard().events();
  ASSERT_GE(events.size(), 25u);
  EXPECT_EQ(documented("event"), std::set<std::string>(events.begin(), events.end()));
}

TEST(CommandTableTest, ALineCarryingSeveralCommandWordsIsReadByTheLowestRank) {
  const auto& table = omvi::bridge::CommandTable::standard();
  struct Case {
    const char* line;
    const char* word;
  };
  const Case cases[] = {
      // A permission event's services are also device commands.
      {R"({"camera": "denied", "event": "permission", "notifications": "denied"})", "event"},
      {R"({"type": "wifi", "event": "network"})", "event"},
      {R"({"tap": "OK", "exec": "Zip", "action": "x"})", "exec"},
      {R"({"windowEvent": "maskClick", "event": "back"})", "windowEvent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto* entry = table.commandOf(Json::parse(c.line));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->word, c.word);
  }
  EXPECT_EQ(table.commandOf(Json::parse(R"({"page": "p", "timeout": 2})")), nullptr);
}

}  // namespace
