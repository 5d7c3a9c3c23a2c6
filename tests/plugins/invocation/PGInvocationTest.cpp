/*
 * Exercises the Invocation plugin end to end through a PluginHarness. Each test sends a named
 * action with JSON arguments, parses the synchronous answer, and checks it against the typed
 * {type, value} shapes the bridge uses. Native objects live in a per-page table under string keys
 * such as "native_1", and later actions refer to them by key, so most tests first create an object
 * with __newObject and then call __exec on it. Native state is read back through stored<T>, and
 * asynchronous callbacks from protocol forwarding and blocks are collected by callback id from the
 * harness. Every test gets a fresh harness, so tables start empty and keys are numbered from one.
 */
#include "plugins/invocation/PGInvocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/objc/Class.h"
#include "platform/objc/Protocol.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/View.h"
#include "plugins/invocation/JSImplements.h"
#include "plugins/invocation/PGStruct.h"
#include "plugins/invocation/Registration.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/WebEngine.h"
#include "testing/PluginHarness.h"
#include "tests/plugins/invocation/InvocationProbe.h"

namespace {

using omvi::testing::PluginHarness;

// Builds the {type, value} pair that every argument and most answers use. The helpers below fix
// the type tag for the common cases.
Json invocationTyped(const std::string& type, const Json& value) {
  return Json{{"type", type}, {"value", value}};
}
Json invocationNumber(const Json& value) { return invocationTyped("number", value); }
Json invocationObject(const std::string& key) { return invocationTyped("object", key); }
Json invocationBasic(const Json& value) { return invocationTyped("basic", value); }
// Block callbacks report their parameters under the "base" tag rather than "basic", as
// BlocksReportTheirParametersToTheCallback checks.
Json base(const Json& value) { return invocationTyped("base", value); }

class PGInvocationTest : public ::testing::Test {
 protected:
  // Classes are registered before the harness is built so the plugin can find the probe classes by
  // name. classCalls is a static counter that outlives each test, so it must be zeroed here.
  void SetUp() override {
    plugins::invocation::registerClasses();
    registerProbeClasses();
    InvocationProbe::classCalls = 0;
    harness_ = std::make_unique<PluginHarness>();
  }

  // Dropping the harness tears down its pages and their plugins, so objects stored in one test
  // never reach the next.
  void TearDown() override { harness_.reset(); }

  // A synchronous answer parsed ("null" is a JSON null); nothing when the operation answered
  // nothing.
  std::optional<Json> call(const std::string& action, const Json& args,
                           std::shared_ptr<SLXCoreAppFrame> frame = nullptr) {
    // A failed dispatch is recorded as a test failure but still falls through to whatever answer
    // text there was, so one bad action does not end the test early.
    auto result = harness_->execSync("Invocation", action, args, std::move(frame));
    EXPECT_TRUE(result.ok()) << action << ": " << result.errorMessage;
    if (!result.syncText) return std::nullopt;
    return Json::parse(*result.syncText);
  }

  Json answer(const std::string& action, const Json& args,
              std::shared_ptr<SLXCoreAppFrame> frame = nullptr) {
    auto result = call(action, args, std::move(frame));
    // A missing answer yields a placeholder string, so comparisons against expected JSON fail
    // visibly instead of dereferencing an empty optional.
    EXPECT_TRUE(result) << action << " answered nothing";
    return result ? *result : Json("<nothing>");
  }

  std::string newObject(const std::string& className,
                        std::shared_ptr<SLXCoreAppFrame> frame = nullptr) {
    Json created = answer("__newObject", {className}, std::move(frame));
    // An error answer is an object without "value", so both it and a null answer give an empty
    // key.
    return created.is_object() ? created.value("value", "") : "";
  }

  // Brace lists of one typed value would make that value itself, not an array of it.
  Json exec(const Json& key, const std::string& selector, std::vector<Json> args = {}) {
    return answer("__exec", {key, selector, Json(std::move(args))});
  }

  // Each page has its own plugin instance; the default null frame selects the harness's launch
  // page.
  std::shared_ptr<PGInvocation> plugin(std::shared_ptr<SLXCoreAppFrame> frame = nullptr) {
    return harness_->plugin<PGInvocation>("Invocation", std::move(frame));
  }

  template <class T>
  std::shared_ptr<T> stored(const std::string& key) {
    // Gives null both when the key is absent and when the stored object is not a T, so callers
    // check it before dereferencing where the key might be missing.
    return std::dynamic_pointer_cast<T>(plugin()->objectForKey(key));
  }

