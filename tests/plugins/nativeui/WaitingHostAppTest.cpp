// Waiting views end to end: hostapp shows them over the window of two pages, the driver finds and
// taps them, and one closeWaiting closes and answers them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/plugins/nativeui/NativeUIScript.h"

namespace fs = std::filesystem;

namespace {

using nativeui_test::pixelOf;
using omvi::testing::HostRun;

// Adds a waiting call whose arguments reach exec as the view's id, then one array of title,
// options and callback id. The page is passed on as given, empty by default.
struct WaitingScript : nativeui_test::Script {
  void waiting(const std::string& id, const std::string& title, const Json& options,
               const std::string& cb, const std::string& page = "") {
    exec("WaitingView", {id, {title, options, cb}}, page);
  }
};

// Opens a second window, w2, and waits for idle before any view is shown on it.
TEST(WaitingHostAppTest, OneCloseWaitingClosesAndAnswersTheWaitingViewsOfEveryPage) {
  WaitingScript script;
  script.line(Json{{"exec", "NWindow"},
                   {"action", "execMethod"},
                   {"args", {"NWindow", "NWindow", {"w2", {nullptr, {{"id", "second"}}}}}}});
  script.line({{"wait", "idle"}});
  script.waiting("a", "Loading one", Json::object(), "cbA");
  // A second view on the same page is ignored.
  script.waiting("b", "Ignored", Json::object(), "cbIgnored");
  script.waiting("c", "Loading two", Json::object(), "cbB", "w2");
  // With no page given, the new title reaches the first page's view. So the finds below see
  // "Almost there" and no longer "Loading one".
  script.exec("WaitingView_setTitle", {nullptr, {"Almost there"}});
  script.find("Loading one");
  script.find("Almost there");
  script.find("Ignored");
  script.find("Loading two");
  // closeWaiting is sent from w2 only, yet the finds after it see neither page's view.
  script.exec("closeWaiting", Json::array(), "w2");
  script.find("Almost there");
  script.find("Loading two");
  // Closed views answer nothing more; a new one can be shown.
  script.exec("WaitingView_close", Json::array());
  script.waiting("d", "Again", Json::object(), "cbAgain");
  script.exec("WaitingView_close", Json::array());
  script.find("Again");
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto found = run.values("found");
  ASSERT_EQ(found.size(), 7u);
  EXPECT_TRUE(found[0].empty());
  EXPECT_EQ(found[1].size(), 1u);
  EXPECT_TRUE(found[2].empty());
  EXPECT_EQ(found[3].size(), 1u);
  EXPECT_TRUE(found[4].empty());
  EXPECT_TRUE(found[5].empty());
  EXPECT_TRUE(found[6].empty());
  // Each view that was shown is answered once with this message. cbA hears nothing from the
  // WaitingView_close that follows closeWaiting, and the ignored view is never answered.
  const Json zero = {{"status", 1}, {"message", 0}, {"keepCallback", false}};
  EXPECT_EQ(run.answers("cbA"), std::vector<Json>{zero});
  EXPECT_EQ(run.answers("cbB"), std::vector<Json>{zero});
  EXPECT_EQ(run.answers("cbAgain"), std::vector<Json>{zero});
  EXPECT_TRUE(run.answers("cbIgnored").empty());
}

// The first view has no padlock, so the tap at (20, 20) leaves it on screen for found[0]. The
// second has the padlock and no modal cover, so a tap on its title closes it and answers cbB.
TEST(WaitingHostAppTest, TheCoverDimsTheScreenAndAPadlockedViewClosesOnATap) {
  const fs::path dimmed = omvi::testing::sandbox() / "dimmed.png";
  const fs::path clear = omvi::testing::sandbox() / "clear.png";
  WaitingScript script;
  script.waiting("a", "Busy", {{"background", "#ff0000"}}, "cbA");
  script.line({{"advance", 1}});
  script.line({{"screenshot", dimmed.string()}});
  // Without the padlock a tap does nothing.
  script.line({{"tap", Json::array({20, 20})}});
  script.find("Busy");
  script.exec("WaitingView_close", Json::array());
  script.waiting("b", "Tap me", {{"padlock", true}, {"modal", false}}, "cbB");
  script.line({{"advance", 1}});
  script.line({{"screenshot", clear.string()}});
  script.line({{"tap", "Tap me"}});
  script.line({{"wait", "idle"}});
  script.find("Tap me");
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto found = run.values("found");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].size(), 1u);
  EXPECT_TRUE(found[1].empty());
  // The page's white dimmed by the cover; the box in its colour at the centre.
  const cg::Pixel corner = pixelOf(dimmed, 10, 10);
  EXPECT_LT(corner.r, 200);
  EXPECT_EQ(corner.r, corner.g);
  const cg::Pixel box = pixelOf(dimmed, 145, 350);
  EXPECT_GT(box.r, 200);
  EXPECT_LT(box.g, 60);
  // With modal false no cover is drawn, so the corner keeps the page's pure white.
  EXPECT_EQ(pixelOf(clear, 10, 10), (cg::Pixel{255, 255, 255, 255}));
  EXPECT_EQ(run.answers("cbA").size(), 1u);
  EXPECT_EQ(run.answers("cbB"),
            std::vector<Json>{Json({{"status", 1}, {"message", 0}, {"keepCallback", false}})});
}

}  // namespace
