// The app window's menu and title bar end to end: hostapp shows them for a page script, the
// driver taps the menu's rows and beside it, and the answers and screenshots are checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/plugins/nativeui/NativeUIScript.h"

namespace fs = std::filesystem;

namespace {

using nativeui_test::pixelOf;
using omvi::testing::HostRun;

struct MenuScript : nativeui_test::Script {
  // Sends a synchronous NativeUI call; its answers are read back in order by syncAnswers.
  void sync(const std::string& action, const Json& args = Json::array()) {
    line({{"execSync", "NativeUI"}, {"action", action}, {"args", args}});
  }
  void menu(const std::string& icon) {
    // The header row carries title Menu, a badge and the click callback; the rows are One
    // (checked), Two (with the icon) and the number 3; row taps answer "item".
    exec("showMenu", {nullptr,
                      {{{"title", "Menu"}, {"badge", true}, {"__omvi__onclickCallbackId", "click"}},
                       {{{"title", "One"}, {"checked", true}},
                        {{"title", "Two"}, {"icon", icon}},
                        {{"title", 3}}},
                       "item"}});
  }
  // Taps a title or a point, then waits for idle.
  void tap(const Json& target) {
    line({{"tap", target}});
    line({{"wait", "idle"}});
  }
};

// Writes a 24 by 24 PNG of one color under the sandbox's data/Documents and returns its path; rows
// are 24 * 4 = 96 bytes.
fs::path redIcon() {
  const fs::path folder = omvi::testing::sandbox() / "data" / "Documents";
  fs::create_directories(folder);
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 24 * 24; ++i) pixels.insert(pixels.end(), {0, 0, 0xFF, 0xFF});
  auto png = ui::ImagePNGRepresentation(
      *ui::Image::imageWithCGImage(cg::Image::createWithPixels(24, 24, pixels.data(), 96)));
  std::ofstream(folder / "red.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return folder / "red.png";
}

TEST(MenuHostAppTest, ItemsTitleAndATapBesideTheMenuAnswerTheirCallbacks) {
  const std::string icon = redIcon().string();
  const fs::path shown = omvi::testing::sandbox() / "menu.png";
  MenuScript script;
  // Six finds in order: One, Menu and the badge with the menu open; then Two after its tap, One
  // after a tap beside the menu, and One after hideMenu, these last three empty.
  script.menu(icon);
  script.find("One");
  script.find("Menu");
  script.find("badge");
  script.screenshot(shown);
  script.tap("Two");
  script.find("Two");
  script.menu(icon);
  script.tap("Menu");
  script.menu(icon);
  // The point (40, 600) lies beside the menu; this tap closes it without answering a row.
  script.tap(Json::array({40, 600}));
  script.find("One");
  script.menu(icon);
  script.exec("hideMenu", Json::array());
  script.find("One");
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto found = run.values("found");
  ASSERT_EQ(found.size(), 6u);
  for (int i : {0, 1, 2}) EXPECT_EQ(found[i].size(), 1u) << i;
  for (int i : {3, 4, 5}) EXPECT_TRUE(found[i].empty()) << i;
  // Only the tap on Two answers item, with index 1 and the callback kept; tapping the title
  // answers click once with an empty object.
  EXPECT_EQ(run.answers("item"),
            std::vector<Json>{
                Json({{"status", 1}, {"message", {{"index", 1}}}, {"keepCallback", true}})});
  EXPECT_EQ(run.answers("click"),
            std::vector<Json>{
                Json({{"status", 1}, {"message", Json::object()}, {"keepCallback", true}})});
  // The checked row without an icon shows the check mark; the other row its own icon.
  const double iconX = 375 - 8 - 200 + 16;
  const cg::Pixel check = pixelOf(shown, iconX + 10, 44 + 44 + 10 + 17.5);
  EXPECT_GT(check.b, 200);
  EXPECT_LT(check.r, 60);
  EXPECT_EQ(pixelOf(shown, iconX + 12, 44 + 88 + 22), (cg::Pixel{255, 0, 0, 255}));
}

TEST(MenuHostAppTest, TheTitleBarIsHiddenAtStartAndShowsUnderTheStatusBar) {
  const fs::path bar = omvi::testing::sandbox() / "bar.png";
  MenuScript script;
  // Before any call the bar is reported hidden, with height 44.
  script.sync("isTitlebarVisible");
  script.sync("getTitlebarHeight");
  script.exec("setTitlebarVisible", {nullptr, Json::array()});
  script.sync("isTitlebarVisible");
  // A window shown later stays under the bar.
  script.line(Json{{"exec", "NWindow"},
                   {"action", "execMethod"},
                   {"args", {"NWindow", "NWindow", {"w1", {nullptr, {{"id", "one"}}}}}}});
  script.line(Json{{"exec", "NWindow"},
                   {"action", "execMethod"},
                   {"args", {"NWindow", "show", {"w1", {"none", 0, nullptr, "shown"}}}}});
  script.line({{"wait", "callback"}, {"callback", "shown"}});
  script.screenshot(bar);
  // Per the answers below, false hides the bar, while both empty args and "junk" show it.
  script.exec("setTitlebarVisible", {nullptr, {false}});
  script.sync("isTitlebarVisible");
  script.exec("setTitlebarVisible", {nullptr, {"junk"}});
  script.sync("isTitlebarVisible");
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // Answers in order: hidden, height 44, shown, hidden by false, shown after "junk".
  EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{"false", "44", "true", "false", "true"}));
  // Samples at y 20, 60 and 100 from the top: white, the bar's light gray, white.
  EXPECT_EQ(pixelOf(bar, 100, 20), (cg::Pixel{255, 255, 255, 255}));
  EXPECT_EQ(pixelOf(bar, 100, 60), (cg::Pixel{248, 248, 248, 255}));
  EXPECT_EQ(pixelOf(bar, 100, 100), (cg::Pixel{255, 255, 255, 255}));
}

}  // namespace