  std::unique_ptr<PluginHarness> harness_;
};

// Keys come from one counter shared by all pages, so the second page's first object is native_2.
// Each page, however, looks keys up only in its own table.
TEST_F(PGInvocationTest, NewObjectKeysCountFromOneAcrossPages) {
  auto second = harness_->openPage("second");
  EXPECT_EQ(answer("__newObject", {"NSMutableArray"}),
            (Json{{"type", "object"}, {"className", "NSMutableArray"}, {"value", "native_1"}}));
  EXPECT_EQ(answer("__newObject", {"InvocationProbe"}, second),
            (Json{{"type", "object"}, {"className", "InvocationProbe"}, {"value", "native_2"}}));
  // alloc and init were both sent.
  EXPECT_EQ(plugin(second)->objectForKey("native_2")->className(), "InvocationProbe");
  EXPECT_EQ(
      std::dynamic_pointer_cast<InvocationProbe>(plugin(second)->objectForKey("native_2"))->title,
      "initialised");
  EXPECT_EQ(plugin()->objectForKey("native_2"), nullptr) << "each page has its own table";
  // An unknown class name answers an error object with code -3, while a class name that is not a
  // string answers JSON null.
  EXPECT_EQ(answer("__newObject", {"NoSuchClass"}).value("code", 0), -3) << "no class of that name";
  EXPECT_EQ(answer("__newObject", {42}), Json());
}

// Four threads each store 200 objects. Finding 800 distinct keys, from native_1 to native_800,
// shows that concurrent trackObject calls never issue the same key twice and never skip a number.
TEST_F(PGInvocationTest, KeysStayUniqueWhenStoredFromManyThreads) {
  auto bridge = plugin();
  std::vector<std::vector<std::string>> keys(4);
  std::vector<std::thread> threads;
  for (auto& list : keys) {
    threads.emplace_back([&bridge, &list] {
      for (int i = 0; i < 200; ++i) {
        list.push_back(*bridge->trackObject(std::make_shared<objc::Object>()));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> unique;
  for (const auto& list : keys) unique.insert(list.begin(), list.end());
  EXPECT_EQ(unique.size(), 800u);
  EXPECT_TRUE(unique.count("native_1"));
  EXPECT_TRUE(unique.count("native_800"));
}

// import answers an object holding InstanceMethod and ClassMethod name lists. Underscore-prefixed
// selectors are left out, and only methods declared on the class itself appear.
TEST_F(PGInvocationTest, ImportListsTheClassesOwnPublicMethods) {
  Json imported = answer("import", {"InvocationProbe"});
  ASSERT_TRUE(imported.is_object());
  const Json& instance = imported["InstanceMethod"];
  EXPECT_NE(std::find(instance.begin(), instance.end(), "echoInt:"), instance.end());
  EXPECT_NE(std::find(instance.begin(), instance.end(), "setFirst:second:"), instance.end());
  EXPECT_EQ(std::find(instance.begin(), instance.end(), "_hidden"), instance.end());
  EXPECT_EQ(std::find(instance.begin(), instance.end(), "description"), instance.end())
      << "inherited methods are the superclass's";
  // The class-method list is compared as a whole, so it must hold exactly these four names in this
  // order.
  EXPECT_EQ(imported["ClassMethod"], (Json{"classEcho:", "classTouch", "make", "rawPointer"}));

  EXPECT_EQ(answer("import", {"NoSuchClass"}).value("code", 0), -3) << "no class of that name";
  // A class name that is not a string, or no argument at all, answers null rather than an error.
  EXPECT_EQ(answer("import", {7}), Json());
  EXPECT_EQ(answer("import", Json::array()), Json());
}

// The chain starts at the concrete class, even a private one such as __NSArrayM, and follows
// superclasses until it reaches NSObject.
TEST_F(PGInvocationTest, InheritListWalksUpToTheRootClass) {
  EXPECT_EQ(answer("__inheritList", {"__NSArrayM"}),
            (Json{"__NSArrayM", "NSMutableArray", "NSArray", "NSObject"}));
  EXPECT_EQ(answer("__inheritList", {"UIAlertController"}),
            (Json{"UIAlertController", "UIViewController", "UIResponder", "NSObject"}));
  EXPECT_EQ(answer("__inheritList", {"NoSuchClass"}).value("code", 0), -3)
      << "no class of that name";
  EXPECT_EQ(answer("__inheritList", {Json::object()}), Json());
}

TEST_F(PGInvocationTest, NumbersConvertToEveryDeclaredScalarType) {
  const std::string probe = newObject("InvocationProbe");
  struct Row {
    std::string selector;
    Json argument;
    Json expected;
  };
  // Integer parameters wrap modulo their width: 300 into a char is 300 - 256 = 44, -1 into an
  // unsigned char is 255, 65537 into an unsigned short is 65537 - 65536 = 1, and 4294967301 into
  // an unsigned int is that value minus 2^32 = 5. Fractions truncate toward zero, so -2.9 gives
  // -2, 3.9 gives 3 and -1.5 gives -1. A boolean true becomes 1.
  const Row rows[] = {
      {"echoBool:", invocationTyped("boolean", true), invocationBasic(true)},
      {"echoBool:", invocationNumber(0), invocationBasic(false)},
      {"echoChar:", invocationNumber(-5), invocationBasic(-5)},
      {"echoChar:", invocationNumber(300), invocationBasic(44)},
      {"echoUnsignedChar:", invocationNumber(-1), invocationBasic(255)},
      {"echoShort:", invocationNumber(-2.9), invocationBasic(-2)},
      {"echoUnsignedShort:", invocationNumber(65537), invocationBasic(1)},
      {"echoInt:", invocationNumber(3.9), invocationBasic(3)},
      {"echoInt:", invocationNumber(-1.5), invocationBasic(-1)},
      {"echoInt:", invocationTyped("boolean", true), invocationBasic(1)},
      {"echoUnsignedInt:", invocationNumber(4294967301LL), invocationBasic(5)},
      {"echoLongLong:", invocationNumber(-5000000000LL), invocationBasic(-5000000000LL)},
      // Doubles beyond 64 bits are clamped before narrowing, never cast raw.
      {"echoLongLong:", invocationNumber(1e30), invocationBasic(INT64_MAX)},
      {"echoUnsignedLongLong:", invocationNumber(18446744073709551615ULL),
       invocationBasic(18446744073709551615ULL)},
      {"echoUnsignedLongLong:", invocationNumber(-1), invocationBasic(18446744073709551615ULL)},
      {"echoFloat:", invocationNumber(0.1), invocationBasic(static_cast<double>(0.1f))},
      {"echoFloat:", invocationNumber(1e300), invocationBasic(Json())},
      {"echoDouble:", invocationNumber(-2.25), invocationBasic(-2.25)},
      // Not a number: the parameter stays unset.
      {"echoInt:", invocationTyped("string", "7"), invocationBasic(0)},
      {"echoInt:", invocationNumber("7"), invocationBasic(0)},
      {"echoInt:", invocationTyped("null", nullptr), invocationBasic(0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selector + " " + row.argument.dump());
    Json result = exec(probe, row.selector, {row.argument});
    // Only the 1e300 float row expects a null value; that row compares just the tag.
    if (row.expected["value"].is_null()) {
      // An infinite float has no JSON form.
      EXPECT_EQ(result["type"], "basic");
    } else {
      EXPECT_EQ(result, row.expected);
    }
  }
}

TEST_F(PGInvocationTest, ObjectsStringsSelectorsAndJsonObjectsReachObjectParameters) {
  const std::string probe = newObject("InvocationProbe");
  EXPECT_EQ(exec(probe, "echoObject:", {invocationTyped("string", "hi")}), invocationBasic("hi"));
  // A "null" argument sends nil. A nil object return answers an empty JSON object, not JSON null.
  EXPECT_EQ(exec(probe, "echoObject:", {invocationTyped("null", nullptr)}), Json::object());
  // describe: answers the argument's class name and description joined by a colon, so passing the
  // probe's own key must match its stored description.
  EXPECT_EQ(exec(probe, "describe:", {invocationTyped("object", probe)}),
            invocationBasic("InvocationProbe:" + plugin()->objectForKey(probe)->description()));
  // A key that is not in the table sends nil rather than failing the call.
  EXPECT_EQ(exec(probe, "describe:", {invocationTyped("object", "missing")}),
            invocationBasic("nil"));
  // A number is not an object: the parameter stays nil.
  EXPECT_EQ(exec(probe, "describe:", {invocationNumber(5)}), invocationBasic("nil"));
  // Only the "@selector" tag turns a string into a selector. The same text tagged "string" leaves
  // the selector parameter unset, and selectorName: answers an empty string.
  EXPECT_EQ(exec(probe, "selectorName:", {invocationTyped("@selector", "setTitle:")}),
            invocationBasic("setTitle:"));
  EXPECT_EQ(exec(probe, "selectorName:", {invocationTyped("string", "setTitle:")}),
            invocationBasic(""));

  // A "jsonObject" argument is converted recursively: the object becomes an NSDictionary, and the
  // array inside it becomes a list whose elements 1 and "two" join as "1+two". The returned
  // dictionary is stored under a fresh key.
  Json dictionary =
      exec(probe, "echoObject:", {invocationTyped("jsonObject", {{"a", Json::array({1, "two"})}})});
  EXPECT_EQ(dictionary["type"], "object");
  EXPECT_EQ(dictionary["className"], "NSDictionary");
  EXPECT_EQ(exec(dictionary["value"], "count"), invocationBasic(1));
  Json list = exec(dictionary["value"], "objectForKey:", {invocationTyped("string", "a")});
  EXPECT_EQ(exec(list["value"], "componentsJoinedByString:", {invocationTyped("string", "+")}),
            invocationBasic("1+two"));
  // A scalar tagged "jsonObject" converts to nil, which comes back as an empty object.
  EXPECT_EQ(exec(probe, "echoObject:", {invocationTyped("jsonObject", 5)}), Json::object());
}

TEST_F(PGInvocationTest, ReturnValuesAreTypedByTheirEncoding) {
  const std::string probe = newObject("InvocationProbe");
  EXPECT_EQ(exec(probe, "greeting"), invocationBasic("hello from C"));
  // A NULL C string answers like nil.
  EXPECT_EQ(exec(probe, "noCString"), Json::object());
  // A nil object return answers {}, while the void touch answers JSON null; callers can tell the
  // two apart.
  EXPECT_EQ(exec(probe, "nothing"), Json::object());
  EXPECT_EQ(exec(probe, "touch"), Json());

  // A returned class is stored under a key as the class object itself and is reported by its own
  // name.
  Json cls = exec(probe, "probeClass");
  EXPECT_EQ(cls["type"], "object");
  EXPECT_EQ(cls["className"], "InvocationProbe");
  // A stored class answers its class methods.
  EXPECT_EQ(exec(cls["value"], "classEcho:", {invocationNumber(4)}), invocationBasic(8));
  EXPECT_EQ(exec(cls["value"], "echoInt:", {invocationNumber(4)}).value("code", 0), -3)
      << "an instance method is no class method";

  // Anything else: the first four bytes.
  EXPECT_EQ(answer("invoke", {"InvocationProbe", "rawPointer", Json::array()}),
            invocationBasic(0x55667788));

  // Class clusters are reported by their public names.
  Json array = answer("invoke", {"NSMutableArray", "array", Json::array()});
  // The answer carries the public cluster name, while the stored object keeps its concrete class
  // __NSArrayM.
  EXPECT_EQ(array["className"], "NSMutableArray");
  EXPECT_EQ(plugin()->objectForKey(array["value"])->className(), "__NSArrayM");
  EXPECT_EQ(answer("invoke", {"NSArray", "array", Json::array()})["className"], "NSArray");
  EXPECT_EQ(answer("invoke", {"NSDictionary", "dictionary", Json::array()})["className"],
            "NSDictionary");
  EXPECT_EQ(answer("invoke", {"NSUUID", "UUID", Json::array()})["className"], "NSUUID");
  EXPECT_EQ(answer("invoke", {"NSMutableData", "data", Json::array()})["className"],
            "NSMutableData");
  // reportedClassName maps private cluster names to public ones, such as __NSDictionaryM to
  // NSMutableDictionary. __NSArrayI is answered unchanged.
  EXPECT_EQ(PGInvocation::reportedClassName("__NSDictionaryM"), "NSMutableDictionary");
  EXPECT_EQ(PGInvocation::reportedClassName("_NSZeroData"), "NSData");
  EXPECT_EQ(PGInvocation::reportedClassName("_UIConcretePasteboard"), "UIPasteboard");
  EXPECT_EQ(PGInvocation::reportedClassName("__NSArrayI"), "__NSArrayI");
}

TEST_F(PGInvocationTest, ObjectCallsAnswerNullOrAnErrorWhenNothingAnswers) {
  const std::string probe = newObject("InvocationProbe");
  // Calling through a key that was never stored answers null instead of an error.
  EXPECT_EQ(exec("missing", "touch"), Json());
  const Json unknown = exec(probe, "noSuchSelector:");
  EXPECT_EQ(unknown.value("code", 0), -3) << unknown;
  // The error message names the class and the missing selector, then suggests the nearest
  // selector; only this fixed prefix is checked, because the suggestion depends on the probe's
  // method list.
  EXPECT_EQ(unknown.value("message", "")
                .rfind("InvocationProbe has no method \"noSuchSelector:\"; the nearest is \"", 0),
            0u)
      << unknown;
  // A non-string key, a non-string selector, or an empty argument list each answer null.
  EXPECT_EQ(answer("__exec", {5, "touch", Json::array()}), Json());
  EXPECT_EQ(answer("__exec", {probe, 5, Json::array()}), Json());
  EXPECT_EQ(answer("__exec", Json::array()), Json());
  // Arguments that are not an array are no arguments.
  EXPECT_EQ(answer("__exec", {probe, "echoInt:", "5"}), invocationBasic(0));
}

// classEcho: doubles, so 21 gives 42 and 5 gives 10. invoke and __execStatic both reach the class
// method.
TEST_F(PGInvocationTest, ClassMethodsAnswerThroughInvokeAndExecStatic) {
  EXPECT_EQ(
      answer("invoke", {"InvocationProbe", "classEcho:", Json::array({invocationNumber(21)})}),
      invocationBasic(42));
  EXPECT_EQ(
      answer("__execStatic", {"InvocationProbe", "classEcho:", Json::array({invocationNumber(5)})}),
      invocationBasic(10));
  EXPECT_EQ(answer("invoke", {"InvocationProbe", "classTouch", Json::array()}), Json::object());
  // Three class calls were counted: two classEcho: calls and one classTouch.
  EXPECT_EQ(InvocationProbe::classCalls, 3);
  EXPECT_EQ(answer("invoke", {"InvocationProbe", "noSuch:", Json::array()}).value("code", 0), -3);
  // A selector that exists only as an instance method is not found as a class method and answers
  // code -3.
  EXPECT_EQ(answer("invoke", {"InvocationProbe", "echoInt:", Json::array({invocationNumber(1)})})
                .value("code", 0),
            -3)
      << "instance methods are not class methods";
  EXPECT_EQ(answer("__execStatic", {"NoSuchClass", "new", Json::array()}).value("code", 0), -3)
      << "no class of that name";
  // A class name that is not a string answers null.
  EXPECT_EQ(answer("invoke", {3, "new", Json::array()}), Json());
  // Numbers and their accessors cover every scalar both ways.
  Json made = answer(
      "invoke", {"NSNumber", "numberWithUnsignedShort:", Json::array({invocationNumber(65535)})});
  EXPECT_EQ(made["className"], "NSNumber");
  // 65535 stored as an unsigned short reads back through shortValue as -1, because the same
  // sixteen set bits mean -1 as a signed short.
  EXPECT_EQ(exec(made["value"], "shortValue"), invocationBasic(-1));
  EXPECT_EQ(exec(made["value"], "stringValue"), invocationBasic("65535"));
}

TEST_F(PGInvocationTest, MissingArgumentsStayUnsetAndExtraOnesAreIgnored) {
  const std::string probe = newObject("InvocationProbe");
  auto native = stored<InvocationProbe>(probe);
  // A parameter with no argument is passed as zero rather than keeping its old value; the
  // malformed-value test shows this by presetting both fields to 99.
  exec(probe, "setFirst:second:", {invocationNumber(1)});
  EXPECT_EQ(native->first, 1);
  EXPECT_EQ(native->second, 0);
  // The third argument is dropped, so sum is 1 + 2 = 3.
  exec(probe, "setFirst:second:", {invocationNumber(1), invocationNumber(2), invocationNumber(3)});
  EXPECT_EQ(exec(probe, "sum"), invocationBasic(3));
  // An empty argument array zeroes both parameters, so sum answers 0.
  exec(probe, "setFirst:second:", Json::array());
  EXPECT_EQ(exec(probe, "sum"), invocationBasic(0));
}

TEST_F(PGInvocationTest, MalformedTypedValuesLeaveTheirParameterUnset) {
  const std::string probe = newObject("InvocationProbe");
  auto native = stored<InvocationProbe>(probe);
  // Covers a bare number, a bare string and an array; objects with no type, a non-string type, an
  // unknown type, a missing value or an object value; struct keys that are absent or name a
  // non-struct object; a non-object rectangle; and non-string keys for object, selector and block.
  const Json malformed[] = {
      5,
      "text",
      Json::array({1}),
      Json{{"value", 1}},
      Json{{"type", 7}, {"value", 1}},
      Json{{"type", "weird"}, {"value", 1}},
      Json{{"type", "number"}},
      Json{{"type", "number"}, {"value", Json::object()}},
      invocationTyped("struct", "missing"),
      invocationTyped("struct", probe),
      invocationTyped("CGRect", 5),
      invocationTyped("object", 12),
      invocationTyped("@selector", 12),
      invocationTyped("block", 12),
  };
  for (const Json& value : malformed) {
    SCOPED_TRACE(value.dump());
    // Presetting 99 means that a zero afterwards proves the parameter was written as zero, not
    // left untouched.
    native->first = 99;
    native->second = 99;
    exec(probe, "setFirst:second:", {value, value});
    EXPECT_EQ(native->first, 0);
    EXPECT_EQ(native->second, 0);
    // The same value in an object position yields nil.
    EXPECT_EQ(exec(probe, "describe:", {value}), invocationBasic("nil"));
  }
}

TEST_F(PGInvocationTest, AttributesMapToGetterAndSetter) {
  const std::string probe = newObject("InvocationProbe");
  // __omviSetAttribute sends the setter built from the name, here setTitle:, and answers null.
  EXPECT_EQ(answer("__omviSetAttribute",
                   {probe, "title", Json::array({invocationTyped("string", "Hello")})}),
            Json());
  EXPECT_EQ(stored<InvocationProbe>(probe)->title, "Hello");
  // __omviGetAttribute sends the getter of the same name and answers its typed result.
  EXPECT_EQ(answer("__omviGetAttribute", {probe, "title"}), invocationBasic("Hello"));
  // A name with no getter answers code -3, and so does an empty setter name.
  EXPECT_EQ(answer("__omviGetAttribute", {probe, "missing"}).value("code", 0), -3);
  EXPECT_EQ(answer("__omviSetAttribute", {probe, "", Json::array({invocationTyped("string", "x")})})
                .value("code", 0),
            -3);
  // A non-string name, or a key that is not stored, answers null.
  EXPECT_EQ(answer("__omviSetAttribute", {probe, 4, Json::array()}), Json());
  EXPECT_EQ(answer("__omviGetAttribute", {"missing", "title"}), Json());
}

TEST_F(PGInvocationTest, StructuresTravelAsRectanglesAndHeldCopies) {
  const std::string probe = newObject("InvocationProbe");
  // A "CGRect" argument reads its x, y, w and h fields into the rectangle parameter.
  exec(probe,
       "setFrame:", {invocationTyped("CGRect", {{"x", 1.5}, {"y", 2}, {"w", 3}, {"h", 4.25}})});
  auto native = stored<InvocationProbe>(probe);
  EXPECT_EQ(native->frame.x, 1.5);
  EXPECT_EQ(native->frame.y, 2);
  EXPECT_EQ(native->frame.width, 3);
  EXPECT_EQ(native->frame.height, 4.25);

  // A structure return is copied into a PGStruct stored under a fresh key, sized to the declared
  // structure and tagged "struct".
  Json frame = answer("__omviGetAttribute", {probe, "frame"});
  EXPECT_EQ(frame["type"], "struct");
  auto copy = stored<PGStruct>(frame["value"]);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->size(), sizeof(ProbeRect));
  EXPECT_EQ(plugin()->objectForKey(frame["value"])->className(), "PGStruct");

  const std::string other = newObject("InvocationProbe");
  // The "struct" tag names a stored PGStruct key, whose bytes are copied into the parameter, so
  // the second probe gets the same width and height.
  exec(other, "setFrame:", {invocationTyped("struct", frame["value"])});
  EXPECT_EQ(exec(other, "width"), invocationBasic(3));
  EXPECT_EQ(stored<InvocationProbe>(other)->frame.height, 4.25);

  // A smaller structure fills what it has; the rest is zero.
  Json packed = exec(probe, "packed");
  // The x field is not checked, because its value comes from whatever packed holds.
  exec(other, "setFrame:", {invocationTyped("struct", packed["value"])});
  EXPECT_EQ(stored<InvocationProbe>(other)->frame.y, 0);
  EXPECT_EQ(stored<InvocationProbe>(other)->frame.width, 0);
  EXPECT_EQ(stored<InvocationProbe>(other)->frame.height, 0);

  // Structures never land in scalar or object parameters.
  EXPECT_EQ(exec(probe, "echoInt:", {invocationTyped("struct", frame["value"])}),
            invocationBasic(0));
  // A rectangle aimed at a double parameter leaves it at 0.0.
  EXPECT_EQ(exec(probe, "echoDouble:", {invocationTyped("CGRect", {{"x", 1}})}),
            invocationBasic(0.0));
  EXPECT_EQ(exec(probe, "describe:", {invocationTyped("struct", frame["value"])}),
            invocationBasic("nil"));
}

TEST_F(PGInvocationTest, InstanceAllocatesUnderTheGivenKeyWithoutInit) {
  // __Instance stores an allocated object under the caller's key and answers no synchronous text
  // at all, not even null.
  EXPECT_EQ(call("__Instance", {"mine", "InvocationProbe"}), std::nullopt);
  auto native = stored<InvocationProbe>("mine");
  ASSERT_TRUE(native);
  EXPECT_EQ(native->title, "") << "not initialised";
  // Sending init afterwards answers an object result whose value is a key string, and sets the
  // title.
  EXPECT_EQ(exec("mine", "init")["value"].is_string(), true);
  EXPECT_EQ(native->title, "initialised");
  // A second store under the key replaces the first.
  EXPECT_EQ(call("__Instance", {"mine", "NSMutableArray"}), std::nullopt);
  EXPECT_EQ(plugin()->objectForKey("mine")->className(), "__NSArrayM");
  // An unknown class stores nothing under the key and still answers nothing.
  EXPECT_EQ(call("__Instance", {"other", "NoSuchClass"}), std::nullopt);
  EXPECT_EQ(plugin()->objectForKey("other"), nullptr);
  // A failing allocation is logged and answers nothing.
  testing::internal::CaptureStderr();
  // FailingAlloc's allocation fails and logs "out of probes". The key stays empty.
  EXPECT_EQ(call("__Instance", {"failed", "FailingAlloc"}), std::nullopt);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("out of probes"), std::string::npos);
  EXPECT_EQ(plugin()->objectForKey("failed"), nullptr);
}

TEST_F(PGInvocationTest, ReleaseDropsTheEntry) {
  const std::string probe = newObject("InvocationProbe");
  std::weak_ptr<InvocationProbe> weak = stored<InvocationProbe>(probe);
  EXPECT_EQ(answer("__release", {probe}), Json());
  // The weak pointer expiring shows that nothing else kept the probe alive once its table entry
  // was gone.
  EXPECT_TRUE(weak.expired());
  // After release, the key behaves like any missing key and answers null.
  EXPECT_EQ(exec(probe, "touch"), Json());
  // Releasing the same key again, or passing a non-string key, still answers null.
  EXPECT_EQ(answer("__release", {probe}), Json());
  EXPECT_EQ(answer("__release", {Json::array()}), Json());
}

TEST_F(PGInvocationTest, ImplementedProtocolMethodsForwardNativeCallsToThePage) {
  Json implemented =
      answer("implements", {"delegate1",
                            "InvocationProbeDelegate",
                            {"probe:didChange:", "probeDidFinish:", "probe:values:",
                             "probe:frame:selector:", "probeClass:", "customEvent:", 5},
                            "cbImpl"});
  EXPECT_EQ(implemented,
            (Json{{"type", "object"}, {"className", "JSImplements"}, {"value", "delegate1"}}));
  // Conformance and methods are checked on the JSImplements class itself, not on one object.
  objc::Class* cls = objc::getClass("JSImplements");
  EXPECT_TRUE(cls->conformsToProtocol(objc::getProtocol("InvocationProbeDelegate")));
  EXPECT_EQ(cls->instanceMethod(objc::sel("probe:didChange:"))->typeEncoding(), "v24@0:8@16q24");
  EXPECT_EQ(cls->instanceMethod(objc::sel("probeDidFinish:"))->typeEncoding(), "v@:@");
  EXPECT_EQ(cls->instanceMethod(objc::sel("customEvent:"))->typeEncoding(), "v@:@");

  const std::string probe = newObject("InvocationProbe");
  exec(probe, "setDelegate:", {invocationObject("delegate1")});
  exec(probe, "notifyChange:", {invocationNumber(42)});
  // Forwarded calls arrive asynchronously under the callback id given to implements. Status 1 and
  // keepCallback let the same id receive later calls.
  auto event = harness_->waitForAnswer("cbImpl");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->status(), 1);
  EXPECT_TRUE(event->keepCallback());
  // The message names the selector. An object argument is stored under a fresh key that resolves
  // to the same native probe.
  Json message = event->message();
  EXPECT_EQ(message["method"], "probe:didChange:");
  ASSERT_EQ(message["arguments"].size(), 2u);
  EXPECT_EQ(message["arguments"][0]["type"], "object");
  EXPECT_EQ(message["arguments"][0]["className"], "InvocationProbe");
  EXPECT_EQ(plugin()->objectForKey(message["arguments"][0]["value"]),
            plugin()->objectForKey(probe));
  EXPECT_EQ(message["arguments"][1], invocationBasic(42));

  exec(probe, "notifyValues");
  // The final argument 2 waits for the second answer on cbImpl, since the first is already there.
  event = harness_->waitForAnswer("cbImpl", PluginHarness::kDefaultAdvance, 2);
  ASSERT_TRUE(event);
  Json values = event->message()["arguments"];
  // The first argument is the probe; removing it leaves the scalars in the order probe:values:
  // declares them.
  values.erase(0);
  EXPECT_EQ(values,
            (Json{invocationBasic(-3), invocationBasic(250), invocationBasic(-300),
                  invocationBasic(65000), invocationBasic(-70000), invocationBasic(4000000000U),
                  invocationBasic(-7), invocationBasic(4000000001U), invocationBasic(-5000000000LL),
                  invocationBasic(18000000000000000000ULL), invocationBasic(1.5),
                  invocationBasic(-2.25), invocationBasic(true), invocationBasic("text")}));

  // Structures and selectors give no value.
  exec(probe, "notifyFrame");
  event = harness_->waitForAnswer("cbImpl", PluginHarness::kDefaultAdvance, 3);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->message()["method"], "probe:frame:selector:");
  // Only the probe argument remains in the message.
  EXPECT_EQ(event->message()["arguments"].size(), 1u);

  exec(probe, "notifyClass");
  event = harness_->waitForAnswer("cbImpl", PluginHarness::kDefaultAdvance, 4);
  ASSERT_TRUE(event);
  // A class argument is reported as an object carrying the class's name.
  EXPECT_EQ(event->message()["arguments"][0]["className"], "InvocationProbe");
}

TEST_F(PGInvocationTest, ImplementsReusesTheObjectAndSharesSelectorsAcrossObjects) {
  answer("implements", {"first", "InvocationProbeDelegate", {"probeDidFinish:"}, "cbFirst"});
  auto original = plugin()->objectForKey("first");
  // A second implements on the same key keeps the original object and its first callback id,
  // cbFirst.
  answer("implements", {"first", "InvocationProbeDelegate", {"probe:didChange:"}, "cbOther"});
  EXPECT_EQ(plugin()->objectForKey("first"), original);
  EXPECT_EQ(std::dynamic_pointer_cast<JSImplements>(original)->callbackID(), "cbFirst");

  // "second" implemented nothing itself but answers what "first" did.
  answer("implements", {"second", "NoSuchProtocol", Json::array(), "cbSecond"});
  const std::string probe = newObject("InvocationProbe");
  // The forwarding method for probeDidFinish: lives on the shared class, so "second" answers it
  // even though it listed no selectors and named an unknown protocol. It still reports only to its
  // own id.
  exec(probe, "setDelegate:", {invocationObject("second")});
  exec(probe, "notifyFinish");
  auto event = harness_->waitForAnswer("cbSecond");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->message()["method"], "probeDidFinish:");
  // Neither earlier callback id receives the call.
  EXPECT_TRUE(harness_->answers("cbFirst").empty());
  EXPECT_TRUE(harness_->answers("cbOther").empty());
}

TEST_F(PGInvocationTest, ForwardingDropsCallsItCannotReport) {
  answer("implements", {"delegate", "InvocationProbeDelegate", {"probeDidFinish:"}, "cbDrop"});
  const std::string probe = newObject("InvocationProbe");
  exec(probe, "setDelegate:", {invocationObject("delegate")});
  testing::internal::CaptureStderr();
  // notifyNil makes a call the forwarder cannot report; it logs an error with the prefix below and
  // sends nothing.
  exec(probe, "notifyNil");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("PProtrol_Bridge -- E -- "), std::string::npos);
  // Draining first lets any queued answer arrive before the check that none came.
  harness_->drain();
  EXPECT_TRUE(harness_->answers("cbDrop").empty());
}

