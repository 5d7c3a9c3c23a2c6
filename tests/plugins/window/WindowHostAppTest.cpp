// Windows end to end: hostapp creates, shows, hides, closes and loads windows for a page script,
// and the screenshots show what is on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Base64.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/plugins/window/WindowScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::HostRun;
using namespace window_test;

// A margin of 0 lets the blue fill the screen, so the middle pixel of a screenshot is blue while
// this page is shown; the title "Blue" is what getTitle answers.
const std::string kBluePage =
    "<html><head><title>Blue</title></head>"
    "<body style=\"margin: 0; background-color: rgb(0, 0, 255)\">Hello</body></html>";

// The sync answers are checked in call order: isVisible before show "false", after show "true",
// getTopWebview's object, after setVisible false "false", after the three-element hide still
// "true", after the fade-out "false", after close "false", with no arguments "null", and the
// unknown operation "<nil>". The last two async calls add no sync answers.
TEST(WindowHostAppTest, ShowsHidesAndClosesAWindowOnScreen) {
  const fs::path shown = omvi::testing::sandbox() / "shown.png";
  const fs::path hidden = omvi::testing::sandbox() / "hidden.png";
  const fs::path closed = omvi::testing::sandbox() / "closed.png";
  const fs::path noContent = omvi::testing::sandbox() / "no-content.png";
  // The fifth element {"id","x","k":1} comes back from getTopWebview as extras {"k":1}, with "id"
  // replaced by the window's own id "win1".
  PageScript script =
      call("NWindow",
           {"w1", {nullptr, {{"id", "win1"}}, "created", nullptr, {{"id", "x"}, {"k", 1}}}}) +
      call("loadData", {"w1", {kBluePage}}) + line({{"wait", "idle"}}) +
      syncCall("isVisible", {"w1"}) +
      call("show", {"w1", {"slide-in-right", "250", nullptr, "shown"}}) + waitFor("shown") +
      syncCall("isVisible", {"w1"}) +
      // Already visible: answered at once.
      call("show", {"w1", {"none", 0, nullptr, "again"}}) + waitFor("again") +
      syncCall("getTopWebview", {}) + line({{"screenshot", shown.string()}}) +
      // The content hidden, then the window, then both back.
      call("setContentVisible", {"w1", {false}}) + line({{"screenshot", noContent.string()}}) +
      call("setContentVisible", {"w1", {true}}) + call("setVisible", {"w1", {false}}) +
      syncCall("isVisible", {"w1"}) + call("setVisible", {"w1", {true}}) +
      call("checkRenderedContent", {"any", {"w1", "rendered", {}}}) + waitFor("rendered") +
      call("checkRenderedContent", {"any", {"nope", "missing", {}}}) + waitFor("missing") +
      // Three elements: nothing happens.
      call("hide", {"w1", {"none", 0}, "extra"}) + line({{"wait", "idle"}}) +
      syncCall("isVisible", {"w1"}) + call("hide", {"w1", {"fade-out", 200}}) +
      line({{"advance", 0.3}}) + syncCall("isVisible", {"w1"}) +
      line({{"screenshot", hidden.string()}}) +
      call("show", {"w1", {"fade-in", 100, nullptr, "back"}}) + waitFor("back") +
      call("clear", {"w1", {}}) + call("checkRenderedContent", {"any", {"w1", "cleared", {}}}) +
      waitFor("cleared") + call("close", {"w1", {"none"}}) + line({{"wait", "idle"}}) +
      syncCall("isVisible", {"w1"}) + line({{"screenshot", closed.string()}}) +
      syncCall("isVisible", {}) + syncCall("noSuchOperation", {"w1"}) + call("isVisible", {"w1"}) +
      call("show", {42, "junk"});
  // The hide with three elements is ignored, which is why the isVisible after it still reads
  // "true" and the later fade-out is needed to hide the window.
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.syncAnswers(),
            (std::vector<std::string>{"false", "true",
                                      "{\"uuid\":\"w1\",\"id\":\"win1\",\"extras\":{\"k\":1}}",
                                      "false", "true", "false", "false", "null", "<nil>"}));
  // After clear, checkRenderedContent reports nothing drawn, although the same window reported
  // drawn content before.
  EXPECT_EQ(run.answer("cleared")["message"]["rendered"], false);
  // With the content hidden but the window shown, the middle is no longer the page's blue.
  EXPECT_NE(middleOf(noContent), (cg::Pixel{0, 0, 255, 255}));
  EXPECT_EQ(run.answer("shown")["status"], 1);
  EXPECT_EQ(run.answer("again")["status"], 1);
  EXPECT_EQ(run.answer("rendered")["message"], (Json{{"rendered", true}}));
  // checkRenderedContent on an unknown window ("nope") fails with status 2 and code -99 rather
  // than reporting rendered false.
  EXPECT_EQ(run.answer("missing")["status"], 2);
  EXPECT_EQ(run.answer("missing")["message"]["code"], -99);
  EXPECT_EQ(middleOf(shown), (cg::Pixel{0, 0, 255, 255}));
  EXPECT_NE(middleOf(hidden), (cg::Pixel{0, 0, 255, 255}));
  EXPECT_NE(middleOf(closed), (cg::Pixel{0, 0, 255, 255}));
}

