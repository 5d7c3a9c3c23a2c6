// The widget module in hostapp: opened at launch from Frameworks/ beside the executable, its
// entry class reached by pages through the invocation bridge; without it the app runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::commandOutput;
using omvi::testing::HostRun;

constexpr char kEntryClass[] = "KRXSDKModulesOstrandBusinessWidgetIndexSwift";
constexpr char kModuleFile[] = "libomvimoduleOstrandBusinessWidget.so";
// The two libraries the module needs. Without the module, hostAppWith links both of them; with the
// module, it links only the first, so the module's load fails and its log line names the second.
const std::vector<std::string> kFrameworkStubs = {"libTarvoKRXFoundation.so",
                                                  "libTarvoKRXExtAPI.so"};

// The fixed answer expected for s_requestPinBusinessWidgetByJs. It is compared whole, as the value
// of a basic answer.
constexpr char kPinText[] =
    "{\"code\":0,\"msg\":\"iOS 不允许 App "
    "一键添加桌面小组件，请在桌面长按后从小组件列表手动添加经营看板\"}";
// The fixed answer expected for s_getBusinessWidgetStatusByJs.
constexpr char kStatusText[] = "{\"code\":0,\"msg\":\"iOS 暂不支持安卓实时看板\"}";

// One synchronous call of the Invocation bridge. Each call adds one entry to syncAnswers, in
// script order, and parsedAnswers relies on that order.
Json invocation(const std::string& action, const Json& args) {
  return Json{{"execSync", "Invocation"}, {"action", action}, {"args", args}};
}

// A call with the entry class as the target. The empty array is for selectors that take no
// arguments.
Json invoke(const std::string& selector, const Json& arguments = Json::array()) {
  return invocation("invoke", Json::array({kEntryClass, selector, arguments}));
}

// The page a script of the application plays against the module, and a call of another feature.
omvi::testing::PageScript widgetPage() {
  // Twelve calls give twelve answers, in this order: 0 import, 1 inheritList, 2–4 sync with "{}",
  // "" and null, 5 pin, 6 refresh, 7 status, 8–10 the others, and 11 an inheritList that names no
  // module class. Answer 11 is therefore the same whether or not the module loaded.
  return omvi::testing::PageScript({
      invocation("import", Json::array({kEntryClass})),
      invocation("__inheritList", Json::array({kEntryClass})),
      invoke("s_syncBusinessWidgetByJs:", Json::array({{{"type", "string"}, {"value", "{}"}}})),
      invoke("s_syncBusinessWidgetByJs:", Json::array({{{"type", "string"}, {"value", ""}}})),
      invoke("s_syncBusinessWidgetByJs:", Json::array({{{"type", "null"}}})),
      invoke("s_requestPinBusinessWidgetByJs"),
      invoke("s_refreshBusinessWidgetByJs"),
      invoke("s_getBusinessWidgetStatusByJs"),
      invoke("s_requestFloatingPermissionByJs"),
      invoke("s_stopBusinessLiveNotificationByJs"),
      invoke("s_openPromotedNotificationSettingsByJs"),
      invocation("__inheritList", Json::array({"NSMutableArray"})),
  });
}

std::vector<Json> parsedAnswers(const HostRun& run) {
  std::vector<Json> answers;
  for (const std::string& text : run.syncAnswers()) {
    answers.push_back(Json::parse(text, nullptr, false));
  }
  return answers;
}

// Invocation's answer to a call naming the entry class while no module registered it.
bool isUnknownClass(const Json& answer) {
  // This is the bridge's error shape for an unregistered class: code -3 and a message that opens
  // with the entry class's name in quotes. An answer with no code reads as 0 and fails.
  return answer.is_object() && answer.value("code", 0) == -3 &&
         answer.value("message", "").starts_with(std::string("no class \"") + kEntryClass + "\"");
}

