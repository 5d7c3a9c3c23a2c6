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
  // manualClock false lets timers and waits run on real time; a device object, when given, sets
  // the simulated device's fields, for example systemVersion.
  return omvi::testing::PageScript(script).play({.manualClock = false, .device = device});
}

// The synchronous answers in order, each parsed (nil and "null" both null).
std::vector<Json> syncAnswers(const HostRun& run) {
  std::vector<Json> answers;
  // hostapp prints "<nil>" for a nil answer; every other answer is parsed with exceptions off, so
  // text that is not JSON cannot stop the test.
  for (const std::string& pageText : run.syncAnswers()) {
    answers.push_back(pageText == "<nil>" ? Json() : Json::parse(pageText, nullptr, false));
  }
  return answers;
}

// A script line that runs an Invocation action synchronously; each one yields exactly one entry in
// syncAnswers, in script order.
Json pageSync(const std::string& action, const Json& args) {
  return Json{{"execSync", "Invocation"}, {"action", action}, {"args", args}};
}
Json pageTyped(const std::string& type, const Json& value) {
  return Json{{"type", type}, {"value", value}};
}
Json pageText(const std::string& value) { return pageTyped("string", value); }
Json pageNumber(const Json& value) { return pageTyped("number", value); }
Json pageObject(const std::string& key) { return pageTyped("object", key); }
Json pageBasic(const Json& value) { return pageTyped("basic", value); }
// The form in which an object answer arrives: type "object", its class name and the key under
// which the bridge keeps it.
Json pageStored(const std::string& className, const std::string& key) {
  return Json{{"type", "object"}, {"className", className}, {"value", key}};
}
Json args(std::vector<Json> values) { return Json(std::move(values)); }

// A script and the synchronous answers it should get, keys counted as the bridge counts them.
class Expectations {
 public:
  // add pairs a script line with its expected answer, so answers[i] belongs to script[i]. command
  // adds waits and taps, which give no synchronous answer, so they must not shift that pairing.
  void add(Json line, Json answer) {
    script.push_back(std::move(line));
    answers.push_back(std::move(answer));
  }
  void command(Json line) { script.push_back(std::move(line)); }
  // Predicts the key the bridge gives the next stored object: native_1, native_2 and so on. Every
  // object the bridge stores needs a nextKey call in the same order, even an unused one such as a
  // callback's sender, or every later key is off by one.
  std::string nextKey() { return "native_" + std::to_string(++keys_); }

  std::vector<Json> script;
  std::vector<Json> answers;

 private:
  int keys_ = 0;
};

