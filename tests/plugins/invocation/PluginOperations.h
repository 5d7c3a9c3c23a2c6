#pragma once

// The page operations of plug-in classes, asked of hostapp through the "Invocation" feature: the
// one-argument instance methods each class and its superclasses below PGPlugin declare.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/PageScript.h"

namespace invocation_test {

inline omvi::testing::HostRun playPage(const omvi::testing::PageScript& script) {
  return script.play();
}

// The synchronous answers of one run of `calls` ("import" or "__inheritList" of each name).
inline std::vector<Json> askEach(const std::string& action, const std::vector<std::string>& names) {
  omvi::testing::PageScript script;
  for (const std::string& name : names) script.execSync("Invocation", action, Json::array({name}));
  std::vector<Json> out;
  for (const std::string& text : playPage(script).syncAnswers()) {
    out.push_back(Json::parse(text, nullptr, false));
  }
  out.resize(names.size());
  return out;
}

// Selectors without their colon, by class.
inline std::map<std::string, std::vector<std::string>> pageOperations(
    const std::vector<std::string>& classes) {
  const std::vector<Json> chains = askEach("__inheritList", classes);
  std::set<std::string> ancestors;
  for (const Json& chain : chains) {
    if (!chain.is_array()) continue;
    for (const Json& name : chain) {
      if (name == "PGPlugin") break;
      ancestors.insert(name.get<std::string>());
    }
  }
  const std::vector<std::string> names(ancestors.begin(), ancestors.end());
  const std::vector<Json> listed = askEach("import", names);
  std::map<std::string, std::vector<std::string>> declared;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!listed[i].is_object()) continue;
    for (const Json& method : listed[i].value("InstanceMethod", Json::array())) {
      const std::string selector = method.get<std::string>();
      if (selector.size() > 1 && selector.find(':') == selector.size() - 1) {
        declared[names[i]].push_back(selector.substr(0, selector.size() - 1));
      }
    }
  }
  std::map<std::string, std::vector<std::string>> out;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (!chains[i].is_array()) continue;
    std::set<std::string> seen;
    for (const Json& name : chains[i]) {
      if (name == "PGPlugin") break;
      for (const std::string& op : declared[name.get<std::string>()]) {
        if (seen.insert(op).second) out[classes[i]].push_back(op);
      }
    }
  }
  return out;
}

}  // namespace invocation_test
