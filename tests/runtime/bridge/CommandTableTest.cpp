// The page-script reference (docs/reference.md) against the command table: every command word and
// event name the bridge registers is documented, and everything documented is registered.

#include "runtime/bridge/CommandTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The `names` in the first column of the reference's table whose header starts with `column`.
std::set<std::string> documented(const std::string& column) {
  std::ifstream in(std::string(OMVI_SOURCE_DIR) + "/docs/reference.md");
  std::stringstream text;
  text << in.rdbuf();
  static const std::regex code("`([^`]+)`");
  std::set<std::string> names;
  bool inTable = false;
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("| " + column + " |")) {
      inTable = true;
      continue;
    }
    if (!line.starts_with("|")) inTable = false;
    if (!inTable || line.starts_with("|---")) continue;
    const std::string first = line.substr(2, line.find(" |", 2) - 2);
    for (std::sregex_iterator it(first.begin(), first.end(), code), end; it != end; ++it) {
      names.insert((*it)[1]);
    }
  }
  return names;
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
