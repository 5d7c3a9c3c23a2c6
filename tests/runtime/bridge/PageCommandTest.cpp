/*
 * Tests `PageCommand::parse`, which reads one script line into a command word, an optional page
 * and timeout, and a play step carrying typed data. The cases check that each listed command word
 * is read, that fields land in the step's data with their defaults, and that bad lines are refused
 * with a printable reason. Other cases cover how a refusal is worded: the nearest command word for
 * an unknown key, a nesting limit, a JSON error's column, a number's key path and column, and a
 * cap on times. The helpers `reasonFor`, `parsed` and `dataOf` wrap parse results so one failing
 * case records its reason and the loop goes on.
 */
#include "runtime/bridge/PageCommand.h"

#include <gtest/gtest.h>

#include "platform/graphics/Point.h"
#include "runtime/bridge/Gestures.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"

using omvi::bridge::Gestures;
using omvi::bridge::PageBridge;
using omvi::bridge::PageCommand;

namespace {

// The reason a refused line prints; empty for a line that was read.
std::string reasonFor(const ns::Result<PageCommand>& command) {
  // A result converts to true on success; only on failure is its error turned into text by
  // `reasonOf`.
  return command ? std::string() : omvi::bridge::reasonOf(command.error());
}

PageCommand parsed(const std::string& line) {
  auto command = PageCommand::parse(line);
  // A failed parse is recorded here with its reason, yet a default command still comes back so the
  // caller's checks run and report too.
  EXPECT_TRUE(command.ok()) << line << ": " << reasonFor(command);
  return command ? *command : PageCommand{};
}

// Blank, whitespace-only, `#` and `//` lines all read with an empty word. A JSON line's word is
// its command key, never that key's value, so `wait` covers both `callback` and `idle`.
TEST(PageCommandTest, ReadsEveryCommand) {
  struct Case {
    const char* line;
    std::string word;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"# a comment", ""},
      {"// a comment", ""},
      {R"({"exec": "Zip", "action": "compress", "args": ["a", "b"]})", "exec"},
      {R"({"execSync": "Navigator", "action": "isFullScreen"})", "execSync"},
      {R"({"wait": "callback", "callback": "cb1", "timeout": 3})", "wait"},
      {R"({"wait": "idle"})", "wait"},
      {R"({"advance": 2.5})", "advance"},
      {R"({"tap": "OK"})", "tap"},
      {R"({"tap": [10, 20.5]})", "tap"},
      {R"({"type": "hello"})", "type"},
      {R"({"screenshot": "out.png"})", "screenshot"},
      {R"({"dump": true})", "dump"},
      {R"({"event": "background"})", "event"},
      {R"({"drag": [[10, 20], [10, 200]], "seconds": 0.5})", "drag"},
      {R"({"find": "UIButton"})", "find"},
      {R"({"library": "list"})", "library"},
      {R"({"musicLibrary": [{"title": "Song", "file": "song.m4a"}]})", "musicLibrary"},
      {R"({"library": "limit", "visible": ["a.jpg"]})", "library"},
      {R"({"event": "openURL", "url": "omvi://x"})", "event"},
      {R"({"event": "rotate", "orientation": "landscapeLeft"})", "event"},
      {R"({"event": "deviceToken", "token": "00ff10"})", "event"},
      {R"({"event": "remoteNotification", "payload": {"aps": {}}, "fetch": true})", "event"},
      {R"({"tap": {"in": {"class": "MZLView"}, "at": [0.1, 0.9]}})", "tap"},
      {R"({"tap": {"in": {"tag": 7}}})", "tap"},
      {R"({"tap": {"in": {"class": "QNKVAssetCell", "index": 2}, "at": [0.8, 0.2]}})", "tap"},
      {R"({"drag": [{"in": {"index": 0, "text": "A"}}, [1, 2]]})", "drag"},
      {R"({"drag": ["OK", {"in": {"text": "A"}}, [1, 2]]})", "drag"},
      {R"({"longPress": "Sticker", "seconds": 2})", "longPress"},
      {R"({"pinch": [100, 100], "from": 50, "to": 150})", "pinch"},
      {R"({"rotate": {"in": {"class": "UIView"}}, "radius": 40, "radians": 1.57})", "rotate"},
      {R"({"touchDown": [[10, 10], [30, 10]]})", "touchDown"},
      {R"({"touchMove": [[0, [12, 10]], [1, "OK"]]})", "touchMove"},
      {R"({"touchUp": [0, 1]})", "touchUp"},
      {R"({"deleteBackward": 3})", "deleteBackward"},
      // An event's own fields never make it another command.
      {R"({"event": "shortcut", "type": "scan"})", "event"},
      {R"({"event": "audioInterruption", "type": "began"})", "event"},
      {R"({"console": "hello", "level": "WARN"})", "console"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A failed parse yields a default command with an empty word, which would match the blank-line
    // cases; the check inside `parsed` is what catches those.
    EXPECT_EQ(parsed(c.line).word, c.word);
  }
}

// The data a line's parse handed to its play step, when it is a `Data`.
template <class Data>
const Data& dataOf(const PageCommand& command) {
  // Returned when the step holds other data, so the caller gets a live reference rather than a
  // dangling one after the failure is recorded.
  static const Data none{};
  // Null when the step's data is of a different type than `Data`.
  const Data* data = command.step.data<Data>();
  EXPECT_NE(data, nullptr) << "the play step of \"" << command.word << "\" carries other data";
  return data ? *data : none;
}

// Besides copying fields, this checks defaults the parser fills in when a key is absent.
TEST(PageCommandTest, KeepsTheFieldsOfACall) {
  auto command =
      parsed(R"({"exec": "Zip", "action": "compress", "args": [1, {"a": 2}], "page": "p2"})");
  const auto& call = dataOf<PageBridge::Call>(command);
  EXPECT_EQ(call.feature, "Zip");
  EXPECT_EQ(call.action, "compress");
  EXPECT_EQ(call.args, Json::parse(R"([1, {"a": 2}])"));
  EXPECT_EQ(command.page, "p2");
  // With no `args` key, a call's arguments are an empty array, not null.
  EXPECT_EQ(dataOf<PageBridge::Call>(parsed(R"({"exec": "Zip", "action": "x"})")).args,
            Json::array());
  auto wait = parsed(R"({"wait": "callback", "callback": "cb", "timeout": 1.5})");
  EXPECT_EQ(dataOf<PageBridge::CallbackWait>(wait).callbackId, "cb");
  EXPECT_EQ(wait.timeout, 1.5);
  const auto tap = dataOf<cg::Point>(parsed(R"({"tap": [3, 4]})"));
  EXPECT_EQ(tap.x, 3);
  EXPECT_EQ(tap.y, 4);
  const auto pinch = dataOf<Gestures::Pinch>(parsed(R"({"pinch": "A", "from": 50, "to": 150})"));
  EXPECT_EQ(pinch.target, Json("A"));
  EXPECT_EQ(pinch.from, 50);
  EXPECT_EQ(pinch.to, 150);
  // No `seconds` key: a pinch takes 0.3 seconds; a long press below takes 1.0.
  EXPECT_EQ(pinch.seconds, 0.3);
  EXPECT_EQ(dataOf<Gestures::Press>(parsed(R"({"longPress": [1, 2]})")).seconds, 1.0);
  const auto move =
      dataOf<Gestures::FingerMoves>(parsed(R"({"touchMove": [[1, [5, 6]], [0, "B"]]})"));
  // Each `[finger, target]` pair is split in order: `[[1, [5, 6]], [0, "B"]]` gives fingers `{1,
  // 0}` and targets `[[5, 6], "B"]`.
  EXPECT_EQ(move.fingers, (std::vector<int>{1, 0}));
  EXPECT_EQ(move.targets, Json::parse(R"([[5, 6], "B"])"));
}

// Only the presence of a reason is checked here, not its wording. The list includes missing
// companion keys, wrong types, negative or zero amounts, unknown enum values and conflicting
// selector keys.
TEST(PageCommandTest, ExplainsWhatIsWrongWithABadLine) {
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
      R"({"tap": {"in": {"class": "A", "tag": 3}}})",
      R"({"tap": {"in": {"colour": "red"}}})",
      R"({"tap": {"in": {"tag": "seven"}}})",
      R"({"tap": {"in": {"class": "A"}, "at": [0.5]}})",
      R"({"tap": {"in": {"class": "A", "index": -1}}})",
      R"({"tap": {"in": {"class": "A", "index": 1.5}}})",
      R"({"tap": {"in": {"index": 1}}})",
      R"({"longPress": ""})",
      R"({"pinch": [1, 2], "from": 50})",
      R"({"pinch": [1, 2], "from": 0, "to": 10})",
      R"({"rotate": [1, 2], "radius": 10})",
      R"({"touchDown": []})",
      R"({"touchMove": [[-1, [1, 2]]]})",
      R"({"touchMove": [["a", [1, 2]]]})",
      R"({"touchUp": ["a"]})",
      R"({"deleteBackward": 0})",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    auto command = PageCommand::parse(line);
    EXPECT_FALSE(command.ok());
    EXPECT_FALSE(reasonFor(command).empty());
  }
}

// The nearest word is found even when only case differs, as in `Screenshot`. `page` and `timeout`
// are never offered as the unknown key, and a line with no other key gets its own message.
TEST(PageCommandTest, ALineWithoutACommandNamesItsKeyNearestToACommandWord) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {R"({"tapp": "OK"})", R"("tapp" is not a command word; the nearest is "tap")"},
      {R"({"wiat": "callback", "callback": "cb", "timeout": 3})",
       R"("wiat" is not a command word; the nearest is "wait")"},
      {R"({"Screenshot": "a.png", "page": "p"})",
       R"("Screenshot" is not a command word; the nearest is "screenshot")"},
      {R"({"page": "p", "timeout": 2})", R"(it has no key but "page" and "timeout")"},
      {R"({})", R"(it has no key but "page" and "timeout")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(reasonFor(PageCommand::parse(c.line)),
              std::string("no command in the line: ") + c.error);
  }
}

}  // namespace

