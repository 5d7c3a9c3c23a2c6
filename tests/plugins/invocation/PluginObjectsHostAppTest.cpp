// Plug-in objects a page makes through the "Invocation" feature: every page operation of every
// feature's plug-in, sent through the object bridge with no call object or a wrong one, is refused
// and the app goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/plugins/invocation/PluginOperations.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::HostRun;

// The plug-in class of every feature of the app's table.
const std::vector<std::string> kPluginClasses = {
    "PGUI",     "PGNativeUI",      "PGNativeObj",     "PGInvocation", "PGAudio",
    "PGFile",   "PGCache",         "PGLog",           "PGNavigator",  "PGNStorage",
    "PGXHR",    "PGZip",           "PGPushActualize", "PGSpeech",     "PGGallery",
    "PGCamera", "PGAccelerometer", "PGProximity"};

HostRun play(const std::vector<Json>& script) {
  return invocation_test::playPage(omvi::testing::PageScript(script));
}

Json objectsSync(const std::string& action, const Json& args) {
  return Json{{"execSync", "Invocation"}, {"action", action}, {"args", args}};
}

TEST(PluginObjectsHostAppTest, EveryPageOperationWithoutACallObjectIsRefusedAndTheAppGoesOn) {
  const auto plugins = invocation_test::pageOperations(kPluginClasses);
  ASSERT_EQ(plugins.size(), kPluginClasses.size());
  for (const auto& [className, operations] : plugins) {
    EXPECT_FALSE(operations.empty()) << className;
  }
  // The argument lists a page may give in place of the call object.
  const std::vector<Json> wrongCalls = {
      Json::array(),
      Json::array({Json{{"type", "string"}, {"value", "x"}}}),
      Json::array({Json{{"type", "null"}}}),
      Json::array(
          {Json{{"type", "number"}, {"value", 7}}, Json{{"type", "string"}, {"value", "y"}}}),
  };
  std::vector<Json> script;
  std::size_t calls = 0;
  int key = 0;
  for (const auto& [className, operations] : plugins) {
    script.push_back(objectsSync("__newObject", {className}));
    const std::string object = "native_" + std::to_string(++key);
    for (const std::string& selector : operations) {
      for (const Json& arguments : wrongCalls) {
        script.push_back(objectsSync("__exec", {object, selector, arguments}));
        ++calls;
      }
    }
  }
  // Still alive: a plain call after them all is answered.
  script.push_back(objectsSync("__newObject", {"NSMutableArray"}));
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors.substr(0, 4000);
  EXPECT_TRUE(run.unparsed.empty());
  const std::vector<std::string> answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), plugins.size() + calls + 1);
  std::size_t at = 0;
  for (const auto& [className, operations] : plugins) {
    const Json made = Json::parse(answers[at++], nullptr, false);
    EXPECT_EQ(made.value("className", ""), className) << made.dump();
    for (const std::string& selector : operations) {
      for (std::size_t i = 0; i < wrongCalls.size(); ++i) {
        SCOPED_TRACE(className + " " + selector + " " + wrongCalls[i].dump());
        EXPECT_EQ(answers[at++], "null");
      }
    }
  }
  EXPECT_EQ(Json::parse(answers[at], nullptr, false).value("className", ""), "NSMutableArray");
}

}  // namespace