TEST_F(PGInvocationTest, CallsAfterThePluginIsGoneAreDropped) {
  auto second = harness_->openPage("second");
  answer("implements", {"delegate", "InvocationProbeDelegate", {"probeDidFinish:"}, "cbGone"},
         second);
  Json probeKey = answer("__newObject", {"InvocationProbe"}, second);
  answer("__exec", {probeKey["value"], "setDelegate:", Json::array({invocationObject("delegate")})},
         second);
  answer("__exec",
         {probeKey["value"],
          "setHandler:", Json::array({invocationTyped("@block(@B)", "cbGoneBlock")})},
         second);
  auto native =
      std::dynamic_pointer_cast<InvocationProbe>(plugin(second)->objectForKey(probeKey["value"]));
  ASSERT_TRUE(native);
  std::weak_ptr<PGInvocation> weakPlugin = plugin(second);
  // Closing the page and draining must release its plugin, so neither the delegate nor the block
  // may hold it strongly.
  second->close();
  harness_->drain();
  ASSERT_TRUE(weakPlugin.expired());
  // Both calls still go out to the orphaned delegate and block, and neither produces an answer.
  EXPECT_TRUE(objc::send(native, objc::sel("notifyFinish")));
  EXPECT_TRUE(objc::send(native, objc::sel("fireHandler")));
  harness_->drain();
  EXPECT_TRUE(harness_->answers("cbGone").empty());
  EXPECT_TRUE(harness_->answers("cbGoneBlock").empty());
}