// The count must match exactly, because a missing or extra answer shifts all the pairings; entries
// of "<any>" are skipped and checked by the test itself.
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
  // import answers the class's own method lists; they are checked after the run.
  e.add(pageSync("import", {"NSMutableArray"}), "<any>");
  e.add(pageSync("__inheritList", {"NSMutableArray"}),
        Json{"NSMutableArray", "NSArray", "NSObject"});
  const std::string array = e.nextKey();
  e.add(pageSync("__newObject", {"NSMutableArray"}), pageStored("NSMutableArray", array));
  // addObject: returns nothing, so its answer is null.
  e.add(pageSync("__exec", {array, "addObject:", args({pageText("a")})}), Json());
  // A jsonObject argument enters as an NSDictionary whose array stays an NSArray; reading them
  // back stores each one under a new key.
  e.add(pageSync("__exec", {array, "addObject:", args({pageTyped("jsonObject", {{"k", {1, 2}}})})}),
        Json());
  e.add(pageSync("__exec", {array, "count", Json::array()}), pageBasic(2));
  // A string element comes back as a basic value, not a stored object, so it takes no key.
  e.add(pageSync("__exec", {array, "objectAtIndex:", args({pageNumber(0)})}), pageBasic("a"));
  const std::string dictionary = e.nextKey();
  e.add(pageSync("__exec", {array, "objectAtIndex:", args({pageNumber(1)})}),
        pageStored("NSDictionary", dictionary));
  const std::string list = e.nextKey();
  e.add(pageSync("__exec", {dictionary, "objectForKey:", args({pageText("k")})}),
        pageStored("NSArray", list));
  e.add(pageSync("__exec", {list, "componentsJoinedByString:", args({pageText("-")})}),
        pageBasic("1-2"));

  // Every scalar type, in as an argument and out as a return value.
  const struct {
    const char* constructor;
    Json value;
    const char* accessor;
  } numbers[] = {
      {"numberWithBool:", pageTyped("boolean", true), "boolValue"},
      {"numberWithChar:", pageNumber(-5), "charValue"},
      {"numberWithUnsignedChar:", pageNumber(200), "unsignedCharValue"},
      {"numberWithShort:", pageNumber(-300), "shortValue"},
      {"numberWithUnsignedShort:", pageNumber(65535), "unsignedShortValue"},
      {"numberWithInt:", pageNumber(-70000), "intValue"},
      {"numberWithUnsignedInt:", pageNumber(4000000000U), "unsignedIntValue"},
      {"numberWithLongLong:", pageNumber(-5000000000LL), "longLongValue"},
      {"numberWithUnsignedLongLong:", pageNumber(18446744073709551615ULL), "unsignedLongLongValue"},
      {"numberWithFloat:", pageNumber(1.5), "floatValue"},
      {"numberWithDouble:", pageNumber(-2.25), "doubleValue"},
  };
  // Each row takes one key, for the number it creates.
  for (const auto& row : numbers) {
    const std::string key = e.nextKey();
    e.add(pageSync("invoke", {"NSNumber", row.constructor, args({row.value})}),
          pageStored("NSNumber", key));
    e.add(pageSync("__exec", {key, row.accessor, Json::array()}), pageBasic(row.value["value"]));
  }
  const std::string uuid = e.nextKey();
  // __execStatic calls a class method, like invoke; the UUIDString answer is left as "<any>" and
  // checked after the run.
  e.add(pageSync("__execStatic", {"NSUUID", "UUID", Json::array()}), pageStored("NSUUID", uuid));
  e.add(pageSync("__omviGetAttribute", {uuid, "UUIDString"}), "<any>");
  // Non-ASCII UTF-8 text passes through unchanged, and a string answer is basic, not stored.
  e.add(pageSync("invoke", {"NSString", "stringWithString:", args({pageText("h\xC3\xA9llo")})}),
        pageBasic("h\xC3\xA9llo"));

  const std::string app = e.nextKey();
  e.add(pageSync("invoke", {"UIApplication", "sharedApplication", Json::array()}),
        pageStored("UIApplication", app));
  e.add(pageSync("__omviSetAttribute", {app, "applicationIconBadgeNumber", args({pageNumber(7)})}),
        Json());
  e.add(pageSync("__omviGetAttribute", {app, "applicationIconBadgeNumber"}), pageBasic(7));
  const std::string device = e.nextKey();
  e.add(pageSync("invoke", {"UIDevice", "currentDevice", Json::array()}),
        pageStored("UIDevice", device));
  e.add(pageSync("__omviGetAttribute", {device, "systemVersion"}), pageBasic("15.0"));
  const std::string board = e.nextKey();
  e.add(pageSync("invoke", {"UIPasteboard", "generalPasteboard", Json::array()}),
        pageStored("UIPasteboard", board));
  e.add(pageSync("__exec", {board, "setString:", args({pageText("copied")})}), Json());
  e.add(pageSync("__omviGetAttribute", {board, "string"}), pageBasic("copied"));

  // Structures: the screen's bounds become a view's frame; a rectangle from the page likewise.
  const std::string screen = e.nextKey();
  e.add(pageSync("invoke", {"UIScreen", "mainScreen", Json::array()}),
        pageStored("UIScreen", screen));
  const std::string bounds = e.nextKey();
  // A struct answer is stored like an object, so it takes a key from the same counter; that key
  // then stands for the struct in setFrame:.
  e.add(pageSync("__exec", {screen, "bounds", Json::array()}),
        Json{{"type", "struct"}, {"value", bounds}});
  const std::string view = e.nextKey();
  e.add(pageSync("__newObject", {"UIView"}), pageStored("UIView", view));
  e.add(pageSync("__exec", {view, "setFrame:", args({pageTyped("struct", bounds)})}), Json());
  e.add(pageSync("__exec", {view, "setFrame:",
                            args({pageTyped("CGRect", {{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}})})}),
        Json());
  e.add(pageSync("__omviSetAttribute", {view, "alpha", args({pageNumber(0.25)})}), Json());
  e.add(pageSync("__omviGetAttribute", {view, "alpha"}), pageBasic(0.25));

  // Released objects are gone.
  e.add(pageSync("__release", {array}), Json());
  e.add(pageSync("__exec", {array, "count", Json::array()}), Json());
  ASSERT_EQ(e.script.size(), e.answers.size());

  HostRun run = playOnWallClock(e.script);
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
  const std::vector<Json> got = syncAnswers(run);
  ASSERT_FALSE(got.empty());
  // NSMutableArray's class methods are exactly alloc and arrayWithCapacity:. Its instance methods
  // hold addObject: but not count, which comes from NSArray, so import lists only a class's own
  // methods.
  const Json& imported = got[0];
  EXPECT_EQ(imported["ClassMethod"], (Json{"alloc", "arrayWithCapacity:"}));
  const Json& methods = imported["InstanceMethod"];
  EXPECT_NE(std::find(methods.begin(), methods.end(), "addObject:"), methods.end());
  EXPECT_EQ(std::find(methods.begin(), methods.end(), "count"), methods.end())
      << "inherited from NSArray";
  // After the import, the only answer left as "<any>" is UUIDString, which must be 36 characters.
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
    // "thread": "script" sends the line from the page's script thread instead of the main thread.
    line["thread"] = "script";
    return line;
  };
  Expectations e;
  const std::string app = e.nextKey();
  e.add(onScript(pageSync("invoke", {"UIApplication", "sharedApplication", Json::array()})),
        pageStored("UIApplication", app));
  const std::string window = e.nextKey();
  // The window's answer is checked after the run as a UIWindow stored under the predicted key.
  e.add(onScript(pageSync("__omviGetAttribute", {app, "keyWindow"})), "<any>");
  e.add(onScript(pageSync("__exec", {window, "layoutIfNeeded", Json::array()})), Json());
  // __Instance stores a new UIView under the page's own name "allocated" instead of a counted key,
  // so it takes no nextKey; later lines address it by that name.
  e.add(onScript(pageSync("__Instance", {"allocated", "UIView"})), Json());
  e.add(onScript(pageSync("__omviSetAttribute", {"allocated", "alpha", args({pageNumber(0.75)})})),
        Json());
  const std::string view = e.nextKey();
  e.add(onScript(pageSync("__newObject", {"UIView"})), pageStored("UIView", view));
  const Json rect = {{"x", 5}, {"y", 6}, {"w", 70}, {"h", 80}};
  e.add(onScript(pageSync("__exec", {view, "setFrame:", args({pageTyped("CGRect", rect)})})),
        Json());
  e.add(onScript(
            pageSync("__omviSetAttribute", {view, "hidden", args({pageTyped("boolean", true)})})),
        Json());
  e.add(onScript(pageSync("__omviSetAttribute", {view, "alpha", args({pageNumber(0.5)})})), Json());
  e.add(onScript(pageSync("__exec", {view, "layoutIfNeeded", Json::array()})), Json());
  // The values set before removeFromSuperview are still read back afterwards.
  e.add(onScript(pageSync("__exec", {view, "removeFromSuperview", Json::array()})), Json());
  e.add(onScript(pageSync("__omviGetAttribute", {view, "alpha"})), pageBasic(0.5));
  e.add(onScript(pageSync("__omviGetAttribute", {view, "isHidden"})), pageBasic(true));
  e.add(onScript(pageSync("__omviGetAttribute", {"allocated", "alpha"})), pageBasic(0.75));
  e.add(onScript(pageSync("__release", {view})), Json());

  HostRun run = playOnWallClock(e.script);
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
  const std::vector<Json> got = syncAnswers(run);
  ASSERT_EQ(got.size(), e.answers.size());
  EXPECT_EQ(got[1], pageStored("UIWindow", window));
}

