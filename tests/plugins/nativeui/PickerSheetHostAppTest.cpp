// The picker sheet end to end: hostapp shows it, the driver turns its wheels and taps its
// toolbar, and the page's three callbacks are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/plugins/nativeui/NativeUIScript.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::HostRun;

struct PickerSheetScript : nativeui_test::Script {
  void show(const Json& data, const std::string& ok = "ok") {
    exec("showPicker", Json::array({data, "cancel", ok, "change"}));
  }
  void settle() {
    line({{"advance", 1}});
    line({{"wait", "idle"}});
  }
};

std::vector<Json> messages(const HostRun& run, const std::string& cb) {
  std::vector<Json> out;
  for (const auto& line : run.lines) {
    if (line.value("callback", "") == cb) out.push_back(line["result"]["message"]);
  }
  return out;
}

const Json kTwoColumns = {{"range", {{"a", "b", "c"}, {"x"}}}, {"value", {1}}};

TEST(PickerSheetHostAppTest, SelectionIsPaddedAndOkAnswersIt) {
  PickerSheetScript script;
  script.show(kTwoColumns);
  script.settle();
  // The first column shows its second row in the band, the second its only row.
  script.line({{"find", "b"}});
  script.line({{"tap", "OK"}});
  script.settle();
  // Gone after its hide: a new one may open, shows the out-of-range values as row 0 and answers
  // the rows shown.
  script.show({{"range", {{"a", "b", "c"}, {"x", "y"}}}, {"value", {5, -1}}}, "ok2");
  script.settle();
  script.line({{"tap", "OK"}});
  script.settle();
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(messages(run, "ok"), (std::vector<Json>{{1, 0}}));
  EXPECT_EQ(messages(run, "ok2"), (std::vector<Json>{{0, 0}}));
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["found"].size(), 1u) << found[0].dump();
  // OK ended the cancel and change callbacks with the sheet: nothing is left open at the end.
  EXPECT_EQ(run.errors.find("still open"), std::string::npos) << run.errors;
}

TEST(PickerSheetHostAppTest, APressDuringTheSlideInAnswersOnceAndTheSheetLeaves) {
  PickerSheetScript script;
  // OK while the panel is still sliding in (no time has passed: a wait until idle would let the
  // slide end), then Cancel and the dimmed area.
  script.PageScript::exec("NativeUI", "showPicker",
                          Json::array({kTwoColumns, "cancel", "ok", "change"}));
  script.line({{"tap", "OK"}});
  script.line({{"tap", "Cancel"}});
  script.settle();
  script.line({{"find", "Cancel"}});
  script.settle();
  // The sheet is gone, so a new one opens and answers its own OK.
  script.show(kTwoColumns, "ok2");
  script.settle();
  script.line({{"tap", "Cancel"}});
  script.settle();
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(messages(run, "ok"), (std::vector<Json>{{1, 0}}));
  EXPECT_TRUE(messages(run, "cancel").size() == 1u) << "only the second sheet's Cancel";
  EXPECT_TRUE(messages(run, "ok2").empty());
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0]["found"].empty()) << found[0].dump();
}

TEST(PickerSheetHostAppTest, APageClosedDuringTheSlideInTakesTheSheetAway) {
  auto window = [](const std::string& operation, const Json& payload) {
    return Json{{"exec", "NWindow"},
                {"action", "execMethod"},
                {"args", Json::array({"NWindow", operation, payload})}};
  };
  PickerSheetScript script;
  script.line(window("NWindow", {"w1", {nullptr, {{"id", "second"}}}}));
  script.line({{"wait", "idle"}});
  script.line(Json{{"exec", "NativeUI"},
                   {"action", "showPicker"},
                   {"args", Json::array({kTwoColumns, "cancel", "ok", "change"})},
                   {"page", "w1"}});
  script.line(window("close", {"w1", {"none", 0}}));
  script.line({{"wait", "idle"}});
  script.settle();
  script.line({{"find", "OK"}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0]["found"].empty()) << found[0].dump();
  EXPECT_TRUE(messages(run, "ok").empty());
}

TEST(PickerSheetHostAppTest, ASheetAndAPromptLeftOpenWhenTheAppEndsGoQuietly) {
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "still sliding in");
    PickerSheetScript script;
    script.exec("prompt", Json::array({nullptr, {"Name?", "p", "Ask"}}));
    script.show(kTwoColumns);
    if (shown) script.settle();
    HostRun run = script.play();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("AddressSanitizer"), std::string::npos) << run.errors;
    EXPECT_TRUE(messages(run, "ok").empty());
  }
}