TEST_F(PGInvocationTest, BlocksReportTheirParametersToTheCallback) {
  const std::string probe = newObject("InvocationProbe");
  testing::internal::CaptureStderr();
  // "@block(@B)" describes a block taking an object and a BOOL. The probe calls it twice and logs
  // "value--" followed by the callback id.
  exec(probe, "callBlock:", {invocationTyped("@block(@B)", "cbBlock")});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("value--cbBlock"), std::string::npos);
  auto answers = harness_->answers("cbBlock");
  // The two calls may not both have arrived yet, so the test waits for the second answer only when
  // it is missing.
  if (answers.size() < 2) harness_->waitForAnswer("cbBlock", PluginHarness::kDefaultAdvance, 2);
  answers = harness_->answers("cbBlock");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].keepCallback());
  Json first = answers[0].message();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]["type"], "object");
  EXPECT_EQ(first[0]["className"], "NSString");
  // The first call's string argument is stored under a key; its length is 6.
  EXPECT_EQ(exec(first[0]["value"], "length"), invocationBasic(6));
  EXPECT_EQ(first[1], base(true));
  // nil arrives as the null object.
  Json second = answers[1].message();
  EXPECT_EQ(second[0]["className"], "NSNull");
  EXPECT_EQ(second[1], base(false));

  // "@block(L)" has one unsigned long parameter; the probe passes the type's maximum value,
  // reported unchanged.
  exec(probe, "callCountBlock:", {invocationTyped("@block(L)", "cbCount")});
  auto count = harness_->waitForAnswer("cbCount");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->message(), Json::array({base(18446744073709551615ULL)}));

  // A plain "block" tag declares no parameters, so each call reports an empty array.
  exec(probe, "callPlainBlock:", {invocationTyped("block", "cbPlain")});
  auto plain = harness_->waitForAnswer("cbPlain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->message(), Json::array());

  // Types are compared without regard to case; other characters report nothing.
  exec(probe, "callBlock:", {invocationTyped("@BLOCK(^i@B)", "cbUpper")});
  // The upper-case tag passes the case comparison, but its parameter list does not match what
  // callBlock: calls, so no callback arrives.
  EXPECT_FALSE(harness_->waitForAnswer("cbUpper")) << "a block of another shape is not called";
  exec(probe, "callBlock:", {invocationTyped("@Block(@B)", "cbMixed")});
  ASSERT_TRUE(harness_->waitForAnswer("cbMixed"));
  EXPECT_EQ(harness_->answers("cbMixed")[0].message()[1], base(true));
}

