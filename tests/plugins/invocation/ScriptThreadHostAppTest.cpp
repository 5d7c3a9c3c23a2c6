// Every operation of every feature called synchronously from the page's script thread, with
// arguments of the shapes pages send and of wrong ones: whatever views an operation touches, it
// touches them on the main thread. The sanitizer build stops on the main-thread assertion, so a
// run that ends early names the operation that broke the rule; the sweep goes on after it and
// lists them all.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "runtime/core/CoreFeatureList.h"
#include "tests/plugins/invocation/PluginOperations.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::HostRun;

struct Call {
  std::string feature;
  std::string action;
  Json args;
};

// Argument lists: the forms the features' operations take (a callback id first; a list of
// parameters second; an id, a list and a callback id; options) and wrong ones.
std::vector<Json> argumentShapes(const std::string& id) {
  return {
      Json::array(),
      Json::array({id}),
      Json::array({id, Json::object()}),
      Json::array({nullptr, Json::array({"text", id, "title", "button"})}),
      Json::array({nullptr, Json::array({"text", Json::object()})}),
      Json::array({nullptr, Json::array({Json::object(), id, "object"})}),
      Json::array({"object", Json::array({"text", Json::object()}), id}),
      Json::array({"object", Json::array({id, Json::object()})}),
      Json::array({"object", "page", Json::object(), id}),
      Json::array({Json::object(), id}),
      Json::array({true, 1, "text", Json::array(), Json::object()}),
  };
}

// The window feature takes its operations by name: as the reference lists them, those that close
// or take windows apart last.
const char* const kWindowOperations[] = {"NWindow",
                                         "createView",
                                         "show",
                                         "showBehind",
                                         "hide",
                                         "setVisible",
                                         "setContentVisible",
                                         "startAnimation",
                                         "drag",
                                         "load",
                                         "loadData",
                                         "reload",
                                         "stop",
                                         "back",
                                         "forward",
                                         "canBack",
                                         "canForward",
                                         "evalJS",
                                         "setCssText",
                                         "setCssFile",
                                         "appendPreloadJsFile",
                                         "setPreloadJsFile",
                                         "overrideUrlLoading",
                                         "overrideResourceRequest",
                                         "setBounce",
                                         "resetBounce",
                                         "beginPullToRefresh",
                                         "endPullToRefresh",
                                         "setPullToRefresh",
                                         "postMessageToOmviNView",
                                         "checkRenderedContent",
                                         "test",
                                         "setcallbackid",
                                         "getMetrics",
                                         "setFavoriteOptions",
                                         "setShareOptions",
                                         "setOption",
                                         "setSoftinputTemporary",
                                         "updateSubNViews",
                                         "append",
                                         "appendNativeView",
                                         "createGroup",
                                         "setSelectIndex",
                                         "setTitleNViewButtonStyle",
                                         "setTitleNViewButtonBadge",
                                         "removeTitleNViewButtonBadge",
                                         "showTitleNViewButtonRedDot",
                                         "hideTitleNViewButtonRedDot",
                                         "setTitleNViewSearchInputFocus",
                                         "setTitleNViewSearchInputText",
                                         "addEventListener",
                                         "removeEventLisenter",
                                         "getFavoriteOptions",
                                         "getShareOptions",
                                         "findViewById",
                                         "clear",
                                         "removeNativeView",
                                         "remove",
                                         "removeFromParent",
                                         "close"};
const char* const kWindowSyncOperations[] = {
    "isVisible",        "needTouchEvent",   "getTopWebview",
    "enumWindow",       "getLaunchWebview", "getSecondWebview",
    "currentWebview",   "getSelfWindow",    "getOption",
    "getUrl",           "getTitle",         "getDisplayWebview",
    "findWindowByName", "opener",           "opened",
    "parent",           "children",         "getSafeAreaInsets",
    "isFullScreen",     "getSubNViews",     "getTitleNViewSearchInputText"};

TEST(ScriptThreadHostAppTest, EveryOperationCalledFromTheScriptThreadTouchesViewsOnTheMainThread) {
  const auto features = omvi::core::CoreFeatureList().featureClasses();
  std::vector<std::string> classes;
  for (const auto& [feature, className] : features) classes.push_back(className);
  const auto operations = invocation_test::pageOperations(classes);
  ASSERT_EQ(operations.size(), 18u) << "every plug-in class lists its operations";
  std::vector<Call> calls;
  std::set<std::string> swept;
  for (const auto& [feature, className] : features) {
    auto found = operations.find(className);
    // A class behind several features is swept once.
    if (found == operations.end() || !swept.insert(className).second) continue;
    for (const std::string& action : found->second) {
      for (const Json& args : argumentShapes("cb" + std::to_string(calls.size()))) {
        calls.push_back({feature, action, args});
      }
    }
  }
  // A window of the page's own, made from the script thread, then every window operation on it.
  for (const char* operation : kWindowOperations) {
    for (const Json& parameters :
         {Json::array(), Json::array({"about:blank", Json::object(), "cbw", "", Json::object()})}) {
      calls.push_back({"NWindow", "execMethod",
                       Json::array({"NWindow", operation, Json::array({"w1", parameters})})});
    }
  }
  for (const char* operation : kWindowSyncOperations) {
    calls.push_back({"NWindow", "syncExecMethod",
                     Json::array({"NWindow", operation, Json::array({"w1", Json::array()})})});
    calls.push_back({"NWindow", "NViewsyncExecMethod",
                     Json::array({nullptr, nullptr, std::string("JSWindow_Sync_") + operation + ":",
                                  Json::array({"w1", Json::array()})})});
  }
  EXPECT_GT(calls.size(), 2000u);

  // Played in runs from the first call not yet played; a run that stops names its last call.
  std::vector<std::string> offenders;
  std::size_t next = 0;
  int runs = 0;
  while (next < calls.size() && runs < 400) {
    ++runs;
    omvi::testing::PageScript script;
    for (std::size_t i = next; i < calls.size(); ++i) {
      script.execSync(calls[i].feature, calls[i].action, calls[i].args)
          .with({{"thread", "script"}});
    }
    const HostRun run = script.play({.waitForIdle = false});
    // Each call played prints its answer, the call's error or its line's error.
    const std::size_t answered =
        run.with("sync").size() + run.with("exec").size() + run.with("line").size();
    if (run.errors.find("must be called on the main thread") == std::string::npos) {
      EXPECT_EQ(next + answered, calls.size())
          << "status " << run.status << "\n"
          << run.errors.substr(run.errors.size() > 4000 ? run.errors.size() - 4000 : 0);
      break;
    }
    const Call& offender = calls[next + answered];
    const auto where = run.errors.find("must be called on the main thread");
    const auto start = run.errors.rfind('\n', where);
    offenders.push_back(offender.feature + "." + offender.action + " " + offender.args.dump() +
                        ": " +
                        run.errors.substr(start == std::string::npos ? 0 : start + 1,
                                          where - (start == std::string::npos ? 0 : start + 1)));
    // The operation is named once; the sweep goes on with the next one.
    next += answered + 1;
    auto same = [&](const Call& call) {
      return call.feature == offender.feature && call.action == offender.action &&
             (call.feature != "NWindow" || call.args.at(1) == offender.args.at(1));
    };
    while (next < calls.size() && same(calls[next])) ++next;
  }
  std::string list;
  for (const auto& offender : offenders) list += "\n  " + offender;
  EXPECT_TRUE(offenders.empty()) << offenders.size() << " operations touched views off the main "
                                 << "thread:" << list;
}

}  // namespace
