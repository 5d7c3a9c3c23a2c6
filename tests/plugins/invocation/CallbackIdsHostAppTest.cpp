// Callback ids across the plug-ins: every call that names one is answered exactly once, a call
// naming an id already answered is answered again, and a call without a usable id (empty, or not
// text) is answered nowhere.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/plugins/invocation/PluginOperations.h"
#include "tests/support/PageScript.h"

namespace {

struct Case {
  const char* feature;
  const char* action;
  Json args;  // "@" stands for the callback id
};

// `args` with "@" replaced by `id`.
Json withId(const Json& args, const Json& id) {
  Json out = Json::array();
  for (const Json& item : args) out.push_back(item == "@" ? id : item);
  return out;
}

// The page script of one call and a wait until everything settled.
omvi::testing::PageScript callLine(const Case& c, const Json& id) {
  return omvi::testing::exec(c.feature, c.action, withId(c.args, id)).waitIdle();
}

TEST(CallbackIdsHostAppTest, EachCallIsAnsweredOnceAndUnusableIdsNowhere) {
  // Operations that answer without the user or a registered service.
  const std::vector<Case> cases = {
      {"Storage", "getItemAsync", Json::array({"@", "missing"})},
      {"Storage", "getAllKeysAsync", Json::array({"@", Json::array()})},
      {"File", "requestFileSystem", Json::array({"@", Json::array({2})})},
      {"File", "getFileInfo", Json::array({"@", {{"filePath", "_doc/none"}}})},
      {"Zip", "compress", Json::array({"_doc/none", "_doc/none.zip", "@"})},
      {"Zip", "decompress", Json::array({"_doc/none.zip", "_doc/out", "@"})},
      {"Navigator", "requestPermission", Json::array({"CAMERA", "@"})},
      {"Cache", "calculate", Json::array({"@"})},
      {"Proximity", "getCurrentProximity", Json::array({"@"})},
      {"Speech", "startRecognize", Json::array({"@", {{"lang", "fr-fr"}}})},
  };
  omvi::testing::PageScript script;
  for (const Case& c : cases) {
    const std::string id = std::string(c.feature) + "." + c.action;
    script += callLine(c, id) + callLine(c, id) + callLine(c, "") + callLine(c, 5) +
              callLine(c, Json{{"id", id}});
  }
  auto run = invocation_test::playPage(script);
  ASSERT_NE(run.status, -1) << run.errors;
  std::map<std::string, int> finals;
  std::map<std::string, int> afterFinal;
  for (const auto& line : run.lines) {
    if (!line.contains("callback")) continue;
    const std::string id = line["callback"].get<std::string>();
    EXPECT_FALSE(id.empty()) << line.dump();
    // Answers after an answered call's last one are the next call's: at most two calls.
    if (finals[id] == 2) ++afterFinal[id];
    const Json& result = line["result"];
    if (!(result.is_object() && result.value("keepCallback", false))) ++finals[id];
  }
  for (const Case& c : cases) {
    const std::string id = std::string(c.feature) + "." + c.action;
    SCOPED_TRACE(id);
    EXPECT_EQ(finals[id], 2) << "two calls named the id: each is answered once";
    EXPECT_EQ(afterFinal[id], 0);
  }
  EXPECT_EQ(run.errors.find("dropped a second answer"), std::string::npos) << run.errors;
}

}  // namespace