std::string fileURL(const fs::path& path) { return "file://" + path.string(); }

// The same line, played as that page.
PageScript onPage(const std::string& page, PageScript line) { return line.with({{"page", page}}); }

// Collects, in log order, the text of each "eval" line played in the given page; callers compare
// this with what should have been evaluated there, or count it.
std::vector<Json> evaluatedIn(const HostRun& run, const std::string& page) {
  std::vector<Json> out;
  for (const auto& each : run.with("eval")) {
    if (each["page"] == page) out.push_back(each["eval"]);
  }
  return out;
}

// Pages are written under data/Documents, and outside.html straight into the sandbox, outside that
// data tree. The history checks follow load then back: one page behind gives canBack 1, none ahead
// gives canForward 0, and after back one page ahead gives canForward 1.
TEST(WindowHostAppTest, LoadsPagesKeepsHistoryAndChecksWhatIsDrawn) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path docs = data / "Documents";
  fs::create_directories(docs);
  // A std::ofstream temporary writes and closes the file at the end of each statement, so the
  // files are complete before play() starts.
  std::ofstream(docs / "blue.html") << kBluePage;
  std::ofstream(docs / "white.html") << "<html><body>Only words</body></html>";
  std::ofstream(omvi::testing::sandbox() / "outside.html") << kBluePage;
  PageScript script =
      call("NWindow", {"w2", {fileURL(docs / "blue.html"), {{"id", "two"}}, "c2"}}) +
      line({{"wait", "idle"}}) + call("show", {"w2", {"none", 0, nullptr, "s2"}}) + waitFor("s2") +
      call("checkRenderedContent", {"any", {"w2", "r1", {{"type", "center"}}}}) + waitFor("r1") +
      call("load", {"w2", {fileURL(docs / "white.html")}}) + line({{"wait", "idle"}}) +
      call("checkRenderedContent", {"any", {"w2", "r2", {}}}) + waitFor("r2") +
      call("canBack", {"w2", {"b1"}}) + call("canForward", {"w2", {"f1"}}) +
      call("back", {"w2", {}}) + line({{"wait", "idle"}}) + call("canForward", {"w2", {"f2"}}) +
      call("checkRenderedContent", {"any", {"w2", "r3", {}}}) + waitFor("r3") +
      // A file outside the sandbox does not load: the window stays blank.
      call("load", {"w2", {fileURL(omvi::testing::sandbox() / "outside.html")}}) +
      line({{"wait", "idle"}}) + call("checkRenderedContent", {"any", {"w2", "r4", {}}}) +
      waitFor("r4") +
      call("loadData",
           {"w2", {"<body bgcolor='#0000ff'>plain</body>", {{"mimeType", "text/plain"}}}}) +
      line({{"wait", "idle"}}) + call("checkRenderedContent", {"any", {"w2", "r5", {}}}) +
      waitFor("r5") + call("evalJS", {"w2", {"document.title"}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("r1")["message"]["rendered"], true);
  // white.html has no background colour, so only its dark text can count as drawn content.
  EXPECT_EQ(run.answer("r2")["message"]["rendered"], true) << "its text is drawn";
  EXPECT_EQ(run.answer("b1")["message"], 1);
  EXPECT_EQ(run.answer("f1")["message"], 0);
  EXPECT_EQ(run.answer("f2")["message"], 1);
  EXPECT_EQ(run.answer("r3")["message"]["rendered"], true);
  // The file outside the sandbox does not load, so nothing is drawn.
  EXPECT_EQ(run.answer("r4")["message"]["rendered"], false);
  // Loaded as text/plain the markup shows as characters, which still count as drawn.
  EXPECT_EQ(run.answer("r5")["message"]["rendered"], true);
  // evalJS reaches the page: its source appears once in w2's eval log.
  EXPECT_EQ(evaluatedIn(run, "w2"), (std::vector<Json>{"document.title"}));
}

