/*
 * Checks that a PlayStep holds a play function together with the data its parse read, and that
 * playing it calls that function with the bridge, the command and that data. Each case plays a
 * copy of its step after clearing the record of calls. It then compares the calls made, whether
 * the result is ok, and which typed reads of the step's data give a value.
 */
#include "runtime/bridge/PlayStep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

using omvi::bridge::PageBridge;
using omvi::bridge::PageCommand;
using omvi::bridge::PlayStep;

namespace {

// What the play functions below were called with, in order.
std::vector<std::string> played;

// Records the command's word, so a case can tell that this function was the one played.
ns::Result<void> playBare(PageBridge&, const PageCommand& command) {
  played.push_back("bare " + command.word);
  return {};
}

ns::Result<void> playText(PageBridge&, const PageCommand& command, const std::string& text) {
  played.push_back(command.word + " " + text);
  return {};
}

// Fails for a negative count, so the last case can show a play function's error reaching the
// step's result.
ns::Result<void> playCount(PageBridge&, const PageCommand&, const int& count) {
  played.push_back("count " + std::to_string(count));
  if (count < 0) return omvi::bridge::lineError("below 0");
  return {};
}

TEST(PlayStepTest, PlaysTheFunctionItsParseChoseWithTheDataItRead) {
  // The play functions here never touch the bridge, so it is built from two null pointers.
  PageBridge bridge(nullptr, nullptr);
  PageCommand command;
  command.word = "say";
  struct Case {
    const char* name;
    PlayStep step;
    std::vector<std::string> played;
    bool ok;
    const std::string* text;
    const int* count;
  };
  static const std::string hello = "hello";
  static const int three = 3;
  const Case cases[] = {
      {"a comment plays nothing", PlayStep(), {}, true, nullptr, nullptr},
      {"no data", PlayStep(playBare), {"bare say"}, true, nullptr, nullptr},
      {"a text", PlayStep(playText, hello), {"say hello"}, true, &hello, nullptr},
      {"a count", PlayStep(playCount, three), {"count 3"}, true, nullptr, &three},
      {"a failure", PlayStep(playCount, -1), {"count -1"}, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared first, so each case compares only the calls its own step made.
    played.clear();
    // A copy plays what the original would: the data is shared, not lost.
    const PlayStep copy = c.step;
    EXPECT_EQ(copy.plays(), !c.played.empty());
    EXPECT_EQ(copy.play(bridge, command).ok(), c.ok);
    EXPECT_EQ(played, c.played);
    // Only the type the play function takes reads the data.
    const std::string* text = copy.data<std::string>();
    const int* count = copy.data<int>();
    ASSERT_EQ(text != nullptr, c.text != nullptr);
    if (text) EXPECT_EQ(*text, *c.text);
    // Checked only where the case names a count: the failing step holds -1 too, but its case
    // leaves count null.
    if (c.count) {
      ASSERT_NE(count, nullptr);
      EXPECT_EQ(*count, *c.count);
    }
    // No play function takes a double, so reading the data as one must find nothing.
    EXPECT_EQ(copy.data<double>(), nullptr);
  }
}

}  // namespace