// An unknown class name answers code -3 with the nearest class's name, whichever action names it,
// while a non-text name answers only null.
TEST(InvocationHostAppTest, BadCallsAnswerNullOrAnErrorAndNeverStopTheApp) {
  // A class name no class has answers the bridge's error with the nearest class.
  const Json noClass = {{"code", -3},
                        {"message", "no class \"NSNumbr\"; the nearest is \"NSNumber\""}};
  Expectations e;
  const std::string number7 = e.nextKey();
  e.add(pageSync("invoke", {"NSNumber", "numberWithInt:", args({pageNumber(7)})}),
        pageStored("NSNumber", number7));
  e.add(pageSync("import", {"NSNumbr"}), noClass);
  e.add(pageSync("import", {42}), Json());
  e.add(pageSync("__inheritList", {"NSNumbr"}), noClass);
  e.add(pageSync("__newObject", {"NSNumbr"}), noClass);
  e.add(pageSync("invoke", {"NSNumbr", "new", Json::array()}), noClass);
  // Unknown selectors on a known class or object are answered, but what they answer is not checked
  // here.
  e.add(pageSync("invoke", {"NSNumber", "noSuchSelector:", args({pageNumber(1)})}), "<any>");
  e.add(pageSync("__exec", {number7, "noSuchSelector:", Json::array()}), "<any>");
  // A key never handed out answers null.
  e.add(pageSync("__exec", {"native_999", "intValue", Json::array()}), Json());
  // Missing, extra, mistyped and malformed values leave their parameter unset (zero).
  const std::string zero = e.nextKey();
  e.add(pageSync("invoke", {"NSNumber", "numberWithInt:", Json::array()}),
        pageStored("NSNumber", zero));
  e.add(pageSync("__exec", {zero, "intValue", Json::array()}), pageBasic(0));
  const std::string extra = e.nextKey();
  e.add(pageSync("invoke", {"NSNumber", "numberWithInt:", args({pageNumber(3), pageNumber(4)})}),
        pageStored("NSNumber", extra));
  e.add(pageSync("__exec", {extra, "intValue", Json::array()}), pageBasic(3));
  // Text "5", an unknown type, a bare number, an object without a type, and a struct or object
  // type naming a number's key all leave the int at 0. Each call still creates a number, so each
  // takes a key.
  for (const Json& bad : {pageText("5"), pageTyped("mystery", 5), Json(5), Json{{"value", 5}},
                          pageTyped("struct", number7), pageTyped("object", number7)}) {
    const std::string key = e.nextKey();
    e.add(pageSync("invoke", {"NSNumber", "numberWithInt:", args({bad})}),
          pageStored("NSNumber", key));
    e.add(pageSync("__exec", {key, "intValue", Json::array()}), pageBasic(0));
  }
  // The scalar 7 compares unequal; passing number7's own key as an object compares equal.
  e.add(pageSync("__exec", {number7, "isEqualToNumber:", args({pageNumber(7)})}), pageBasic(false));
  e.add(pageSync("__exec", {number7, "isEqualToNumber:", args({pageObject(number7)})}),
        pageBasic(true));
  // A null function pointer and loading a system library both answer null, and the run must still
  // end with status 0.
  e.add(pageSync("__execCFunction", {0, args({pageNumber(1), pageText("s")})}), Json());
  e.add(pageSync("__execCFunction", {0, Json::array()}), Json());
  e.add(pageSync("__loadDylib", {"/usr/lib/libc.so.6"}), Json());

  HostRun run = playOnWallClock(e.script);
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
}

