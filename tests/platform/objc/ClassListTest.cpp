// Classes that a library opened at run time lists in plain C, registered and called through the
// object registry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/objc/Class.h"
#include "platform/objc/ClassList.h"
#include "platform/objc/LoadedImage.h"
#include "platform/objc/Method.h"
#include "platform/objc/Number.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"

namespace {

using objc::sel;

std::atomic<int> g_textsReleased{0};
std::atomic<int> g_nothingCalls{0};

void releaseText(const char* bytes, std::size_t) {
  ++g_textsReleased;
  delete[] bytes;
}

OmviText copiedText(const std::string& value) {
  char* bytes = new char[value.size()];
  std::memcpy(bytes, value.data(), value.size());
  return {bytes, value.size(), releaseText};
}

// "[" + the text + "]", in bytes of its own.
void bracket(OmviValue* result, const OmviValue* arguments) {
  result->text =
      copiedText("[" + std::string(arguments[0].text.bytes, arguments[0].text.length) + "]");
}

// Whether the flag is set and the text is not empty.
void flagged(OmviValue* result, const OmviValue* arguments) {
  result->boolean = arguments[1].boolean && arguments[0].text.length > 0;
}

void nothing(OmviValue*, const OmviValue*) { ++g_nothingCalls; }

void noBytes(OmviValue* result, const OmviValue*) { result->text = {nullptr, 0, nullptr}; }

void baseName(OmviValue* result, const OmviValue*) { result->text = {"base", 4, nullptr}; }

const OmviMethod kListedClassMethods[] = {
    {"bracket:", "@24@0:8@16", bracket},
    {"text:flagged:", "B28@0:8@16B24", flagged},
    {"nothing", "v16@0:8", nothing},
    {"noBytes", "@16@0:8", noBytes},
};
const OmviMethod kInitOnly[] = {{"init", "@16@0:8", nullptr}};
const OmviMethod kBaseMethods[] = {{"name", "@16@0:8", baseName}};
const OmviMethod kInheritedName[] = {{"name", "@16@0:8", nullptr}};

const OmviClass kListedClasses[] = {
    {"ListedTool", "NSObject", 1, kInitOnly, 4, kListedClassMethods},
    {"ListedBase", "NSObject", 0, nullptr, 1, kBaseMethods},
    {"ListedDerived", "ListedBase", 0, nullptr, 1, kInheritedName},
};
const OmviClassList kListed = {3, kListedClasses};

TEST(ClassListTest, RegistersTheListedClassesInOrder) {
  auto classes = objc::Registry::shared().registerClassList(kListed);
  ASSERT_EQ(classes.size(), 3u);
  EXPECT_EQ(classes[0], objc::getClass("ListedTool"));
  EXPECT_EQ(classes[2]->superclass(), classes[1]);
  EXPECT_EQ(classes[0]->instanceMethodNames(), std::vector<std::string>{"init"});
  EXPECT_EQ(classes[0]->classMethod(sel("text:flagged:"))->typeEncoding(), "B28@0:8@16B24");
  EXPECT_EQ(objc::Registry::shared().registerClassList(kListed), classes)
      << "registering again is harmless";
}

TEST(ClassListTest, EntryPointsGetPlainValuesAndTheirTextsAreReleasedOnce) {
  objc::Class* tool = objc::Registry::shared().registerClassList(kListed)[0];
  const int released = g_textsReleased;
  EXPECT_EQ(objc::send<std::string>(tool, sel("bracket:"), std::string("看板")), "[看板]");
  EXPECT_EQ(objc::send<std::string>(tool, sel("bracket:"), objc::Id()), "[]");
  objc::Id number = std::make_shared<objc::Number>(7);
  EXPECT_EQ(objc::send<std::string>(tool, sel("bracket:"), number),
            "[" + number->description() + "]");
  EXPECT_EQ(g_textsReleased - released, 3);

  EXPECT_EQ(objc::send<bool>(tool, sel("text:flagged:"), std::string("x"), true), true);
  EXPECT_EQ(objc::send<bool>(tool, sel("text:flagged:"), std::string("x"), false), false);
  EXPECT_EQ(objc::send<bool>(tool, sel("text:flagged:"), std::string(), true), false);

  const int calls = g_nothingCalls;
  EXPECT_TRUE(objc::send(tool, sel("nothing")));
  EXPECT_EQ(g_nothingCalls - calls, 1);
  EXPECT_EQ(objc::send<std::string>(tool, sel("noBytes")), "");
}

TEST(ClassListTest, AMethodWithoutAnEntryPointRunsItsSuperclasssMethod) {
  auto classes = objc::Registry::shared().registerClassList(kListed);
  objc::Id tool = objc::send<objc::Id>(classes[0], sel("alloc")).value_or(nullptr);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->isa(), classes[0]);
  EXPECT_EQ(objc::send<objc::Id>(tool, sel("init")).value_or(nullptr), tool);
  EXPECT_EQ(objc::send<std::string>(classes[2], sel("name")), "base");
}

