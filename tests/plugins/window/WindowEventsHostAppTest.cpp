// Window events end to end: a page listens to another window's events and hears them as the
// window loads, shows, moves, is typed into, hides, fails and closes, as the device's gestures
// happen, and as the back key is pressed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugins/window/WindowScript.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::HostRun;
using namespace window_test;

// The same line, played as that page.
PageScript onEventsPage(const std::string& page, PageScript line) {
  // Returns the line after with() adds a "page" entry naming the page, so the host plays that line
  // as coming from the named page; the back-key test uses this so that w1, not the default page,
  // registers the listener.
  return line.with({{"page", page}});
}

// The messages a callback received, in order.
std::vector<Json> messagesOf(const HostRun& run, const std::string& callbackId) {
  // Scans every logged line that has a "callback" field and keeps result.message for those whose
  // callback matches, in log order; an id that never answered gives an empty vector.
  std::vector<Json> out;
  for (const auto& each : run.with("callback")) {
    if (each["callback"] == callbackId) out.push_back(each["result"]["message"]);
  }
  return out;
}

// Keeps the events whose "evt" equals the name, in their original order, so [0] is the first time
// that event was heard.
std::vector<Json> named(const std::vector<Json>& events, const std::string& name) {
  std::vector<Json> out;
  for (const auto& each : events) {
    if (each["evt"] == name) out.push_back(each);
  }
  return out;
}

// One window, w1, has a title bar with a search field, and a listener is added on callback id "ev"
// for each event. The script then drives the window through every step that raises one, and the
// checks read the collected messages.
TEST(WindowEventsHostAppTest, AListeningPageHearsEachEventOfTheWindow) {
  const Json titleNView = {{"title", "Find"}, {"search", {{"placeholder", "Search"}}}};
  PageScript script =
      call("NWindow", {"w1", {nullptr, {{"id", "one"}, {"titleNView", titleNView}}}}) +
      call("setcallbackid", {"w1", {"ev"}});
  // Only names registered here can appear in "ev"; an event raised without its listener added
  // would not be heard.
  for (const char* event : {"loading",
                            "loaded",
                            "titleUpdate",
                            "rendering",
                            "rendered",
                            "progressChanged",
                            "show",
                            "hide",
                            "close",
                            "failed",
                            "resize",
                            "popGesture",
                            "maskClick",
                            "recovery",
                            "slideBounce",
                            "titleNViewSearchInputChanged",
                            "titleNViewSearchInputConfirmed",
                            "titleNViewSearchInputClicked",
                            "titleNViewSearchInputFocusChanged",
                            "pullToRefresh"}) {
    script += call("addEventListener", {"w1", {event}});
  }
  // A group's selection reaches the page that made the group.
  script += call("createGroup",
                 {"g1",
                  {Json::array({Json::array({"m1", {nullptr}}), Json::array({"m2", {nullptr}})}),
                   Json::object(), "group"}}) +
            call("addEventListener", {"g1", {"selectchanged"}}) +
            call("setSelectIndex", {"g1", {1}});
  // Each step raises events. loadData gives loading, loaded, titleUpdate and the render events;
  // setOption moves the top to 100px for resize; the tap on the UITextField and the typing drive
  // the search field; the windowEvent lines raise popGesture and the others; the missing file
  // gives failed; hide and close end the run.
  script +=
      call("loadData", {"w1", {"<html><head><title>Blue</title></head><body>x</body></html>"}}) +
      line({{"wait", "idle"}}) + call("show", {"w1", {"none", 0, nullptr, "shown"}}) +
      line({{"wait", "callback"}, {"callback", "shown"}}) +
      call("setOption", {"w1", {{{"titleNView", titleNView}, {"top", "100px"}}}}) +
      line({{"advance", 1}}) + line({{"tap", {{"in", {{"class", "UITextField"}}}}}}) +
      line({{"type", "ab"}}) + line({{"type", "\n"}}) +
      line({{"windowEvent", "popGestureStart"}, {"page", "w1"}, {"userInfo", {{"x", 1}}}}) +
      line({{"windowEvent", "popGestureEnd"}, {"page", "w1"}}) +
      line({{"windowEvent", "maskClick"}, {"page", "w1"}}) +
      line({{"windowEvent", "recovery"}, {"page", "w1"}}) +
      line({{"windowEvent", "slideBounce"}, {"page", "w1"}, {"userInfo", {{"status", "end"}}}}) +
      call("setPullToRefresh", {"w1", {{{"support", true}}}}) + call("beginPullToRefresh", {"w1"}) +
      line({{"wait", "idle"}}) + call("load", {"w1", {"file:///no/such/page.html"}}) +
      line({{"wait", "idle"}}) + call("hide", {"w1", {"none", 0}}) + line({{"wait", "idle"}}) +
      call("close", {"w1", {"none", 0}}) + line({{"wait", "idle"}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto events = messagesOf(run, "ev");
  // Presence only, for events whose payload is not checked below; popGesture and the search-field
  // events are counted separately.
  for (const char* event :
       {"loading", "loaded", "titleUpdate", "rendering", "rendered", "show", "hide", "close",
        "failed", "resize", "maskClick", "recovery", "slideBounce", "pullToRefresh"}) {
    EXPECT_FALSE(named(events, event).empty()) << event;
  }
  // The group answers on its own callback id, "group", not on "ev", with exactly one selectchanged
  // carrying the index set above.
  EXPECT_EQ(messagesOf(run, "group"),
            (std::vector<Json>{{{"evt", "selectchanged"}, {"args", {{"selectIndex", 1}}}}}));
  // The title is taken from the loaded page's <title>.
  EXPECT_EQ(named(events, "titleUpdate")[0]["args"], (Json{{"title", "Blue"}}));
  // A loaded event has no "args" key at all, not even an empty one.
  EXPECT_FALSE(named(events, "loaded")[0].contains("args"));
  const auto resize = named(events, "resize");
  ASSERT_FALSE(resize.empty());
  // The last resize is checked because setOption fires after earlier layout passes may already
  // have reported sizes.
  EXPECT_GT(resize.back()["args"]["width"].get<double>(), 0);
  const auto gestures = named(events, "popGesture");
  // Two events, one from popGestureStart and one from popGestureEnd; the first carries the
  // injected userInfo x merged with private_args.uuid naming the window.
  ASSERT_EQ(gestures.size(), 2u);
  EXPECT_EQ(gestures[0]["args"]["x"], 1);
  EXPECT_EQ(gestures[0]["args"]["private_args"]["uuid"], "w1");
  EXPECT_EQ(named(events, "slideBounce")[0]["args"], (Json{{"status", "end"}}));
  // Typing: one change per key, then return confirms.
  const auto changed = named(events, "titleNViewSearchInputChanged");
  // "ab" typed as one line gives one change per character, "a" then "ab"; the "\n" adds no third
  // change.
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0]["args"]["text"], "a");
  EXPECT_EQ(changed[1]["args"]["text"], "ab");
  // Return gives exactly one confirm, carrying the whole text typed so far.
  const auto confirmed = named(events, "titleNViewSearchInputConfirmed");
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_EQ(confirmed[0]["args"]["text"], "ab");
  EXPECT_FALSE(named(events, "titleNViewSearchInputClicked").empty());
  const auto focus = named(events, "titleNViewSearchInputFocusChanged");
  ASSERT_FALSE(focus.empty());
  EXPECT_EQ(focus[0]["args"]["focus"], true);
  const auto progress = named(events, "progressChanged");
  // At least a start and an end: 0 first, then 100 once loadData finishes, before the later load
  // of the missing file adds more.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[0]["args"]["progress"], 0);
  EXPECT_EQ(progress[1]["args"]["progress"], 100) << "the first load's end";
}