// Canned answers are set per script before the calls. The main-thread call gives "null" and
// evaluates nothing; the seven script-thread calls give 2, "omvi", the list, the object, then
// "undefined" for the error, for the script with no answer, and for the answer delayed by 25.
TEST(WindowHostAppTest, EvaluatesScriptsSynchronouslyFromTheScriptThread) {
  auto evalSync = [](const std::string& scriptText, bool scriptThread) {
    PageScript line = syncCall("evalJSSync", {"w1", {scriptText}});
    // Marks the line to be played from the script thread; with false the line stays on the default
    // thread.
    if (scriptThread) line.with({{"thread", "script"}});
    return line;
  };
  PageScript script =
      call("NWindow", {"w1", {nullptr, {{"id", "one"}}}}) + line({{"wait", "idle"}}) +
      line({{"evalAnswer", "count"}, {"page", "w1"}, {"value", 2}}) +
      line({{"evalAnswer", "name"}, {"page", "w1"}, {"value", "omvi"}}) +
      line({{"evalAnswer", "list"}, {"page", "w1"}, {"value", {1, "a"}}}) +
      line({{"evalAnswer", "thing"}, {"page", "w1"}, {"value", {{"k", true}}}}) +
      line({{"evalAnswer", "broken"}, {"page", "w1"}, {"error", "ReferenceError"}}) +
      line({{"evalAnswer", "slow"}, {"page", "w1"}, {"value", 1}, {"delay", 25}}) +
      evalSync("count", false) + evalSync("count", true) + evalSync("name", true) +
      evalSync("list", true) + evalSync("thing", true) + evalSync("broken", true) +
      // A script the page has no answer for evaluates to nothing.
      evalSync("unknown", true) + evalSync("slow", true) + line({{"advance", 10}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // Eight answers for eight calls: the first is the main-thread one, the rest follow the order of
  // the evalSync calls.
  EXPECT_EQ(run.syncAnswers(),
            (std::vector<std::string>{"null", "2", "\"omvi\"", "[1,\"a\"]", "{\"k\":true}",
                                      "undefined", "undefined", "undefined"}));
  // The main-thread call evaluated nothing; the others each once.
  EXPECT_EQ(evaluatedIn(run, "w1").size(), 7u);
}

// Links whose URL matches *blocked* are rejected and reported; a second overrideUrlLoading
// installs a new callback id. Two setPullToRefresh calls in a row leave only the second callback
// answering.
TEST(WindowHostAppTest, InterceptsLinksAndRefreshesOnPull) {
  PageScript script =
      call("NWindow", {"w1", {nullptr, {{"id", "one"}}}}) +
      call("show", {"w1", {"none", 0, nullptr, "s"}}) + waitFor("s") +
      call("overrideUrlLoading", {"w1", {{{"mode", "reject"}, {"match", "*blocked*"}}, "o1"}}) +
      line({{"navigate", "https://example.com/blocked/1"}, {"page", "w1"}}) + waitFor("o1") +
      call("overrideUrlLoading", {"w1", {{{"mode", "reject"}, {"match", "*blocked*"}}, "o2"}}) +
      line({{"navigate", "https://example.com/blocked/2"}, {"page", "w1"}}) + waitFor("o2") +
      line({{"navigate", "https://example.com/open"}, {"page", "w1"}}) + line({{"wait", "idle"}}) +
      call("canBack", {"w1", {"b"}}) +
      call("setPullToRefresh", {"w1", {{{"support", true}}, "p1"}}) +
      call("setPullToRefresh", {"w1", {{{"support", true}}, "p2"}}) +
      call("beginPullToRefresh", {"w1"}) + waitFor("p2") + call("endPullToRefresh", {"w1"}) +
      line({{"drag", {{180, 200}, {180, 450}}}, {"seconds", 0.5}}) + line({{"wait", "idle"}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  std::vector<Json> o1, o2, p1, p2;
  // Sorts the run's callback lines into four lists by id, keeping only the message for the link
  // callbacks and the whole result for the refresh ones.
  for (const auto& each : run.with("callback")) {
    if (each["callback"] == "o1") o1.push_back(each["result"]["message"]);
    if (each["callback"] == "o2") o2.push_back(each["result"]["message"]);
    if (each["callback"] == "p1") p1.push_back(each["result"]);
    if (each["callback"] == "p2") p2.push_back(each["result"]);
  }
  // Each rejection is reported exactly once, on the callback id installed before that navigation,
  // with the rejected URL.
  EXPECT_EQ(o1, (std::vector<Json>{{{"url", "https://example.com/blocked/1"}}}));
  EXPECT_EQ(o2, (std::vector<Json>{{{"url", "https://example.com/blocked/2"}}}));
  // The open link is not counted in the history: canBack still answers 0.
  EXPECT_EQ(run.answer("b")["message"], 0) << "the window had no page before the open link";
  // The first setPullToRefresh callback is never answered once the second has replaced it.
  EXPECT_TRUE(p1.empty());
  ASSERT_EQ(p2.size(), 2u) << "the call and the pull";
  // Two answers on p2, from beginPullToRefresh and from the drag; keepCallback true on the first
  // keeps p2 open for the pull.
  EXPECT_EQ(p2[0]["keepCallback"], true);
}

// Each module call to the "native" page returns the answer set by the moduleAnswer line before it:
// the first call, with none set yet, gives "null", then 2.5, 7, true and {"ok":1}. The calls aimed
// at "" and at "nope" give "null".
TEST(WindowHostAppTest, CallsTheModulesOfNativeRenderedPages) {
  auto module = [](const Json& data, const Json& target) {
    return syncCall("__callNativeModuleSync", {"any", {data, target}});
  };
  PageScript script = call("NWindow", {"n1", {nullptr, {{"id", "native"}, {"render", "native"}}}}) +
                      line({{"wait", "idle"}}) + module({{"a", 1}}, "native") +
                      line({{"moduleAnswer", 2.5}, {"page", "n1"}}) + module({{"a", 1}}, "native") +
                      line({{"moduleAnswer", 7}, {"page", "n1"}}) + module(nullptr, "native") +
                      line({{"moduleAnswer", true}, {"page", "n1"}}) + module(nullptr, "native") +
                      line({{"moduleAnswer", {{"ok", 1}}}, {"page", "n1"}}) +
                      module(nullptr, "native") + module(nullptr, "") + module(nullptr, "nope") +
                      call("postMessageToOmviNView", {"any", {{{"m", 1}}, "native"}}) +
                      // The native page's own script thread is refused by evalJSSync.
                      line({{"evalAnswer", "x"}, {"page", "n1"}, {"value", 1}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.syncAnswers(),
            (std::vector<std::string>{"null", "2.5", "7", "true", "{\"ok\":1}", "null", "null"}));
  // Only postMessageToOmviNView reaches the native page's eval log, and its text contains the
  // posted object; the evalAnswer line adds nothing there.
  auto messages = evaluatedIn(run, "n1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].get<std::string>().find("{\"m\":1}"), std::string::npos);
}

// w2 is created from page w1, so w1 is its opener and w1 has one opened window; HideControl-1 is
// created but not listed by enumWindow. The 21 sync answers follow the syncCall order, from
// enumWindow at 0 to getTopWebview at 20.
TEST(WindowHostAppTest, PagesFindWindowsAndReadTheirState) {
  PageScript script =
      call("NWindow",
           {"w1", {nullptr, {{"id", "one"}, {"top", "10px"}}, nullptr, nullptr, {{"k", 1}}}}) +
      call("NWindow", {"HideControl-1", {nullptr, {{"id", "hidden"}}}}) +
      onPage("w1", call("NWindow", {"w2", {nullptr, {{"id", "say \"hi\"\n"}}}})) +
      call("loadData", {"w1", {kBluePage}}) + line({{"wait", "idle"}}) +
      call("show", {"w1", {"none", 0, nullptr, "s1"}}) + waitFor("s1") +
      syncCall("enumWindow", {}) + syncCall("getDisplayWebview", {}) +
      syncCall("getLaunchWebview", {}) + syncCall("getSecondWebview", {}) +
      syncCall("currentWebview", {"w1"}) + syncCall("currentWebview", {"nope"}) +
      syncCall("findWindowByName", {"any", {"one"}}) + syncCall("findWindowByName", {"any"}) +
      syncCall("opener", {"w2"}) + syncCall("opened", {"w1"}) + syncCall("opened", {"nope"}) +
      syncCall("parent", {"w1"}) + syncCall("children", {"w1"}) + syncCall("getUrl", {"w2"}) +
      syncCall("getTitle", {"w1"}) + syncCall("getOption", {"w1"}) +
      syncCall("getOption", {"nope"}) + syncCall("getSelfWindow", {"w2"}) +
      syncCall("isFullScreen", {}) + syncCall("getSafeAreaInsets", {"w1"}) +
      call("getMetrics", {"w1", {"m1"}}) + waitFor("m1") + syncCall("getTopWebview", {});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto answers = run.syncAnswers();
  // getMetrics is an async call, so it adds no sync answer; its result is read by callback id
  // below.
  ASSERT_EQ(answers.size(), 21u) << run.errors;
  auto ids = [](const std::string& text) {
    std::vector<std::string> out;
    for (const auto& each : Json::parse(text)) out.push_back(each["uuid"]);
    return out;
  };
  // The launch window's uuid is not fixed by the script, so it is read from getLaunchWebview and
  // used in the lists below.
  const Json launch = Json::parse(answers[2]);
  ASSERT_TRUE(launch.is_object());
  const std::string launchId = launch["uuid"];
  EXPECT_EQ(ids(answers[0]), (std::vector<std::string>{launchId, "w1", "w2"}));
  // Only shown windows are displayed: the launch page and w1, not w2, which was never shown.
  EXPECT_EQ(ids(answers[1]), (std::vector<std::string>{launchId, "w1"}));
  EXPECT_EQ(Json::parse(answers[3])["uuid"], "w1");
  // currentWebview answers the uuid, the id and the extras given as the fifth NWindow element.
  EXPECT_EQ(Json::parse(answers[4]), (Json{{"uuid", "w1"}, {"id", "one"}, {"extras", {{"k", 1}}}}));
  EXPECT_EQ(answers[5], "null");
  EXPECT_EQ(Json::parse(answers[6])["uuid"], "w1");
  EXPECT_EQ(answers[7], "null");
  EXPECT_EQ(Json::parse(answers[8])["uuid"], "w1");
  EXPECT_EQ(ids(answers[9]), (std::vector<std::string>{"w2"}));
  EXPECT_EQ(answers[10], "null");
  EXPECT_EQ(answers[11], "null");
  EXPECT_EQ(answers[12], "[]");
  // w2 has no URL and loaded nothing, so its URL answer is the empty string.
  EXPECT_EQ(answers[13], "\"\"") << "no location yet";
  EXPECT_EQ(answers[14], "\"Blue\"");
  const std::string option = answers[15];
  // The option comes back wrapped as a script: 19 characters of "(function(){return " at the start
  // and 6 at the end are cut off, and the JSON between them still holds top "10px".
  ASSERT_EQ(option.rfind("(function(){return ", 0), 0u) << option;
  EXPECT_EQ(Json::parse(option.substr(19, option.size() - 19 - 6))["top"], "10px");
  EXPECT_EQ(answers[16], "<nil>");
  // The id with a quote and a newline is escaped in the answer, so parsing it gives back the exact
  // string.
  EXPECT_EQ(Json::parse(answers[17]), (Json{{"uuid", "w2"}, {"id", "say \"hi\"\n"}}));
  EXPECT_EQ(answers[18], "false");
  const Json insets = Json::parse(answers[19]);
  // The insets answer has eight keys, of which deviceTop is checked to be a number.
  EXPECT_EQ(insets.size(), 8u);
  EXPECT_TRUE(insets["deviceTop"].is_number());
  const Json metrics = run.answer("m1");
  EXPECT_EQ(metrics["status"], 1);
  EXPECT_GT(metrics["message"]["width"].get<double>(), 0);
  EXPECT_EQ(Json::parse(answers[20])["uuid"], "w1");
}

}  // namespace

namespace {

// The same script is played twice. Without the streamApp device flag both getters answer "<nil>"
// after the options were set; with it they answer the objects that were set.
TEST(WindowHostAppTest, FavouriteAndShareOptionsExistOnlyInAStreamedApp) {
  // Asks through NViewsyncExecMethod with the selector name and window w1, giving one sync answer
  // per call.
  auto ask = [](const char* selector) {
    return omvi::testing::execSync("NWindow", "NViewsyncExecMethod",
                                   Json::array({"NWindow", "any", selector, Json::array({"w1"})}));
  };
  const PageScript script = call("NWindow", {"w1", {nullptr, {{"id", "one"}}}}) +
                            call("setFavoriteOptions", {"w1", {{{"title", "fav"}}}}) +
                            call("setShareOptions", {"w1", {{{"href", "https://example.com/"}}}}) +
                            ask("JSWindow_getFavoriteOptions:") + ask("JSWindow_getShareOptions:");
  HostRun plain = script.play();
  ASSERT_EQ(plain.status, 0) << plain.errors;
  EXPECT_EQ(plain.syncAnswers(), (std::vector<std::string>{"<nil>", "<nil>"}));

  HostRun streamed =
      script.play({.data = omvi::testing::sandbox() / "streamed", .device = {{"streamApp", true}}});
  ASSERT_EQ(streamed.status, 0) << streamed.errors;
  const auto answers = streamed.syncAnswers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(Json::parse(answers[0]), (Json{{"title", "fav"}}));
  EXPECT_EQ(Json::parse(answers[1]), (Json{{"href", "https://example.com/"}}));
}

}  // namespace

namespace {

// How many of the 40-point bands from `top` to `bottom` (screen points) hold dark text between
// `left` and `right`, on a screenshot of the 375-point-wide screen.
int bandsWithText(const fs::path& png, double left, double right, double top, double bottom) {
  // -1 tells a screenshot that could not be read apart from a count of bands with no text.
  auto image = ui::Image::imageWithContentsOfFile(png);
  if (!image || !image->CGImage()) return -1;
  const auto& shot = *image->CGImage();
  // Screen points to pixels: a 1125-pixel-wide shot gives scale 3, so each point is three pixels
  // and the scan below steps one pixel at a time.
  const double scale = static_cast<double>(shot.width()) / 375.0;
  int bands = 0;
  // Only whole bands count: from 60 to 780 the bands start at 60, 100, ..., 740, which is 18; from
  // 20 to 780 it is 19.
  for (double y = top; y + 40 <= bottom; y += 40) {
    bool dark = false;
    for (double py = y; py < y + 40 && !dark; py += 1 / scale) {
      for (double px = left; px < right && !dark; px += 1 / scale) {
        const cg::Pixel p = shot.pixelAt(static_cast<std::size_t>(px * scale),
                                         static_cast<std::size_t>(py * scale));
        // Dark means all three channels below 80; the loops stop at the first dark pixel in a
        // band.
        dark = p.r < 80 && p.g < 80 && p.b < 80;
      }
    }
    bands += dark ? 1 : 0;
  }
  return bands;
}

// A long text without a place to break (a data URL, minified script) is laid out in time in
// proportion to its length, however wide it is on one line: 200,000 characters loaded into a
// window (some 2.2 million points on one line) and a 100,000-character alert are shown wrapped,
// line under line down the screen.
TEST(WindowHostAppTest, LongTextsWithoutABreakAreWrappedDownTheScreen) {
  const fs::path page = omvi::testing::sandbox() / "page.png";
  const fs::path alert = omvi::testing::sandbox() / "alert.png";
  // The two texts have no spaces left after the loops fill them, so there is no place to break a
  // line.
  std::string blob(200'000, ' ');
  std::string message(100'000, ' ');
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Step 7 over 36 symbols shares no factor with 36, so the blob cycles through all 36 letters and
  // digits.
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = digits[(i * 7) % digits.size()];
  // i * 5 % 26 is (i * 5) % 26, so every character is a lowercase letter.
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>('a' + i * 5 % 26);
  const PageScript script =
      call("NWindow", {"w1", {nullptr, {{"id", "long"}}}}) + call("loadData", {"w1", {blob}}) +
      line({{"wait", "idle"}}) + call("show", {"w1", {"none", 0, nullptr, "shown"}}) +
      waitFor("shown") + line({{"screenshot", page.string()}}) +
      omvi::testing::exec("NativeUI", "alert", Json::array({nullptr, {message, "a1", "Long"}})) +
      line({{"advance", 1}}) + line({{"wait", "idle"}}) + line({{"screenshot", alert.string()}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // The page's text from under the top bar to the bottom of the screen, and the alert's text
  // over the whole height of its box.
  EXPECT_EQ(bandsWithText(page, 8, 367, 60, 780), 18);
  EXPECT_EQ(bandsWithText(alert, 80, 295, 20, 780), 19);
}

// A page writes bytes that are not UTF-8 and windows load them as text: stray continuation
// bytes, overlong forms, surrogates and bytes never in UTF-8 through a text long enough to be cut
// into items, ending in a cut sequence; and three-byte characters past the 64 KiB a window reads,
// which end inside one. Each shows down the screen, and the app goes on answering.
TEST(WindowHostAppTest, FilesOfBytesThatAreNotUtf8AreShownAndTheAppGoesOn) {
  std::string broken;
  // The pattern repeats until the text holds at least 8000 bytes; then "end" and a sequence
  // missing its last byte close it.
  while (broken.size() < 8000) {
    broken += "word \x80\xBF wo\xC0\xAFrd \xED\xA0\x80 \xF4\x90\x80\x80 \xFE\xFF word ";
  }
  broken += "end\xE2\x82";
  std::string cut;
  while (cut.size() < 70'000) cut += "\xE4\xB8\xAD";  // U+4E2D
  // The files go under data/apps/omviapp/doc, created through the File plugin rather than written
  // directly.
  const fs::path doc = omvi::testing::sandbox() / "data" / "apps" / "omviapp" / "doc";
  const fs::path first = omvi::testing::sandbox() / "broken.png";
  const fs::path second = omvi::testing::sandbox() / "cut.png";
  PageScript script;
  // Per file, getFile creates it and writeAsBinary writes the bytes base64-encoded from offset 0.
  for (const auto& [name, bytes] : {std::pair{"broken.txt", broken}, std::pair{"cut.txt", cut}}) {
    script.call("File", "getFile", Json::array({doc.string(), name, {{"create", true}}}));
    script.call("File", "writeAsBinary",
                Json::array({(doc / name).string(), ns::Base64::encode(bytes), 0}));
  }
  script += call("NWindow", {"w1", {fileURL(doc / "broken.txt"), {{"id", "bytes"}}}}) +
            line({{"wait", "idle"}}) + call("show", {"w1", {"none", 0, nullptr, "shown"}}) +
            waitFor("shown") + line({{"screenshot", first.string()}}) +
            call("load", {"w1", {fileURL(doc / "cut.txt")}}) + line({{"wait", "idle"}}) +
            line({{"screenshot", second.string()}}) +
            omvi::testing::execSync("Storage", "getItem", Json::array({"after"}));
  // A walk without end in the layout ends the run instead of holding the test.
  HostRun run = script.play({.shellPrefix = "ulimit -t 120; "});
  ASSERT_EQ(run.status, 0) << run.errors;
  // cb2 and cb4 are read as the answers of the two writeAsBinary calls, the second and fourth
  // script.call lines; each reports the byte count it wrote.
  EXPECT_EQ(run.answer("cb2")["message"], broken.size());
  EXPECT_EQ(run.answer("cb4")["message"], cut.size());
  EXPECT_EQ(bandsWithText(first, 8, 367, 60, 780), 18);
  EXPECT_EQ(bandsWithText(second, 8, 367, 60, 780), 18);
  // Storage still answers after both loads; "null:" is the answer for the key "after", which was
  // never set.
  EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{"null:"}));
}

}  // namespace