TEST(PickerSheetHostAppTest, ASecondSheetWhileOneIsUpAnswersEachOfItsCallbacksOnce) {
  PickerSheetScript script;
  script.show(kTwoColumns);
  script.settle();
  script.exec("showPicker", Json::array({kTwoColumns, "cancel2", "ok2", "change2"}));
  script.settle();
  script.line({{"tap", "OK"}});
  script.settle();
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json notShown = {{"code", -1},
                         {"message", "Operation failed: the dialog could not be shown"}};
  for (const char* cb : {"cancel2", "ok2", "change2"}) {
    SCOPED_TRACE(cb);
    std::vector<Json> results;
    for (const auto& line : run.lines) {
      if (line.value("callback", "") == cb) results.push_back(line["result"]);
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["status"], 2);
    EXPECT_EQ(results[0]["message"], notShown);
    EXPECT_EQ(results[0]["keepCallback"], false);
  }
  // The sheet that is up still answers its own OK.
  EXPECT_EQ(messages(run, "ok"), (std::vector<Json>{{1, 0}}));
}

TEST(PickerSheetHostAppTest, WheelChangesReportEveryColumnAndUpdateKeepsTheColumns) {
  PickerSheetScript script;
  script.show(kTwoColumns);
  script.settle();
  // One row up on the first column: from "b" to "c".
  script.line({{"drag", {{90, 687}, {90, 665}, {90, 643}}}});
  script.settle();
  // No "range": the columns stay, the wheels move.
  script.exec("updatePicker", Json::array({{{"value", {0, 0}}}}));
  script.line({{"find", "a"}});
  script.line({{"tap", "Cancel"}});
  script.settle();
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(messages(run, "change"), (std::vector<Json>{{2, 0}}));
  EXPECT_EQ(messages(run, "cancel"), (std::vector<Json>{0}));
  EXPECT_TRUE(messages(run, "ok").empty());
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0]["found"].size(), 1u) << found[0].dump();
  EXPECT_DOUBLE_EQ(found[0]["found"][0][1].get<double>(), 665.0);
}

TEST(PickerSheetHostAppTest, ARangeWithANonColumnEmptiesThePicker) {
  PickerSheetScript script;
  script.show({{"range", {{"a"}, "loose"}}, {"value", {0}}});
  script.settle();
  script.line({{"find", "a"}});
  script.line({{"tap", "OK"}});
  script.settle();
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0]["found"].empty()) << found[0].dump();
  EXPECT_EQ(messages(run, "ok"), (std::vector<Json>{{0}}));
}

}  // namespace

// The rows' text takes the label colour, resolved by the sheet's traits whenever it is drawn:
// white on the dark wheels, then black again on the light ones once the page asks for light.
TEST(PickerSheetHostAppTest, RowTextFollowsTheInterfaceStyleInScreenshots) {
  const auto dark = omvi::testing::sandbox() / "dark.png";
  const auto light = omvi::testing::sandbox() / "light.png";
  PickerSheetScript script;
  script.show({{"range", {{"WWWW"}}}});
  script.settle();
  script.line({{"find", "WWWW"}});
  script.exec("setUiStyle", Json::array({"dark"}));
  script.line({{"screenshot", dark.string()}});
  script.exec("setUiStyle", Json::array({"light"}));
  script.line({{"screenshot", light.string()}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0]["found"].size(), 1u) << found[0].dump();
  const Json rect = found[0]["found"][0];
  // The brightest and darkest grey level inside the row's text.
  auto range = [&](const std::filesystem::path& png) {
    auto image = ui::Image::imageWithContentsOfFile(png);
    EXPECT_TRUE(image && image->CGImage()) << png;
    int lo = 255, hi = 0;
    if (!image || !image->CGImage()) return std::pair{lo, hi};
    const auto& cg = image->CGImage();
    const double scale = static_cast<double>(cg->width()) / 375.0;
    for (double y = rect[1].get<double>(); y < rect[1].get<double>() + rect[3].get<double>();
         y += 0.5) {
      for (double x = rect[0].get<double>(); x < rect[0].get<double>() + rect[2].get<double>();
           x += 0.5) {
        cg::Pixel p = cg->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
        int grey = (p.r + p.g + p.b) / 3;
        lo = std::min(lo, grey);
        hi = std::max(hi, grey);
      }
    }
    return std::pair{lo, hi};
  };
  auto [darkLo, darkHi] = range(dark);
  auto [lightLo, lightHi] = range(light);
  EXPECT_LT(darkLo, 60) << "dark wheels";
  EXPECT_GT(darkHi, 200) << "white text on them";
  EXPECT_GT(lightHi, 200) << "light wheels";
  EXPECT_LT(lightLo, 60) << "black text on them";
}