// A selector or property the object's class has no method for answers the bridge's error -3,
// naming the nearest method there is, and warns the line; the label's own methods answer.
TEST(InvocationHostAppTest, AnUnknownSelectorOrPropertyAnswersTheErrorWithTheNearestName) {
  // The expected error: code -3 and a message naming the class, the selector and the nearest
  // method.
  auto noMethod = [](const std::string& cls, const std::string& selector,
                     const std::string& nearest) {
    return Json{{"code", -3},
                {"message",
                 cls + " has no method \"" + selector + "\"; the nearest is \"" + nearest + "\""}};
  };
  Expectations e;
  const std::string label = e.nextKey();
  e.add(pageSync("__newObject", {"UILabel"}), pageStored("UILabel", label));
  // UILabel's own lists hold only text and setText:, yet the nearest names found below include
  // respondsToSelector: and alloc, so the search reaches beyond the class's own methods.
  e.add(pageSync("import", {"UILabel"}),
        Json{{"InstanceMethod", {"text", "setText:"}}, {"ClassMethod", Json::array()}});
  e.add(pageSync("__exec", {label, "setText:", args({pageText("Hello")})}), Json());
  e.add(pageSync("__exec", {label, "text", Json::array()}), pageBasic("Hello"));
  e.add(pageSync("__exec", {label, "noSuchSelector", Json::array()}),
        noMethod("UILabel", "noSuchSelector", "respondsToSelector:"));
  e.add(pageSync("__exec", {label, "setTxt:", args({pageText("x")})}),
        noMethod("UILabel", "setTxt:", "setText:"));
  e.add(pageSync("__omviGetAttribute", {label, "texts"}), noMethod("UILabel", "texts", "text"));
  // A property name is tried as its setter, so "alpah" becomes setAlpah:, and its nearest name is
  // setAlpha:.
  e.add(pageSync("__omviSetAttribute", {label, "alpah", args({pageNumber(1)})}),
        noMethod("UILabel", "setAlpah:", "setAlpha:"));
  e.add(pageSync("invoke", {"UILabel", "allco", Json::array()}),
        noMethod("UILabel", "allco", "alloc"));
  // After the failed calls, the label still answers its text.
  e.add(pageSync("__omviGetAttribute", {label, "text"}), pageBasic("Hello"));

  HostRun run = playOnWallClock(e.script);
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
  for (const char* warning :
       {"line 5: warning: Invocation.__exec: argument 1 (selector) \"noSuchSelector\" names no "
        "method of UILabel: the call answers error -3; the nearest is \"respondsToSelector:\"",
        "line 8: warning: Invocation.__omviSetAttribute: argument 1 (property) \"alpah\" "
        "(\"setAlpah:\") names no method of UILabel: the call answers error -3; the nearest is "
        "\"setAlpha:\""}) {
    EXPECT_NE(run.errors.find(warning), std::string::npos) << warning << "\n" << run.errors;
  }
}