TEST_F(PGInvocationTest, LegacyAlertViewsOnOldSystemsRunLaterAndAnswerNull) {
  const std::string alert = newObject("UIAlertViewProbe");
  auto native = stored<UIAlertViewProbe>(alert);
  // On the current system version, show runs at once and answers true.
  EXPECT_EQ(exec(alert, "show"), invocationBasic(true));
  EXPECT_EQ(native->shown, 1);

  // Lowering the device's system version to 6.1 makes UIAlertView show calls run later.
  ui::DeviceProfile old = ui::Device::currentDevice()->profile();
  old.systemVersion = "6.1";
  ui::Device::currentDevice()->setProfile(old);
  // On the old version, show answers null and is queued; it runs only when the harness drains.
  EXPECT_EQ(exec(alert, "show"), Json());
  EXPECT_EQ(native->shown, 1) << "not yet";
  harness_->drain();
  EXPECT_EQ(native->shown, 2);
  // Other classes still run at once.
  const std::string probe = newObject("InvocationProbe");
  EXPECT_EQ(exec(probe, "echoInt:", {invocationNumber(3)}), invocationBasic(3));
}

TEST_F(PGInvocationTest, ClosingAPageDropsItsEngineButNotWebViews) {
  auto second = harness_->openPage("second");
  // getWebviewById stores the named page's web engine under a key, but reports the class name of
  // that engine's webview.
  Json engine = answer("getWebviewById", {"second"});
  EXPECT_EQ(engine["type"], "object");
  EXPECT_EQ(engine["className"],
            PGInvocation::classNameOf(objc::Id(second->webEngine()->webview())));
  EXPECT_EQ(plugin()->objectForKey(engine["value"]), objc::Id(second->webEngine()));
  // currentWebview answers the calling page's own webview; the second page's view is fetched only
  // to put an entry in that page's table.
  Json ownView = answer("currentWebview", Json::array());
  EXPECT_EQ(plugin()->objectForKey(ownView["value"]),
            objc::Id(harness_->page()->webEngine()->webview()));
  Json secondView = answer("currentWebview", Json::array(), second);
  // An unknown page id, or an id that is not a string, answers null.
  EXPECT_EQ(answer("getWebviewById", {"nowhere"}), Json());
  EXPECT_EQ(answer("getWebviewById", {5}), Json());

  // Closing the second page drops its engine entry from the launch page's table. The launch page's
  // own webview entry stays.
  second->close();
  harness_->drain();
  EXPECT_EQ(plugin()->objectForKey(engine["value"]), nullptr);
  EXPECT_NE(plugin()->objectForKey(ownView["value"]), nullptr);
}