// A list of a good class and then `faulty`.
void expectRefused(const std::string& good, const OmviClass& faulty) {
  SCOPED_TRACE(good);
  const OmviClass classes[] = {{good.c_str(), "NSObject", 0, nullptr, 0, nullptr}, faulty};
  EXPECT_THROW(objc::Registry::shared().registerClassList({2, classes}), std::logic_error);
  EXPECT_EQ(objc::getClass(good), nullptr) << "a faulty list registers nothing";
}

TEST(ClassListTest, AFaultyListRegistersNothing) {
  const OmviMethod badReturn[] = {{"count", "i16@0:8", nothing}};
  const OmviMethod blockArgument[] = {{"run:", "v24@0:8@?16", nothing}};
  const OmviMethod missingArgument[] = {{"take:", "v16@0:8", nothing}};
  const OmviMethod unparsed[] = {{"broken", "@@:{", nothing}};
  const OmviMethod noSelector[] = {{nullptr, "v16@0:8", nothing}};
  const OmviMethod rootInit[] = {{"init", "@16@0:8", nullptr}};
  expectRefused("RefusedA", {"UnknownSuper", "NoSuchClass", 0, nullptr, 0, nullptr});
  expectRefused("RefusedB", {nullptr, "NSObject", 0, nullptr, 0, nullptr});
  expectRefused("RefusedC", {"BadReturn", "NSObject", 0, nullptr, 1, badReturn});
  expectRefused("RefusedD", {"BlockArgument", "NSObject", 1, blockArgument, 0, nullptr});
  expectRefused("RefusedE", {"MissingArgument", "NSObject", 0, nullptr, 1, missingArgument});
  expectRefused("RefusedF", {"Unparsed", "NSObject", 0, nullptr, 1, unparsed});
  expectRefused("RefusedG", {"NoSelector", "NSObject", 0, nullptr, 1, noSelector});
  expectRefused("RefusedH", {"NoTable", "NSObject", 2, nullptr, 0, nullptr});
  expectRefused("RefusedI", {"NSMutableArray", "NSObject", 0, nullptr, 0, nullptr});
  expectRefused("RefusedJ", {"RootWithInit", nullptr, 1, rootInit, 0, nullptr});

  // A superclass must come before its subclasses.
  const OmviClass backwards[] = {{"LaterDerived", "LaterBase", 0, nullptr, 0, nullptr},
                                 {"LaterBase", "NSObject", 0, nullptr, 0, nullptr}};
  EXPECT_THROW(objc::Registry::shared().registerClassList({2, backwards}), std::logic_error);
  EXPECT_EQ(objc::getClass("LaterBase"), nullptr);
}

TEST(ClassListTest, ALibraryThatCannotBeFoundIsNotLoaded) {
  std::string error;
  EXPECT_EQ(objc::LoadedImage::open("libNoSuchFramework.so", error), nullptr);
  EXPECT_NE(error.find("libNoSuchFramework.so"), std::string::npos) << error;
}

}  // namespace
