// The "Invocation" feature end to end: hostapp plays page scripts that reach native classes,
// and the answers and events it prints are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;

// Plays page script lines in hostapp on the wall clock, with the data folder in the test's sandbox.
HostRun playOnWallClock(const std::vector<Json>& script, const Json& device = nullptr) {
  return omvi::testing::PageScript(script).play({.manualClock = false, .device = device});
}

// The synchronous answers in order, each parsed (nil and "null" both null).
std::vector<Json> syncAnswers(const HostRun& run) {
  std::vector<Json> answers;
  for (const std::string& text : run.syncAnswers()) {
    answers.push_back(text == "<nil>" ? Json() : Json::parse(text, nullptr, false));
  }
  return answers;
}

Json sync(const std::string& action, const Json& args) {
  return Json{{"execSync", "Invocation"}, {"action", action}, {"args", args}};
}
Json typed(const std::string& type, const Json& value) {
  return Json{{"type", type}, {"value", value}};
}
Json text(const std::string& value) { return typed("string", value); }
Json number(const Json& value) { return typed("number", value); }
Json object(const std::string& key) { return typed("object", key); }
Json basic(const Json& value) { return typed("basic", value); }
Json stored(const std::string& className, const std::string& key) {
  return Json{{"type", "object"}, {"className", className}, {"value", key}};
}
Json args(std::vector<Json> values) { return Json(std::move(values)); }

// A script and the synchronous answers it should get, keys counted as the bridge counts them.
class Expectations {
 public:
  void add(Json line, Json answer) {
    script.push_back(std::move(line));
    answers.push_back(std::move(answer));
  }
  void command(Json line) { script.push_back(std::move(line)); }
  std::string nextKey() { return "native_" + std::to_string(++keys_); }

  std::vector<Json> script;
  std::vector<Json> answers;

 private:
  int keys_ = 0;
};

void expectAnswers(const HostRun& run, const Expectations& expected) {
  const std::vector<Json> got = syncAnswers(run);
  ASSERT_EQ(got.size(), expected.answers.size()) << run.errors;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (expected.answers[i] == "<any>") continue;
    EXPECT_EQ(got[i], expected.answers[i]) << "answer " << i << " to " << expected.script[i];
  }
}