// In a stream app, a page loaded from a network URL gets JSON null from every action below and
// stores nothing.
TEST_F(PGInvocationTest, StreamAppPagesFromTheNetworkGetNullEverywhere) {
  harness_->app()->setStreamApp(true);
  auto remote = harness_->openPage("remote", "https://example.com/page.html");
  ASSERT_EQ(remote->webEngine()->URL(), "https://example.com/page.html");
  const std::pair<std::string, Json> calls[] = {
      {"import", {"NSString"}},
      {"__inheritList", {"NSString"}},
      {"invoke", {"NSNumber", "numberWithInt:", Json::array({invocationNumber(1)})}},
      {"__execStatic", {"NSNumber", "numberWithInt:", Json::array({invocationNumber(1)})}},
      {"__newObject", {"NSMutableArray"}},
      {"__Instance", {"k", "NSMutableArray"}},
      {"__exec", {"k", "count", Json::array()}},
      {"__omviGetAttribute", {"k", "count"}},
      {"__omviSetAttribute", {"k", "count", Json::array()}},
      {"implements", {"k", "InvocationProbeDelegate", {"probeDidFinish:"}, "cb"}},
      {"currentWebview", Json::array()},
      {"getWebviewById", {"remote"}},
      {"__release", {"k"}},
      {"__execCFunction", {0, Json::array({invocationNumber(1)})}},
      {"__loadDylib", {"libz"}},
  };
  for (const auto& [action, args] : calls) {
    SCOPED_TRACE(action);
    EXPECT_EQ(answer(action, args, remote), Json());
  }
  // setAttribute answers no text at all, even on the remote page.
  EXPECT_EQ(call("setAttribute", Json::array(), remote), std::nullopt);
  EXPECT_EQ(plugin(remote)->objectForKey("k"), nullptr);
  // The launch page was loaded from a file: allowed, and nothing was counted meanwhile.
  EXPECT_EQ(newObject("NSMutableArray"), "native_1");
}