namespace {

// A call whose page data nests `depth` arrays, `inner` at the bottom.
std::string nestedCall(int depth, const std::string& inner = "1") {
  // The outer object is level one, so `depth - 1` brackets are added: `nestedCall(3)` makes
  // `"args": [[1]]`, an object and two arrays.
  return R"({"exec": "Zip", "action": "x", "args": )" + std::string(depth - 1, '[') + inner +
         std::string(depth - 1, ']') + "}";
}

TEST(PageCommandTest, RefusesLinesNestedBeyondTheLimitBeforeParsingThem) {
  // The expected message below fixes the number 256 in its text, so this constant and that message
  // have to agree.
  const int limit = PageCommand::kMaxNestingDepth;
  struct Case {
    std::string name;
    std::string line;
    bool accepted;
  };
  // For `objects count too`, the outer object, `limit - 2` arrays and the inner object make
  // exactly `limit` levels. The hundred-thousand case is refused before any parse runs. In the
  // text case, the scanner has to skip the escaped quote; if it ended the string there, the three
  // brackets after it would count as nesting.
  const Case cases[] = {
      {"at the limit", nestedCall(limit), true},
      {"one past", nestedCall(limit + 1), false},
      {"objects count too", nestedCall(limit - 1, R"({"a": 1})"), true},
      {"an object one past", nestedCall(limit, R"({"a": 1})"), false},
      {"a hundred thousand deep", nestedCall(100'000), false},
      // Brackets and escaped quotes inside text are page data, not nesting.
      {"brackets in text", nestedCall(limit, '"' + std::string(1000, '[') + R"(\"[[[")"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto command = PageCommand::parse(c.line);
    const std::string error = reasonFor(command);
    EXPECT_EQ(command.ok(), c.accepted) << error;
    if (!c.accepted) {
      // Every refusal in this table is for depth, never a JSON error.
      EXPECT_EQ(error, "nested deeper than 256 levels");
    }
  }
}

// Columns are 1-based and count characters, not bytes. In `{"type": "é", "x": 1 2}` the `é` counts
// once, putting the stray `2` at column 22.
TEST(PageCommandTest, ALineThatIsNotJsonSaysWhereAndWhy) {
  struct Case {
    const char* line;
    const char* column;
    const char* reason;
  };
  const Case cases[] = {
      {"this is not JSON", "column 2", "invalid literal"},
      // Columns count the line as written, leading blanks and all, in characters.
      {R"(   {"exec": "Zip", "action": "x",})", "column 34", "object key"},
      {R"({"type": "é", "x": 1 2})", "column 22", "expected '}'"},
      {R"({"exec": "Zip", "action": "x")", "column 29", "unexpected end of input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto command = PageCommand::parse(c.line);
    const std::string error = reasonFor(command);
    EXPECT_FALSE(command.ok());
    EXPECT_TRUE(error.starts_with("not JSON at ")) << error;
    EXPECT_NE(error.find(c.column), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The underlying parser's own exception prefix must be stripped from the reason.
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << "the parser's own prefix";
  }
}

// A number a double cannot hold, in an argument or under any key, is the line's failure naming
// the keys that lead to it and its column, never an exception out of the reader.
TEST(PageCommandTest, ANumberBeyondADoublesRangeIsALineFailureSayingWhere) {
  // Long numbers are cut in the message: the first 24 digits, then `... (400 characters)`.
  const std::string digits(400, '9');
  struct Case {
    std::string line;
    std::string error;
  };
  // The path lists the keys and array indices leading to the number, then the column where the
  // number starts. A bare top-level number has no path, so its message begins at `at column 1`.
  const Case cases[] = {
      {R"({"execSync": "Storage", "action": "setItem", "args": ["k", 1e400]})",
       R"("args" [1] at column 60: 1e400 is beyond a double's range)"},
      {R"(  {"exec": "Zip", "action": "x", "args": ["é\n", {"w": -1e309}]})",
       R"("args" [1] "w" at column 56: -1e309 is beyond a double's range)"},
      {R"({"wait": "idle", "timeout": 1.7976931348623159e308})",
       R"("timeout" at column 29: 1.7976931348623159e308 is beyond a double's range)"},
      {R"({"execSync": "Storage", "action": "getItem", "args": ["k"], "n": )" + digits + "}",
       R"("n" at column 66: )" + digits.substr(0, 24) +
           "... (400 characters) is beyond a double's range"},
      {"1e309", "at column 1: 1e309 is beyond a double's range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Any exception escaping `parse` becomes a test failure here instead of aborting the whole
    // test.
    try {
      auto command = PageCommand::parse(c.line);
      EXPECT_FALSE(command.ok());
      EXPECT_EQ(reasonFor(command), c.error);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "thrown out of the reader: " << e.what();
    }
  }
}

// A time a line names is one the clock can hold: a longer one fails the line, never overflows
// the clock's nanoseconds.
TEST(PageCommandTest, TimesBeyondWhatTheClockHoldsFailTheLine) {
  // Each time key is capped at 1000000000 seconds, and the refusal names the key that broke it.
  // `evalAnswer` shows that `delay` is checked too.
  const struct {
    const char* line;
    const char* key;
  } refused[] = {
      {R"({"wait": "idle", "timeout": 1e300})", "timeout"},
      {R"({"advance": 1000000001})", "advance"},
      {R"({"longPress": "OK", "seconds": 1.7976931348623157e308})", "seconds"},
      {R"({"evalAnswer": "go", "value": 1, "delay": 1e10})", "delay"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.line);
    auto command = PageCommand::parse(c.line);
    EXPECT_FALSE(command.ok());
    EXPECT_EQ(reasonFor(command),
              "\"" + std::string(c.key) + "\" is not a number of seconds from 0 to 1000000000");
  }
  // `1e9` is exactly the cap, so it is still accepted, as is `advance` at 1000000000 below, while
  // 1000000001 above was refused.
  EXPECT_EQ(*parsed(R"({"wait": "idle", "timeout": 1e9})").timeout, 1e9);
  // A time at the cap still produces a step that plays.
  EXPECT_TRUE(parsed(R"({"advance": 1000000000})").step.plays());
}

}  // namespace