std::vector<std::string> moduleLogLines(const HostRun& run) {
  std::vector<std::string> lines;
  std::istringstream in(run.errors);
  for (std::string line; std::getline(in, line);) {
    // Keeps only the stderr lines that name the module. The run with the build's own hostapp
    // expects none; the runs from hostAppWith expect exactly one.
    if (line.find("omvimoduleOstrandBusinessWidget") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// hostapp in a folder of the test's own whose Frameworks/ holds `frameworks` from the build's.
// A hard link, so that the loader takes the run-path's $ORIGIN from the new place.
fs::path hostAppWith(const std::vector<std::string>& frameworks) {
  const fs::path built = OMVI_HOSTAPP_PATH;
  const fs::path folder = omvi::testing::sandbox() / "bin";
  fs::create_directories(folder / "Frameworks");
  // With the error_code overload, a failed hard link falls back to a copy instead of throwing.
  std::error_code ec;
  fs::create_hard_link(built, folder / "hostapp", ec);
  if (ec) fs::copy_file(built, folder / "hostapp");
  // Each symlink points back into the build's Frameworks/. Only the listed names exist in the new
  // folder, so any other library the loader looks for under $ORIGIN/Frameworks is absent.
  for (const std::string& framework : frameworks) {
    fs::create_symlink(built.parent_path() / "Frameworks" / framework,
                       folder / "Frameworks" / framework);
  }
  return folder / "hostapp";
}

HostRun play(const fs::path& hostapp) {
  // Every test plays the same page; only the executable, and with it the Frameworks/ beside it,
  // changes.
  return widgetPage().play({.hostapp = hostapp.string(), .manualClock = false});
}

TEST(WidgetModuleHostAppTest, PagesReachTheEntryClassByNameAndGetItsFixedAnswers) {
  // The build's own executable, with its full Frameworks/, so the module loads.
  HostRun run = play(OMVI_HOSTAPP_PATH);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(moduleLogLines(run).empty()) << run.errors;
  const std::vector<Json> answers = parsedAnswers(run);
  const Json no = {{"type", "basic"}, {"value", false}};
  const std::vector<Json> expected = {
      {{"InstanceMethod", {"init"}},
       {"ClassMethod",
        {"s_syncBusinessWidgetByJs:", "s_requestPinBusinessWidgetByJs",
         "s_refreshBusinessWidgetByJs", "s_getBusinessWidgetStatusByJs",
         "s_requestFloatingPermissionByJs", "s_stopBusinessLiveNotificationByJs",
         "s_openPromotedNotificationSettingsByJs"}}},
      Json::array({kEntryClass, "NSObject"}),
      no,
      no,
      no,
      {{"type", "basic"}, {"value", kPinText}},
      no,
      {{"type", "basic"}, {"value", kStatusText}},
      no,
      no,
      no,
      Json::array({"NSMutableArray", "NSArray", "NSObject"}),
  };
  ASSERT_EQ(answers.size(), expected.size()) << run.errors;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers[i], expected[i]);
  }
}

TEST(WidgetModuleHostAppTest, WithoutTheModuleTheAppRunsTheSamePageAndLogsItOnce) {
  // Both libraries the module needs are present, but the module file is not.
  HostRun run = play(hostAppWith(kFrameworkStubs));
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto logged = moduleLogLines(run);
  ASSERT_EQ(logged.size(), 1u) << run.errors;
  EXPECT_NE(logged[0].find("not loaded"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find(kModuleFile), std::string::npos) << logged[0];

  const std::vector<Json> answers = parsedAnswers(run);
  ASSERT_EQ(answers.size(), 12u);
  // The entry class is unknown: every call naming it answers the bridge's error.
  for (std::size_t i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(isUnknownClass(answers[i])) << answers[i];
  }
  EXPECT_EQ(answers[11], Json::array({"NSMutableArray", "NSArray", "NSObject"}));
}

TEST(WidgetModuleHostAppTest, AModuleWhoseFrameworksAreMissingIsNotLoaded) {
  // The module is present with only its first dependency, so the second cannot be resolved when
  // the module is opened.
  HostRun run = play(hostAppWith({kModuleFile, kFrameworkStubs[0]}));
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto logged = moduleLogLines(run);
  ASSERT_EQ(logged.size(), 1u) << run.errors;
  EXPECT_NE(logged[0].find(kFrameworkStubs[1]), std::string::npos) << logged[0];
  const std::vector<Json> answers = parsedAnswers(run);
  ASSERT_EQ(answers.size(), 12u);
  // Answer 5, the pin call, stands for every call that needs the class.
  EXPECT_TRUE(isUnknownClass(answers[5])) << answers[5];
}

TEST(WidgetModuleHostAppTest, HostappFindsItsFrameworksThroughItsRunPathAndLinksNoneOfThem) {
  // readelf -d lists the dynamic section, which holds the run path and the libraries hostapp is
  // linked against.
  const std::string dynamic = commandOutput(std::string("readelf -d '") + OMVI_HOSTAPP_PATH + "'");
  EXPECT_NE(dynamic.find("(RUNPATH)            Library runpath: [$ORIGIN/Frameworks"),
            std::string::npos)
      << dynamic;
  // No linked library may contain the prefix that both dependency names share. They are reached
  // only through the run path, when the module is opened at launch.
  EXPECT_EQ(dynamic.find("Tarvo"), std::string::npos);
  EXPECT_EQ(dynamic.find(kModuleFile), std::string::npos);
  const fs::path frameworks = fs::path(OMVI_HOSTAPP_PATH).parent_path() / "Frameworks";
  EXPECT_TRUE(fs::is_regular_file(frameworks / kModuleFile));
  for (const std::string& stub : kFrameworkStubs) {
    EXPECT_TRUE(fs::is_regular_file(frameworks / stub)) << stub;
  }
}

}  // namespace
