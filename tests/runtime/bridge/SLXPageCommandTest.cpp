/*
 * Checks SLXPageCommand::parse, which turns one script line into a command. Blank lines and lines
 * starting with # or // become comments, and a JSON object becomes the kind named by its leading
 * key, with its other members read into the command's fields. A line in none of these forms is
 * refused, with its error text filled in. The tests compare the kind chosen for each form and the
 * fields kept for calls, waits and taps, and check that every refused line explains itself.
 */
#include "runtime/bridge/SLXPageCommand.h"

#include <gtest/gtest.h>

namespace {

using Kind = SLXPageCommand::Kind;

// Parses a line that must be good and reports the parser's error text if it is not. It falls back
// to a default command, so the caller's checks still run and fail plainly.
SLXPageCommand parsed(const std::string& line) {
  std::string error;
  auto command = SLXPageCommand::parse(line, error);
  EXPECT_TRUE(command.has_value()) << line << ": " << error;
  return command.value_or(SLXPageCommand{});
}

TEST(SLXPageCommandTest, ReadsEveryCommand) {
  struct Case {
    const char* line;
    Kind kind;
  };
  const Case cases[] = {
      {"", Kind::Comment},
      {"   ", Kind::Comment},
      {"# a comment", Kind::Comment},
      {"// a comment", Kind::Comment},
      {R"({"exec": "Zip", "action": "compress", "args": ["a", "b"]})", Kind::Exec},
      {R"({"execSync": "Navigator", "action": "isFullScreen"})", Kind::ExecSync},
      {R"({"wait": "callback", "callback": "cb1", "timeout": 3})", Kind::WaitCallback},
      {R"({"wait": "idle"})", Kind::WaitIdle},
      {R"({"advance": 2.5})", Kind::Advance},
      {R"({"tap": "OK"})", Kind::TapText},
      {R"({"tap": [10, 20.5]})", Kind::TapPoint},
      {R"({"type": "hello"})", Kind::Type},
      {R"({"screenshot": "out.png"})", Kind::Screenshot},
      {R"({"dump": true})", Kind::Dump},
      {R"({"event": "background"})", Kind::Event},
      {R"({"drag": [[10, 20], [10, 200]], "seconds": 0.5})", Kind::Drag},
      {R"({"find": "UIButton"})", Kind::Find},
      {R"({"library": "list"})", Kind::Library},
      {R"({"library": "limit", "visible": ["a.jpg"]})", Kind::Library},
      {R"({"event": "openURL", "url": "omvi://x"})", Kind::Event},
      {R"({"event": "rotate", "orientation": "landscapeLeft"})", Kind::Event},
      {R"({"event": "deviceToken", "token": "00ff10"})", Kind::Event},
      {R"({"event": "remoteNotification", "payload": {"aps": {}}, "fetch": true})", Kind::Event},
      // An event's own fields never make it another command.
      {R"({"event": "shortcut", "type": "scan"})", Kind::Event},
      {R"({"event": "audioInterruption", "type": "began"})", Kind::Event},
      {R"({"console": "hello", "level": "WARN"})", Kind::Console},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parsed(c.line).kind, c.kind);
  }
}

// A call keeps its feature, action, arguments and page as given, nested values included. Absent
// args become an empty array, and a wait keeps a fractional timeout.
TEST(SLXPageCommandTest, KeepsTheFieldsOfACall) {
  auto command =
      parsed(R"({"exec": "Zip", "action": "compress", "args": [1, {"a": 2}], "page": "p2"})");
  EXPECT_EQ(command.feature, "Zip");
  EXPECT_EQ(command.action, "compress");
  EXPECT_EQ(command.args, Json::parse(R"([1, {"a": 2}])"));
  EXPECT_EQ(command.page, "p2");
  EXPECT_EQ(parsed(R"({"exec": "Zip", "action": "x"})").args, Json::array());
  auto wait = parsed(R"({"wait": "callback", "callback": "cb", "timeout": 1.5})");
  EXPECT_EQ(wait.callbackId, "cb");
  EXPECT_EQ(wait.timeout, 1.5);
  auto tap = parsed(R"({"tap": [3, 4]})");
  EXPECT_EQ(tap.x, 3);
  EXPECT_EQ(tap.y, 4);
}

// Each line breaks a different rule: not an object, no known key, a missing or wrongly typed
// field, a negative duration, a point short of two coordinates, an empty name, or a value outside
// the names an event, rotation or library command accepts.
TEST(SLXPageCommandTest, ExplainsWhatIsWrongWithABadLine) {
  const char* bad[] = {
      "{not json",
      "[1, 2]",
      R"("text")",
      R"({})",
      R"({"exec": "Zip"})",
      R"({"exec": 5, "action": "x"})",
      R"({"exec": "Zip", "action": "x", "args": {"a": 1}})",
      R"({"exec": "Zip", "action": "x", "page": 3})",
      R"({"wait": "forever"})",
      R"({"wait": "callback"})",
      R"({"advance": -1})",
      R"({"advance": "soon"})",
      R"({"tap": [1]})",
      R"({"screenshot": ""})",
      R"({"event": "explode"})",
      R"({"event": "openURL"})",
      R"({"event": "rotate", "orientation": "sideways"})",
      R"({"event": "deviceToken", "token": "xyz"})",
      R"({"event": "remoteNotification"})",
      R"({"wait": "idle", "timeout": -2})",
      R"({"drag": [[1, 2]]})",
      R"({"drag": [[1, 2], [3]]})",
      R"({"drag": [[1, 2], [3, 4]], "seconds": -1})",
      R"({"find": ""})",
      R"({"library": "sort"})",
      R"({"library": "limit"})",
      R"({"library": "limit", "visible": [1]})",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    // A fresh error text for each line, so a message left by an earlier line cannot satisfy the
    // check.
    std::string error;
    EXPECT_FALSE(SLXPageCommand::parse(line, error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