TEST(InvocationHostAppTest, PageProtocolsAndBlocksHearNativeCalls) {
  Expectations e;
  // A page object as the alert view's delegate: native code calls it when the user taps.
  e.add(
      pageSync("implements",
               {"delegate", "UIAlertViewDelegate", {"alertView:clickedButtonAtIndex:"}, "cbAlert"}),
      pageStored("JSImplements", "delegate"));
  const std::string alert = e.nextKey();
  e.add(pageSync("__newObject", {"UIAlertView"}), pageStored("UIAlertView", alert));
  // The initialiser's result is stored anew, so it takes its own key.
  const std::string initialised = e.nextKey();
  e.add(pageSync("__exec",
                 {alert, "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
                  args({pageText("Save?"), pageText("Keep this photo"), pageObject("delegate"),
                        pageText("Cancel"), pageText("Keep")})}),
        pageStored("UIAlertView", initialised));
  e.add(pageSync("__exec", {alert, "show", Json::array()}), Json());
  // Waiting for idle lets the alert appear before the tap, which chooses a button by its title.
  e.command(Json{{"wait", "idle"}});
  e.command(Json{{"tap", "Keep"}});
  e.command(Json{{"wait", "callback"}, {"callback", "cbAlert"}});
  // When the callback fires, its sender is stored anew and takes the next key; reserving it here
  // keeps the later keys in line.
  const std::string sender = e.nextKey();

  // A page callback as an alert action's handler block.
  const std::string controller = e.nextKey();
  e.add(pageSync("invoke", {"UIAlertController", "alertControllerWithTitle:message:preferredStyle:",
                            args({pageText("Share"), pageTyped("null", nullptr), pageNumber(1)})}),
        pageStored("UIAlertController", controller));
  const std::string action = e.nextKey();
  e.add(pageSync("invoke",
                 {"UIAlertAction", "actionWithTitle:style:handler:",
                  args({pageText("Send"), pageNumber(0), pageTyped("@block(@)", "cbSend")})}),
        pageStored("UIAlertAction", action));
  e.add(pageSync("__exec", {controller, "addAction:", args({pageObject(action)})}), Json());
  const std::string app = e.nextKey();
  e.add(pageSync("invoke", {"UIApplication", "sharedApplication", Json::array()}),
        pageStored("UIApplication", app));
  const std::string window = e.nextKey();
  e.add(pageSync("__omviGetAttribute", {app, "keyWindow"}), pageStored("UIWindow", window));
  const std::string root = e.nextKey();
  // The root controller's class is not checked; answer 9 is this line, which must be an object.
  e.add(pageSync("__omviGetAttribute", {window, "rootViewController"}), "<any>");
  e.add(pageSync("__exec", {root, "presentViewController:animated:completion:",
                            args({pageObject(controller), pageTyped("boolean", true),
                                  pageTyped("block", "cbShown")})}),
        Json());
  e.command(Json{{"wait", "callback"}, {"callback", "cbShown"}});
  e.command(Json{{"tap", "Send"}});
  e.command(Json{{"wait", "callback"}, {"callback", "cbSend"}});
  // The action passed to the handler block is stored again when it fires, taking the key after the
  // root controller's.
  const std::string sent = e.nextKey();

  HostRun run = playOnWallClock(e.script);
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
  EXPECT_EQ(syncAnswers(run).at(9)["type"], "object") << "the root controller is reachable";

  auto clicked = run.answers("cbAlert");
  ASSERT_EQ(clicked.size(), 1u) << run.errors;
  // A delegate call answers status 1 with its method and arguments, and keepCallback true, so
  // cbAlert stays open for later calls.
  EXPECT_EQ(clicked[0], (Json{{"status", 1},
                              {"message",
                               {{"method", "alertView:clickedButtonAtIndex:"},
                                {"arguments", {pageStored("UIAlertView", sender), pageBasic(1)}}}},
                              {"keepCallback", true}}));
  auto shown = run.answers("cbShown");
  ASSERT_EQ(shown.size(), 1u);
  // The completion block takes no arguments, so its message is an empty array.
  EXPECT_EQ(shown[0]["message"], Json::array());
  auto chosen = run.answers("cbSend");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], (Json{{"status", 1},
                             {"message", {pageStored("UIAlertAction", sent)}},
                             {"keepCallback", true}}));
}