// Two separate runs: one with no listener at all, one where w1 listens and the launch page does
// not.
TEST(WindowEventsHostAppTest, TheBackKeyReachesAPageThatListens) {
  PageScript script =
      // Nobody listens yet.
      line({{"event", "back"}}) + call("setcallbackid", {"w1", {"unused"}});
  HostRun first = script.play();
  ASSERT_EQ(first.status, 0) << first.errors;
  // One "event" line gives one answer, and with no listener it is false, meaning the back key was
  // not taken.
  ASSERT_EQ(first.with("event").size(), 1u);
  EXPECT_EQ(first.with("event")[0]["answer"], false);

  // The page entry on setcallbackid and addEventListener makes w1 the listener; the final wait
  // holds the run until "keys" has answered.
  PageScript listening = call("NWindow", {"w1", {nullptr, {{"id", "one"}}}}) +
                         call("loadData", {"w1", {"<body>one</body>"}}) + line({{"wait", "idle"}}) +
                         onEventsPage("w1", call("setcallbackid", {"w1", {"keys"}})) +
                         onEventsPage("w1", call("addEventListener", {"w1", {"back"}})) +
                         line({{"event", "back"}, {"page", "w1"}}) + line({{"event", "back"}}) +
                         line({{"wait", "callback"}, {"callback", "keys"}});
  HostRun run = listening.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto answers = run.with("event");
  // The first press names page w1 and is answered true; the second names no page and is answered
  // false.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["answer"], true);
  EXPECT_EQ(answers[1]["answer"], false) << "the launch page does not listen";
  // Exactly one message reaches "keys", so the unanswered second press adds nothing; the key type
  // is "backbutton" and keyCode is the empty string.
  EXPECT_EQ(messagesOf(run, "keys"),
            (std::vector<Json>{
                {{"evt", "back"}, {"args", {{"keyType", "backbutton"}, {"keyCode", ""}}}}}));
}

}  // namespace
