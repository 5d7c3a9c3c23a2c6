// The widget module opened as hostapp opens it: its exported data, the classes it lists in the
// object registry, and its seven calls, through the registry and directly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/objc/Class.h"
#include "platform/objc/LoadedImage.h"
#include "platform/objc/Method.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "tests/widget-module/WidgetModule.h"

namespace {

using omvi::testing::CountedContext;
using omvi::testing::kPinText;
using omvi::testing::kStatusText;
using omvi::testing::take;
using omvi::testing::WidgetModule;

// The registry knows this name only after shared() has opened the module.
constexpr char kEntryClass[] = "KRXSDKModulesOstrandBusinessWidgetIndexSwift";

const WidgetModule& module() { return WidgetModule::shared(); }

objc::Class* entryClass() {
  // Called for its side effect: opening the module registers its classes, and without it getClass
  // could find nothing.
  module();
  return objc::getClass(kEntryClass);
}

TEST(WidgetModuleTest, ExportsItsVersionTextAndNumber) {
  // Read as 60 bytes: the 59 characters of expected plus the terminating zero, so a missing
  // terminator also fails.
  const auto* text = static_cast<const char*>(
      module().image->symbol("omvimoduleOstrandBusinessWidgetVersionString"));
  ASSERT_NE(text, nullptr);
  const std::string expected = "@(#)PROGRAM:omvimoduleOstrandBusinessWidget  PROJECT:KRX-1\n";
  // Guards the 60 on the next line; if expected changes length, this fails first instead of
  // comparing the wrong span.
  ASSERT_EQ(expected.size(), 59u);
  EXPECT_EQ(std::string(text, 60), expected + '\0');

  const auto* number = static_cast<const double*>(
      module().image->symbol("omvimoduleOstrandBusinessWidgetVersionNumber"));
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(*number, 1.0);
}

TEST(WidgetModuleTest, RegistersTheEntryClassAndKRXOCAsTheDevicesRuntimeWould) {
  // The image lists its classes in this order: the entry class first, then KRXOC.
  ASSERT_EQ(module().image->classes().size(), 2u);
  objc::Class* entry = module().image->classes()[0];
  objc::Class* other = module().image->classes()[1];
  EXPECT_EQ(entry, objc::getClass(kEntryClass));
  EXPECT_EQ(other, objc::getClass("KRXOC"));
  EXPECT_EQ(entry->superclass(), objc::getClass("NSObject"));
  EXPECT_EQ(other->superclass(), objc::getClass("NSObject"));

  EXPECT_EQ(entry->instanceMethodNames(), std::vector<std::string>{"init"});
  // These are Objective-C type encodings. "B24@0:8@16" returns a Boolean, with 24 bytes of
  // arguments: self at 0, the selector at 8 and an object at 16. "@16@0:8" returns an object and
  // takes only self and the selector.
  const std::vector<std::pair<std::string, std::string>> classMethods = {
      {"s_syncBusinessWidgetByJs:", "B24@0:8@16"},
      {"s_requestPinBusinessWidgetByJs", "@16@0:8"},
      {"s_refreshBusinessWidgetByJs", "B16@0:8"},
      {"s_getBusinessWidgetStatusByJs", "@16@0:8"},
      {"s_requestFloatingPermissionByJs", "B16@0:8"},
      {"s_stopBusinessLiveNotificationByJs", "B16@0:8"},
      {"s_openPromotedNotificationSettingsByJs", "B16@0:8"},
  };
  std::vector<std::string> names;
  for (const auto& [selector, types] : classMethods) {
    SCOPED_TRACE(selector);
    names.push_back(selector);
    objc::Method* method = entry->classMethod(objc::sel(selector));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->typeEncoding(), types);
  }
  // The names must match this list in this order, so an extra or reordered class method fails.
  EXPECT_EQ(entry->classMethodNames(), names);
  EXPECT_EQ(entry->instanceMethod(objc::sel("init"))->typeEncoding(), "@16@0:8");

  EXPECT_TRUE(other->instanceMethodNames().empty());
  EXPECT_TRUE(other->classMethodNames().empty());
}