TEST(InvocationHostAppTest, PagesCreateAndCallNativeObjectsOfEveryBasicType) {
  Expectations e;
  e.add(sync("import", {"NSMutableArray"}), "<any>");
  e.add(sync("__inheritList", {"NSMutableArray"}), Json{"NSMutableArray", "NSArray", "NSObject"});
  const std::string array = e.nextKey();
  e.add(sync("__newObject", {"NSMutableArray"}), stored("NSMutableArray", array));
  e.add(sync("__exec", {array, "addObject:", args({text("a")})}), Json());
  e.add(sync("__exec", {array, "addObject:", args({typed("jsonObject", {{"k", {1, 2}}})})}),
        Json());
  e.add(sync("__exec", {array, "count", Json::array()}), basic(2));
  e.add(sync("__exec", {array, "objectAtIndex:", args({number(0)})}), basic("a"));
  const std::string dictionary = e.nextKey();
  e.add(sync("__exec", {array, "objectAtIndex:", args({number(1)})}),
        stored("NSDictionary", dictionary));
  const std::string list = e.nextKey();
  e.add(sync("__exec", {dictionary, "objectForKey:", args({text("k")})}), stored("NSArray", list));
  e.add(sync("__exec", {list, "componentsJoinedByString:", args({text("-")})}), basic("1-2"));

  // Every scalar type, in as an argument and out as a return value.
  const struct {
    const char* constructor;
    Json value;
    const char* accessor;
  } numbers[] = {
      {"numberWithBool:", typed("boolean", true), "boolValue"},
      {"numberWithChar:", number(-5), "charValue"},
      {"numberWithUnsignedChar:", number(200), "unsignedCharValue"},
      {"numberWithShort:", number(-300), "shortValue"},
      {"numberWithUnsignedShort:", number(65535), "unsignedShortValue"},
      {"numberWithInt:", number(-70000), "intValue"},
      {"numberWithUnsignedInt:", number(4000000000U), "unsignedIntValue"},
      {"numberWithLongLong:", number(-5000000000LL), "longLongValue"},
      {"numberWithUnsignedLongLong:", number(18446744073709551615ULL), "unsignedLongLongValue"},
      {"numberWithFloat:", number(1.5), "floatValue"},
      {"numberWithDouble:", number(-2.25), "doubleValue"},
  };
  for (const auto& row : numbers) {
    const std::string key = e.nextKey();
    e.add(sync("invoke", {"NSNumber", row.constructor, args({row.value})}),
          stored("NSNumber", key));
    e.add(sync("__exec", {key, row.accessor, Json::array()}), basic(row.value["value"]));
  }
  const std::string uuid = e.nextKey();
  e.add(sync("__execStatic", {"NSUUID", "UUID", Json::array()}), stored("NSUUID", uuid));
  e.add(sync("__omviGetAttribute", {uuid, "UUIDString"}), "<any>");
  e.add(sync("invoke", {"NSString", "stringWithString:", args({text("h\xC3\xA9llo")})}),
        basic("h\xC3\xA9llo"));

  const std::string app = e.nextKey();
  e.add(sync("invoke", {"UIApplication", "sharedApplication", Json::array()}),
        stored("UIApplication", app));
  e.add(sync("__omviSetAttribute", {app, "applicationIconBadgeNumber", args({number(7)})}), Json());
  e.add(sync("__omviGetAttribute", {app, "applicationIconBadgeNumber"}), basic(7));
  const std::string device = e.nextKey();
  e.add(sync("invoke", {"UIDevice", "currentDevice", Json::array()}), stored("UIDevice", device));
  e.add(sync("__omviGetAttribute", {device, "systemVersion"}), basic("15.0"));
  const std::string board = e.nextKey();
  e.add(sync("invoke", {"UIPasteboard", "generalPasteboard", Json::array()}),
        stored("UIPasteboard", board));
  e.add(sync("__exec", {board, "setString:", args({text("copied")})}), Json());
  e.add(sync("__omviGetAttribute", {board, "string"}), basic("copied"));

  // Structures: the screen's bounds become a view's frame; a rectangle from the page likewise.
  const std::string screen = e.nextKey();
  e.add(sync("invoke", {"UIScreen", "mainScreen", Json::array()}), stored("UIScreen", screen));
  const std::string bounds = e.nextKey();
  e.add(sync("__exec", {screen, "bounds", Json::array()}),
        Json{{"type", "struct"}, {"value", bounds}});
  const std::string view = e.nextKey();
  e.add(sync("__newObject", {"UIView"}), stored("UIView", view));
  e.add(sync("__exec", {view, "setFrame:", args({typed("struct", bounds)})}), Json());
  e.add(
      sync("__exec",
           {view, "setFrame:", args({typed("CGRect", {{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}})})}),
      Json());
  e.add(sync("__omviSetAttribute", {view, "alpha", args({number(0.25)})}), Json());
  e.add(sync("__omviGetAttribute", {view, "alpha"}), basic(0.25));

  // Released objects are gone.
  e.add(sync("__release", {array}), Json());
  e.add(sync("__exec", {array, "count", Json::array()}), Json());
  ASSERT_EQ(e.script.size(), e.answers.size());

  HostRun run = playOnWallClock(e.script);
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
  const std::vector<Json> got = syncAnswers(run);
  ASSERT_FALSE(got.empty());
  const Json& imported = got[0];
  EXPECT_EQ(imported["ClassMethod"], (Json{"alloc", "arrayWithCapacity:"}));
  const Json& methods = imported["InstanceMethod"];
  EXPECT_NE(std::find(methods.begin(), methods.end(), "addObject:"), methods.end());
  EXPECT_EQ(std::find(methods.begin(), methods.end(), "count"), methods.end())
      << "inherited from NSArray";
  for (std::size_t i = 1; i < got.size(); ++i) {
    if (e.answers[i] != "<any>") continue;
    ASSERT_TRUE(got[i]["value"].is_string());
    EXPECT_EQ(got[i]["value"].get<std::string>().size(), 36u);
  }
}