TEST_F(PGInvocationTest, CFunctionCallsPrepareAndAnswerNull) {
  const std::string probe = newObject("InvocationProbe");
  // Cases cover no arguments, a function index alone, empty and non-array argument lists, and
  // lists mixing every tag with malformed entries.
  const Json cases[] = {
      Json::array(),
      {0},
      {0, Json::array()},
      {0, "not an array"},
      {0, Json::array({invocationNumber(3)})},
      {0,
       {invocationTyped("string", "s"), invocationObject(probe), invocationObject("missing"),
        invocationTyped("null", nullptr), invocationTyped("boolean", true),
        invocationTyped("weird", 1), 5}},
      {0, {invocationTyped("weird", 1), invocationNumber(2)}},
  };
  for (const Json& args : cases) {
    SCOPED_TRACE(args.dump());
    // Every case answers null, however valid or malformed its arguments.
    EXPECT_EQ(answer("__execCFunction", args), Json());
  }
  // Loading a library by path answers null. setAttribute and getAttribute answer no text at all.
  EXPECT_EQ(answer("__loadDylib", {"/usr/lib/libz.so"}), Json());
  EXPECT_EQ(call("setAttribute", {"a", 1}), std::nullopt);
  EXPECT_EQ(call("getAttribute", {"a"}), std::nullopt);
}

}  // namespace