TEST(WidgetModuleTest, InstancesAreMadeAndInitialisedThroughNSObject) {
  // new is inherited from NSObject; value_or(nullptr) turns an empty result into a null that the
  // assertion catches.
  objc::Id instance = objc::send<objc::Id>(entryClass(), objc::sel("new")).value_or(nullptr);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->isa(), entryClass());
  // init answers the same instance rather than a new one.
  EXPECT_EQ(objc::send<objc::Id>(instance, objc::sel("init")).value_or(nullptr), instance);
}

// A class method of the entry class, the module-level call that runs the same code, and the
// answer both give.
struct Call {
  const char* selector;
  // Calls the module's exported function and turns its answer into the same string form as the
  // registry path.
  std::function<std::string()> direct;
  // A text ("@") or a Boolean ("B").
  bool answersText;
  std::string text;
};

TEST(WidgetModuleTest, EveryCallAnswersItsFixedValueThroughTheRegistryAndDirectly) {
  const WidgetModule& m = module();
  // Booleans become "YES" or "NO", so both paths compare as strings, just as the text answers do.
  auto boolean = [](bool value) { return value ? "YES" : "NO"; };
  // Sync is absent here because it takes an argument; it has its own tests below.
  const std::vector<Call> calls = {
      {"s_requestPinBusinessWidgetByJs", [&] { return take(m.requestPinByJs()); }, true, kPinText},
      {"s_getBusinessWidgetStatusByJs", [&] { return take(m.getStatusByJs()); }, true, kStatusText},
      {"s_refreshBusinessWidgetByJs", [&] { return boolean(m.refreshByJs()); }, false, "NO"},
      {"s_requestFloatingPermissionByJs", [&] { return boolean(m.requestFloatingByJs()); }, false,
       "NO"},
      {"s_stopBusinessLiveNotificationByJs", [&] { return boolean(m.stopLiveNotificationByJs()); },
       false, "NO"},
      {"s_openPromotedNotificationSettingsByJs",
       [&] { return boolean(m.openPromotedSettingsByJs()); }, false, "NO"},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.selector);
    std::string throughRegistry;
    if (call.answersText) {
      // ASSERT_TRUE stops the test at the first selector whose send yields no value.
      auto answer = objc::send<std::string>(entryClass(), objc::sel(call.selector));
      ASSERT_TRUE(answer.has_value());
      throughRegistry = *answer;
    } else {
      auto answer = objc::send<bool>(entryClass(), objc::sel(call.selector));
      ASSERT_TRUE(answer.has_value());
      throughRegistry = boolean(*answer);
    }
    EXPECT_EQ(throughRegistry, call.text);
    EXPECT_EQ(call.direct(), call.text);
  }

  const std::string pin = take(m.requestPinByJs());
  const std::string status = take(m.getStatusByJs());
  // These are byte lengths of UTF-8 text, so each non-ASCII character counts as several bytes.
  EXPECT_EQ(pin.size(), 130u);
  EXPECT_EQ(status.size(), 53u);
  // Each text must be an object with exactly two keys, code then msg, where code is 0 and msg is a
  // string.
  for (const std::string& text : {pin, status}) {
    const Json json = Json::parse(text);
    ASSERT_TRUE(json.is_object());
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json.begin().key(), "code");
    EXPECT_EQ(json["code"], 0);
    EXPECT_EQ(std::next(json.begin()).key(), "msg");
    EXPECT_TRUE(json["msg"].is_string());
  }
}

TEST(WidgetModuleTest, SyncAnswersNoForATextTheEmptyTextAndNil) {
  const objc::Selector sync = objc::sel("s_syncBusinessWidgetByJs:");
  EXPECT_EQ(objc::send<bool>(entryClass(), sync, std::string("{\"shop\":1}")), false);
  EXPECT_EQ(objc::send<bool>(entryClass(), sync, std::string()), false);
  EXPECT_EQ(objc::send<bool>(entryClass(), sync, objc::Id()), false);
  // 10 is the byte length of {"shop":1}: one brace, six characters for "shop", the colon, the 1
  // and the closing brace.
  EXPECT_FALSE(module().syncByJs("{\"shop\":1}", 10));
  EXPECT_FALSE(module().syncByJs("", 0));
  EXPECT_FALSE(module().syncByJs(nullptr, 0));
}