TEST(InvocationHostAppTest, ViewCallsFromTheScriptThreadRunOnTheMainThread) {
  // The page's script thread makes, changes and lays out views; the debug build stops on any
  // view touched off the main thread, so a clean run with the main thread's answers shows where
  // every call ran.
  auto onScript = [](Json line) {
    line["thread"] = "script";
    return line;
  };
  Expectations e;
  const std::string app = e.nextKey();
  e.add(onScript(sync("invoke", {"UIApplication", "sharedApplication", Json::array()})),
        stored("UIApplication", app));
  const std::string window = e.nextKey();
  e.add(onScript(sync("__omviGetAttribute", {app, "keyWindow"})), "<any>");
  e.add(onScript(sync("__exec", {window, "layoutIfNeeded", Json::array()})), Json());
  e.add(onScript(sync("__Instance", {"allocated", "UIView"})), Json());
  e.add(onScript(sync("__omviSetAttribute", {"allocated", "alpha", args({number(0.75)})})), Json());
  const std::string view = e.nextKey();
  e.add(onScript(sync("__newObject", {"UIView"})), stored("UIView", view));
  const Json rect = {{"x", 5}, {"y", 6}, {"w", 70}, {"h", 80}};
  e.add(onScript(sync("__exec", {view, "setFrame:", args({typed("CGRect", rect)})})), Json());
  e.add(onScript(sync("__omviSetAttribute", {view, "hidden", args({typed("boolean", true)})})),
        Json());
  e.add(onScript(sync("__omviSetAttribute", {view, "alpha", args({number(0.5)})})), Json());
  e.add(onScript(sync("__exec", {view, "layoutIfNeeded", Json::array()})), Json());
  e.add(onScript(sync("__exec", {view, "removeFromSuperview", Json::array()})), Json());
  e.add(onScript(sync("__omviGetAttribute", {view, "alpha"})), basic(0.5));
  e.add(onScript(sync("__omviGetAttribute", {view, "isHidden"})), basic(true));
  e.add(onScript(sync("__omviGetAttribute", {"allocated", "alpha"})), basic(0.75));
  e.add(onScript(sync("__release", {view})), Json());

  HostRun run = playOnWallClock(e.script);
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
  const std::vector<Json> got = syncAnswers(run);
  ASSERT_EQ(got.size(), e.answers.size());
  EXPECT_EQ(got[1], stored("UIWindow", window));
}

TEST(InvocationHostAppTest, BadCallsAnswerNullOrEmptyAndNeverStopTheApp) {
  Expectations e;
  const std::string number7 = e.nextKey();
  e.add(sync("invoke", {"NSNumber", "numberWithInt:", args({number(7)})}),
        stored("NSNumber", number7));
  e.add(sync("import", {"NoSuchClass"}), Json::object());
  e.add(sync("import", {42}), Json());
  e.add(sync("__inheritList", {"NoSuchClass"}), Json());
  e.add(sync("__newObject", {"NoSuchClass"}), Json());
  e.add(sync("invoke", {"NoSuchClass", "new", Json::array()}), Json());
  e.add(sync("invoke", {"NSNumber", "noSuchSelector:", args({number(1)})}), Json());
  e.add(sync("__exec", {number7, "noSuchSelector:", Json::array()}), Json::object());
  e.add(sync("__exec", {"native_999", "intValue", Json::array()}), Json());
  // Missing, extra, mistyped and malformed values leave their parameter unset (zero).
  const std::string zero = e.nextKey();
  e.add(sync("invoke", {"NSNumber", "numberWithInt:", Json::array()}), stored("NSNumber", zero));
  e.add(sync("__exec", {zero, "intValue", Json::array()}), basic(0));
  const std::string extra = e.nextKey();
  e.add(sync("invoke", {"NSNumber", "numberWithInt:", args({number(3), number(4)})}),
        stored("NSNumber", extra));
  e.add(sync("__exec", {extra, "intValue", Json::array()}), basic(3));
  for (const Json& bad : {text("5"), typed("mystery", 5), Json(5), Json{{"value", 5}},
                          typed("struct", number7), typed("object", number7)}) {
    const std::string key = e.nextKey();
    e.add(sync("invoke", {"NSNumber", "numberWithInt:", args({bad})}), stored("NSNumber", key));
    e.add(sync("__exec", {key, "intValue", Json::array()}), basic(0));
  }
  e.add(sync("__exec", {number7, "isEqualToNumber:", args({number(7)})}), basic(false));
  e.add(sync("__exec", {number7, "isEqualToNumber:", args({object(number7)})}), basic(true));
  e.add(sync("__execCFunction", {0, args({number(1), text("s")})}), Json());
  e.add(sync("__execCFunction", {0, Json::array()}), Json());
  e.add(sync("__loadDylib", {"/usr/lib/libc.so.6"}), Json());

  HostRun run = playOnWallClock(e.script);
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
}

