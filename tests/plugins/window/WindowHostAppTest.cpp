// Windows end to end: hostapp creates, shows, hides, closes and loads windows for a page script,
// and the screenshots show what is on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::HostRun;

// One window call: [type, operation, [window id, arguments]].
std::string call(const std::string& operation, const Json& payload) {
  return omvi::testing::execLine("NWindow", "execMethod", Json::array({"NWindow", operation, payload}));
}

std::string syncCall(const std::string& operation, const Json& payload) {
  return omvi::testing::execSyncLine("NWindow", "syncExecMethod",
                                     Json::array({"NWindow", operation, payload}));
}

std::string line(const Json& json) { return json.dump() + "\n"; }

std::string waitFor(const std::string& callbackId) {
  return line(Json{{"wait", "callback"}, {"callback", callbackId}});
}

HostRun play(const std::string& script) {
  omvi::testing::HostAppOptions options;
  options.extraArguments = "--manual-clock";
  return omvi::testing::runHostApp(OMVI_HOSTAPP_PATH, script, omvi::testing::sandbox() / "data",
                                   omvi::testing::sandbox(), options);
}

// The pixel at the middle of a screenshot.
cg::Pixel middleOf(const fs::path& png) {
  auto image = ui::Image::imageWithContentsOfFile(png);
  if (!image || !image->CGImage()) return {};
  const auto& cg = image->CGImage();
  return cg->pixelAt(cg->width() / 2, cg->height() / 2);
}

const std::string kBluePage =
    "<html><head><title>Blue</title></head>"
    "<body style=\"margin: 0; background-color: rgb(0, 0, 255)\">Hello</body></html>";

TEST(WindowHostAppTest, ShowsHidesAndClosesAWindowOnScreen) {
  const fs::path shown = omvi::testing::sandbox() / "shown.png";
  const fs::path hidden = omvi::testing::sandbox() / "hidden.png";
  const fs::path closed = omvi::testing::sandbox() / "closed.png";
  std::string script =
      call("NWindow", {"w1", {nullptr, {{"id", "win1"}}, "created", nullptr, {{"id", "x"}, {"k", 1}}}}) +
      call("loadData", {"w1", {kBluePage}}) + line({{"wait", "idle"}}) +
      syncCall("isVisible", {"w1"}) +
      call("show", {"w1", {"slide-in-right", "250", nullptr, "shown"}}) + waitFor("shown") +
      syncCall("isVisible", {"w1"}) +
      // Already visible: answered at once.
      call("show", {"w1", {"none", 0, nullptr, "again"}}) + waitFor("again") +
      line({{"screenshot", shown.string()}}) +
      call("checkRenderedContent", {"any", {"w1", "rendered", {}}}) + waitFor("rendered") +
      call("checkRenderedContent", {"any", {"nope", "missing", {}}}) + waitFor("missing") +
      // Three elements: nothing happens.
      call("hide", {"w1", {"none", 0}, "extra"}) + line({{"wait", "idle"}}) +
      syncCall("isVisible", {"w1"}) +
      call("hide", {"w1", {"fade-out", 200}}) + line({{"advance", 0.3}}) +
      syncCall("isVisible", {"w1"}) + line({{"screenshot", hidden.string()}}) +
      call("show", {"w1", {"fade-in", 100, nullptr, "back"}}) + waitFor("back") +
      call("close", {"w1", {"none"}}) + line({{"wait", "idle"}}) +
      syncCall("isVisible", {"w1"}) + line({{"screenshot", closed.string()}}) +
      syncCall("isVisible", {}) + syncCall("noSuchOperation", {"w1"}) +
      call("isVisible", {"w1"}) + call("show", {42, "junk"});
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.syncAnswers(),
            (std::vector<std::string>{"false", "true", "true", "false", "false", "null", "<nil>"}));
  EXPECT_EQ(run.answer("shown")["status"], 1);
  EXPECT_EQ(run.answer("again")["status"], 1);
  EXPECT_EQ(run.answer("rendered")["message"], (Json{{"rendered", true}}));
  EXPECT_EQ(run.answer("missing")["status"], 2);
  EXPECT_EQ(run.answer("missing")["message"]["code"], -99);
  EXPECT_EQ(middleOf(shown), (cg::Pixel{0, 0, 255, 255}));
  EXPECT_NE(middleOf(hidden), (cg::Pixel{0, 0, 255, 255}));
  EXPECT_NE(middleOf(closed), (cg::Pixel{0, 0, 255, 255}));
}

}  // namespace