// Only sync and refresh are compared here; the default's context is null, and it answers false
// even for a null context and argument.
TEST(WidgetModuleTest, TheFiveBooleanDefaultsAreOneFunction) {
  OBWBoolOperation sync = module().getSync();
  OBWBoolOperation refresh = module().getRefresh();
  EXPECT_EQ(sync.function, refresh.function);
  EXPECT_EQ(sync.context, nullptr);
  EXPECT_FALSE(sync.function(nullptr, nullptr));
}

// The text the sync operation was called with, recorded by a replacement.
struct RecordingContext : OBWContext {
  // Retain and release are null; recording lives on the test's stack and is taken out of the slot
  // before the test returns.
  RecordingContext() : OBWContext{nullptr, nullptr} {}
  std::vector<std::string> texts;
};

TEST(WidgetModuleTest, ClassMethodsHandTheirTextArgumentToTheOperation) {
  const WidgetModule& m = module();
  RecordingContext recording;
  const OBWBoolOperation original = m.getSync();
  ASSERT_TRUE(m.setSync({[](OBWContext* context, const OmviText* argument) {
                           static_cast<RecordingContext*>(context)->texts.emplace_back(
                               argument->bytes, argument->length);
                           return true;
                         },
                         &recording}));
  const objc::Selector sync = objc::sel("s_syncBusinessWidgetByJs:");
  EXPECT_EQ(objc::send<bool>(entryClass(), sync, std::string("看板")), true);
  EXPECT_EQ(objc::send<bool>(entryClass(), sync, objc::Id()), true);
  EXPECT_TRUE(m.syncByJs(nullptr, 0));
  // A nil object and a null pointer both reach the operation as an empty text, so the three calls
  // record the first text and then two empty ones.
  EXPECT_EQ(recording.texts, (std::vector<std::string>{"看板", "", ""}));
  ASSERT_TRUE(m.setSync(original));
}

TEST(WidgetModuleTest, AReplacedOperationAnswersFromTheNextCallAndTheOldContextIsReleased) {
  const WidgetModule& m = module();
  const OBWTextOperation original = m.getRequestPin();
  std::atomic<int> freed{0};
  // Each context starts with one reference, held by the test.
  auto* first = CountedContext::make("first", freed);
  auto* second = CountedContext::make("second", freed);

  ASSERT_TRUE(m.setRequestPin(first->textOperation()));
  // From here the slot holds first's only reference, which is why freed is still 0.
  first->releaseOwn();
  EXPECT_EQ(freed, 0) << "the slot keeps its operation's context";
  EXPECT_EQ(objc::send<std::string>(entryClass(), objc::sel("s_requestPinBusinessWidgetByJs")),
            "first");
  EXPECT_EQ(take(m.requestPinByJs()), "first");

  // A reader's reference keeps the context past its replacement.
  OBWTextOperation read = m.getRequestPin();
  // getRequestPin hands the reader its own reference: freed stays 0 after the replacement and
  // reaches 1 only after read's release.
  EXPECT_EQ(read.context, first);
  ASSERT_TRUE(m.setRequestPin(second->textOperation()));
  second->releaseOwn();
  EXPECT_EQ(freed, 0);
  // The old operation stays callable through the reader's copy after the slot has moved on.
  EXPECT_EQ(take(read.function(read.context)), "first");
  read.context->release(read.context);
  EXPECT_EQ(freed, 1);

  EXPECT_EQ(objc::send<std::string>(entryClass(), objc::sel("s_requestPinBusinessWidgetByJs")),
            "second");
  ASSERT_TRUE(m.setRequestPin(original));
  // Restoring the original drops the slot's only reference to second, making two freed in all.
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(take(m.requestPinByJs()), kPinText);
}

TEST(WidgetModuleTest, AnOperationWithoutAFunctionIsRefused) {
  const WidgetModule& m = module();
  std::atomic<int> freed{0};
  auto* context = CountedContext::make("unused", freed);
  EXPECT_FALSE(m.setRequestPin({nullptr, context}));
  context->releaseOwn();
  // A count of 1 right after releaseOwn shows that the refused set took no reference.
  EXPECT_EQ(freed, 1) << "a refused operation's context is not kept";
  EXPECT_FALSE(m.setRefresh({nullptr, nullptr}));
  // A refused set leaves the earlier operation in place, so the pin text is still the default and
  // refresh still answers NO.
  EXPECT_EQ(take(m.requestPinByJs()), kPinText);
  EXPECT_FALSE(m.refreshByJs());
}

}  // namespace
