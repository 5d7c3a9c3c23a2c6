// A hostile page: every action of every feature, called with arguments of every wrong shape and
// with numbers no type holds. The app must print only JSON, answer each callback at most once and
// live to the end of the script.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "runtime/core/CoreFeatureList.h"
#include "tests/plugins/invocation/PluginOperations.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::HostRun;

// Argument lists of the wrong shapes; "@" stands for a callback id unique to the call.
std::vector<Json> hostileArguments() {
  const std::uint64_t twoTo63 = std::uint64_t{1} << 63;
  return {
      Json::array(),
      Json::array({nullptr}),
      Json::array({"@", "@", "@", "@"}),
      Json::array({1e300, -1e300, twoTo63, std::numeric_limits<std::int64_t>::min()}),
      Json::array({"@",
                   {{"delay", 1e300},
                    {"duration", 1e308},
                    {"current", 1e300},
                    {"value", {1e300}},
                    {"startTime", 1e300},
                    {"setMonth", twoTo63}},
                   "@"}),
      Json::array({Json::array(), Json::object(), Json::array({Json::array()}), "@"}),
      Json::array({true, "@", {"@", 1e300, {{"a", nullptr}}}, -1, 0.5}),
      Json{{"not", "an array"}},
      Json::array({"", "", "", ""}),
      Json::array({"@", "@", Json::array({"@", "@", "@", "@", "@"}), "@", "@"}),
      // Negative and huge sizes, fractions beyond 32 bits.
      Json::array({"@",
                   -1,
                   {{"width", -1e300},
                    {"height", -5},
                    {"quality", 1e300},
                    {"index", -2147483649.0},
                    {"size", -1},
                    {"crop", {{"width", -1}, {"height", 1e300}}}},
                   -2147483649.5,
                   "@"}),
  };
}

// Replaces every "@" in `value` by a fresh callback id, collecting them.
Json withIds(const Json& value, const std::string& prefix, std::vector<std::string>& ids) {
  if (value.is_string() && value == "@") {
    ids.push_back(prefix + "_" + std::to_string(ids.size()));
    return ids.back();
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(withIds(item, prefix, ids));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, item] : value.items()) out[key] = withIds(item, prefix, ids);
    return out;
  }
  return value;
}

TEST(HostilePageHostAppTest, EveryActionWithWrongArgumentsIsAnsweredAtMostOnceAndNothingCrashes) {
  // Every feature of the app's table with its plug-in class.
  const auto features = omvi::core::CoreFeatureList().featureClasses();
  std::vector<std::string> classes;
  for (const auto& [feature, className] : features) classes.push_back(className);
  const auto operations = invocation_test::pageOperations(classes);
  ASSERT_EQ(operations.size(), 18u) << "every plug-in class lists its operations";
  const std::vector<Json> shapes = hostileArguments();
  omvi::testing::PageScript script;
  std::size_t calls = 0;
  for (const auto& [feature, className] : features) {
    auto found = operations.find(className);
    if (found == operations.end()) continue;
    for (const std::string& action : found->second) {
      for (std::size_t s = 0; s < shapes.size(); ++s) {
        std::vector<std::string> ids;
        const std::string prefix = feature + "." + action + "." + std::to_string(s);
        const Json args = withIds(shapes[s], prefix, ids);
        if (s % 2 == 0) {
          script.exec(feature, action, args);
        } else {
          script.execSync(feature, action, args);
        }
        ++calls;
      }
    }
  }
  script.advance(5).waitIdle();
  // The page is still served after it all.
  script.execSync("Invocation", "__newObject", Json::array({"NSObject"}));
  HostRun run = invocation_test::playPage(script);
  EXPECT_GT(calls, 1000u);
  ASSERT_NE(run.status, -1) << "hostapp ended abnormally: " << run.errors.substr(0, 4000);
  EXPECT_TRUE(run.unparsed.empty()) << (run.unparsed.empty() ? "" : run.unparsed.front());
  // Each callback id: at most one final answer, and nothing after it.
  std::map<std::string, int> finals;
  for (const auto& line : run.lines) {
    if (!line.contains("callback") || !line["callback"].is_string()) continue;
    const std::string id = line["callback"].get<std::string>();
    EXPECT_FALSE(id.empty()) << "an empty callback id was answered: " << line.dump();
    EXPECT_EQ(finals[id], 0) << "answered after its final answer: " << line.dump();
    const Json& result = line["result"];
    if (!(result.is_object() && result.value("keepCallback", false) == true)) ++finals[id];
  }
  EXPECT_EQ(run.errors.find("dropped a second answer"), std::string::npos)
      << run.errors.substr(run.errors.find("dropped a second answer") == std::string::npos
                               ? 0
                               : run.errors.find("dropped a second answer"),
                           400);
  // Shapes the operations go on without are told on standard error, naming the line.
  EXPECT_NE(run.errors.find(": warning: "), std::string::npos);
  const auto answers = run.syncAnswers();
  ASSERT_FALSE(answers.empty());
  EXPECT_EQ(Json::parse(answers.back(), nullptr, false).value("className", ""), "NSObject");
}

}  // namespace