TEST(InvocationHostAppTest, PageProtocolsAndBlocksHearNativeCalls) {
  Expectations e;
  // A page object as the alert view's delegate: native code calls it when the user taps.
  e.add(sync("implements",
             {"delegate", "UIAlertViewDelegate", {"alertView:clickedButtonAtIndex:"}, "cbAlert"}),
        stored("JSImplements", "delegate"));
  const std::string alert = e.nextKey();
  e.add(sync("__newObject", {"UIAlertView"}), stored("UIAlertView", alert));
  const std::string initialised = e.nextKey();
  e.add(
      sync("__exec", {alert, "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
                      args({text("Save?"), text("Keep this photo"), object("delegate"),
                            text("Cancel"), text("Keep")})}),
      stored("UIAlertView", initialised));
  e.add(sync("__exec", {alert, "show", Json::array()}), Json());
  e.command(Json{{"wait", "idle"}});
  e.command(Json{{"tap", "Keep"}});
  e.command(Json{{"wait", "callback"}, {"callback", "cbAlert"}});
  const std::string sender = e.nextKey();

  // A page callback as an alert action's handler block.
  const std::string controller = e.nextKey();
  e.add(sync("invoke", {"UIAlertController", "alertControllerWithTitle:message:preferredStyle:",
                        args({text("Share"), typed("null", nullptr), number(1)})}),
        stored("UIAlertController", controller));
  const std::string action = e.nextKey();
  e.add(sync("invoke", {"UIAlertAction", "actionWithTitle:style:handler:",
                        args({text("Send"), number(0), typed("@block(@)", "cbSend")})}),
        stored("UIAlertAction", action));
  e.add(sync("__exec", {controller, "addAction:", args({object(action)})}), Json());
  const std::string app = e.nextKey();
  e.add(sync("invoke", {"UIApplication", "sharedApplication", Json::array()}),
        stored("UIApplication", app));
  const std::string window = e.nextKey();
  e.add(sync("__omviGetAttribute", {app, "keyWindow"}), stored("UIWindow", window));
  const std::string root = e.nextKey();
  e.add(sync("__omviGetAttribute", {window, "rootViewController"}), "<any>");
  e.add(sync("__exec",
             {root, "presentViewController:animated:completion:",
              args({object(controller), typed("boolean", true), typed("block", "cbShown")})}),
        Json());
  e.command(Json{{"wait", "callback"}, {"callback", "cbShown"}});
  e.command(Json{{"tap", "Send"}});
  e.command(Json{{"wait", "callback"}, {"callback", "cbSend"}});
  const std::string sent = e.nextKey();

  HostRun run = playOnWallClock(e.script);
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
  EXPECT_EQ(syncAnswers(run).at(9)["type"], "object") << "the root controller is reachable";

  auto clicked = run.answers("cbAlert");
  ASSERT_EQ(clicked.size(), 1u) << run.errors;
  EXPECT_EQ(clicked[0], (Json{{"status", 1},
                              {"message",
                               {{"method", "alertView:clickedButtonAtIndex:"},
                                {"arguments", {stored("UIAlertView", sender), basic(1)}}}},
                              {"keepCallback", true}}));
  auto shown = run.answers("cbShown");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["message"], Json::array());
  auto chosen = run.answers("cbSend");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(
      chosen[0],
      (Json{{"status", 1}, {"message", {stored("UIAlertAction", sent)}}, {"keepCallback", true}}));
}

TEST(InvocationHostAppTest, LegacyAlertViewOnAnOldSystemShowsOnTheNextTurn) {
  Expectations e;
  e.add(sync("implements",
             {"delegate", "UIAlertViewDelegate", {"alertView:clickedButtonAtIndex:"}, "cbOld"}),
        stored("JSImplements", "delegate"));
  const std::string alert = e.nextKey();
  e.add(sync("__newObject", {"UIAlertView"}), stored("UIAlertView", alert));
  e.add(sync("__exec", {alert, "setDelegate:", args({object("delegate")})}), Json());
  // On such a system every call of an alert view runs later from the main queue, in order, and
  // answers null rather than a value that does not exist yet.
  e.add(sync("__exec", {alert, "addButtonWithTitle:", args({text("Fine")})}), Json());
  e.add(sync("__exec", {alert, "isVisible", Json::array()}), Json());
  e.add(sync("__exec", {alert, "show", Json::array()}), Json());
  e.command(Json{{"wait", "idle"}});
  e.command(Json{{"tap", "Fine"}});
  e.command(Json{{"wait", "callback"}, {"callback", "cbOld"}});

  HostRun run = playOnWallClock(e.script, {{"systemVersion", "6.1"}});
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
  auto clicked = run.answers("cbOld");
  ASSERT_EQ(clicked.size(), 1u) << run.errors;
  EXPECT_EQ(clicked[0]["message"]["arguments"][1], basic(0));
}

}  // namespace