TEST(InvocationHostAppTest, LegacyAlertViewOnAnOldSystemShowsOnTheNextTurn) {
  Expectations e;
  e.add(pageSync("implements",
                 {"delegate", "UIAlertViewDelegate", {"alertView:clickedButtonAtIndex:"}, "cbOld"}),
        pageStored("JSImplements", "delegate"));
  const std::string alert = e.nextKey();
  e.add(pageSync("__newObject", {"UIAlertView"}), pageStored("UIAlertView", alert));
  e.add(pageSync("__exec", {alert, "setDelegate:", args({pageObject("delegate")})}), Json());
  // On such a system every call of an alert view runs later from the main queue, in order, and
  // answers null rather than a value that does not exist yet.
  e.add(pageSync("__exec", {alert, "addButtonWithTitle:", args({pageText("Fine")})}), Json());
  // On this system isVisible answers null, as every alert view call there does.
  e.add(pageSync("__exec", {alert, "isVisible", Json::array()}), Json());
  e.add(pageSync("__exec", {alert, "show", Json::array()}), Json());
  e.command(Json{{"wait", "idle"}});
  e.command(Json{{"tap", "Fine"}});
  e.command(Json{{"wait", "callback"}, {"callback", "cbOld"}});

  HostRun run = playOnWallClock(e.script, {{"systemVersion", "6.1"}});
  EXPECT_EQ(run.status, 0) << run.errors;
  expectAnswers(run, e);
  auto clicked = run.answers("cbOld");
  ASSERT_EQ(clicked.size(), 1u) << run.errors;
  // "Fine" is the only button added, so the delegate hears index 0.
  EXPECT_EQ(clicked[0]["message"]["arguments"][1], pageBasic(0));
}

}  // namespace
