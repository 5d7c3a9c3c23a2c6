// The picker sheet end to end: hostapp shows it, the driver turns its wheels and taps its
// toolbar, and the page's three callbacks are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::HostRun;

struct Script {
  std::string text;
  void add(const Json& line) { text += line.dump() + "\n"; }
  void exec(const std::string& action, const Json& args) {
    add(Json{{"exec", "NativeUI"}, {"action", action}, {"args", args}});
    add(Json{{"wait", "idle"}});
  }
  void show(const Json& data, const std::string& ok = "ok") {
    exec("showPicker", Json::array({data, "cancel", ok, "change"}));
  }
  void settle() {
    add(Json{{"advance", 1}});
    add(Json{{"wait", "idle"}});
  }
};

HostRun play(const Script& script) {
  return omvi::testing::runHostApp(OMVI_HOSTAPP_PATH, script.text,
                                   omvi::testing::sandbox() / "data", omvi::testing::sandbox(),
                                   {.waitForIdle = true, .extraArguments = "--manual-clock"});
}

std::vector<Json> messages(const HostRun& run, const std::string& cb) {
  std::vector<Json> out;
  for (const auto& line : run.lines) {
    if (line.value("callback", "") == cb) out.push_back(line["result"]["message"]);
  }
  return out;
}

const Json kTwoColumns = {{"range", {{"a", "b", "c"}, {"x"}}}, {"value", {1}}};

TEST(PickerSheetHostAppTest, SelectionIsPaddedAndOkAnswersIt) {
  Script script;
  script.show(kTwoColumns);
  script.settle();
  // The first column shows its second row in the band, the second its only row.
  script.add(Json{{"find", "b"}});
  script.add(Json{{"tap", "OK"}});
  script.settle();
  // Gone after its hide: a new one may open and shows the out-of-range value as row 0.
  script.show({{"range", {{"a", "b"}}}, {"value", {5}}}, "ok2");
  script.settle();
  script.add(Json{{"tap", "OK"}});
  script.settle();
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(messages(run, "ok"), (std::vector<Json>{{1, 0}}));
  EXPECT_EQ(messages(run, "ok2"), (std::vector<Json>{{5}}));
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["found"].size(), 1u) << found[0].dump();
}

TEST(PickerSheetHostAppTest, WheelChangesReportEveryColumnAndUpdateKeepsTheColumns) {
  Script script;
  script.show(kTwoColumns);
  script.settle();
  // One row up on the first column: from "b" to "c".
  script.add(Json{{"drag", {{90, 687}, {90, 665}, {90, 643}}}});
  script.settle();
  // No "range": the columns stay, the wheels move.
  script.exec("updatePicker", Json::array({{{"value", {0, 0}}}}));
  script.add(Json{{"find", "a"}});
  script.add(Json{{"tap", "Cancel"}});
  script.settle();
  HostRun run = play(script);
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
  Script script;
  script.show({{"range", {{"a"}, "loose"}}, {"value", {0}}});
  script.settle();
  script.add(Json{{"find", "a"}});
  script.add(Json{{"tap", "OK"}});
  script.settle();
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0]["found"].empty()) << found[0].dump();
  EXPECT_EQ(messages(run, "ok"), (std::vector<Json>{{0}}));
}

}  // namespace
