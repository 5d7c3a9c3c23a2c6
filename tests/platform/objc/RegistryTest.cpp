/*
 * Tests the class and protocol registry: lookup by name, registering the same classes again,
 * per-class method name lists, the root-class methods every class answers, kind and conformance
 * tests, and reads that run while other threads add methods. Each test first calls
 * registerTestClasses and then reaches classes through objc::getClass, acting on them either
 * directly through Class and Object or by selector through objc::send. Protocols are built as
 * local Protocol objects and handed to Registry::shared().registerProtocol, and the tests then
 * keep the pointer it returns.
 */
#include "platform/objc/Registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/objc/Array.h"
#include "platform/objc/Class.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Method.h"
#include "platform/objc/Null.h"
#include "platform/objc/Protocol.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"
#include "tests/platform/objc/TestClasses.h"

namespace {

using objc::Id;
using objc::sel;

// Lookup is by exact name: the empty string, a different letter case and a name nothing registered
// all give nullptr.
TEST(RegistryTest, FindsClassesByNameAndAnswersNoneForUnknownOnes) {
  registerTestClasses();
  objc::Class* gadget = objc::getClass("Gadget");
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(gadget->name(), "Gadget");
  EXPECT_EQ(gadget->superclass(), objc::getClass("NSObject"));
  // Widget's superclass is the very Class pointer found for Gadget, and the chain ends with
  // NSObject, whose superclass is nullptr.
  EXPECT_EQ(objc::getClass("Widget")->superclass(), gadget);
  EXPECT_EQ(objc::getClass("NSObject")->superclass(), nullptr);
  EXPECT_EQ(objc::getClass(""), nullptr);
  EXPECT_EQ(objc::getClass("gadget"), nullptr);
  EXPECT_EQ(objc::getClass("PGRecord"), nullptr);
  EXPECT_EQ(objc::getProtocol("NoSuchProtocol"), nullptr);
  // NSObject itself is in the list, so isSubclassOfClass is expected to answer true for a class
  // tested against itself.
  for (const char* name : {"NSObject", "NSString", "NSNumber", "NSArray", "NSDictionary", "NSData",
                           "NSNull", "NSBlock"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(objc::getClass(name), nullptr);
    EXPECT_TRUE(objc::getClass(name)->isSubclassOfClass(objc::getClass("NSObject")));
  }
}

// The Class pointer, the Method pointer and the name list are captured before the second
// registration, so the comparisons show it neither replaced objects nor appended duplicate names.
TEST(RegistryTest, RegisteringAgainIsHarmlessAndAddsOnlyWhatIsNew) {
  registerTestClasses();
  objc::Class* gadget = objc::getClass("Gadget");
  objc::Method* count = gadget->instanceMethod(sel("count"));
  const auto names = gadget->instanceMethodNames();
  registerTestClasses();
  EXPECT_EQ(objc::getClass("Gadget"), gadget);
  EXPECT_EQ(gadget->instanceMethod(sel("count")), count);
  EXPECT_EQ(gadget->instanceMethodNames(), names);

  // A later definition (a category) adds its methods; existing ones keep their first definition.
  objc::ClassBuilder<Gadget>("Gadget")
      .method("count", [](Gadget&) { return -1; })
      .method("doubledCount", [](Gadget& self) { return self.count() * 2; })
      .registerClass();
  // The first definition of count wins, so after setCount: 21 count still reads 21; doubledCount
  // is new and calls the C++ count directly, giving 21 * 2 = 42.
  auto instance = objc::getClass("Gadget")->alloc();
  objc::send(instance, sel("setCount:"), 21);
  EXPECT_EQ(objc::send<int>(instance, sel("count")), 21);
  EXPECT_EQ(objc::send<int>(instance, sel("doubledCount")), 42);

  // Registering Widget again with a different superclass throws std::logic_error instead of
  // changing its parent.
  EXPECT_THROW(objc::ClassBuilder<Widget>("Widget").superclass("NSObject").registerClass(),
               std::logic_error);
}

// Only a class's own methods are listed: Widget inherits everything else from Gadget, yet it lists
// just spin and no class methods.
TEST(RegistryTest, ListsAClasssOwnMethodNamesInRegistrationOrder) {
  registerTestClasses();
  EXPECT_EQ(objc::getClass("Widget")->instanceMethodNames(), std::vector<std::string>{"spin"});
  EXPECT_TRUE(objc::getClass("Widget")->classMethodNames().empty());
  auto names = objc::getClass("Gadget")->instanceMethodNames();
  // Only the first two positions are checked, since methods added at run time go after the
  // registered ones.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "count");
  EXPECT_EQ(names[1], "setCount:");
  // Class-method names come back in the order registerTestClasses gives them.
  EXPECT_EQ(objc::getClass("Gadget")->classMethodNames(),
            (std::vector<std::string>{"authorizationStatus", "gadgetWithCount:", "unitRect"}));
}

// Selectors such as new, alloc, init, class, description and the respondsTo and kind queries are
// answered for a class that never registered them itself.
TEST(RegistryTest, RootClassAnswersItsMethodsByNameForEveryClass) {
  registerTestClasses();
  objc::Class* widgetClass = objc::getClass("Widget");

  // send<Id> returns an optional: a value means the selector was answered, and that value is the
  // returned object.
  auto made = objc::send<Id>(widgetClass, sel("new"));
  ASSERT_TRUE(made.has_value());
  ASSERT_NE(*made, nullptr);
  EXPECT_EQ((*made)->isa(), widgetClass);
  // The cast shows the class built a real C++ Widget, not a bare Object tagged with the class.
  EXPECT_NE(std::dynamic_pointer_cast<Widget>(*made), nullptr);

  Id allocated = *objc::send<Id>(widgetClass, sel("alloc"));
  // init answers the receiver itself, so the same pointer comes back.
  EXPECT_EQ(objc::send<Id>(allocated, sel("init")), allocated);
  EXPECT_EQ(objc::send<objc::Class*>(allocated, sel("class")), widgetClass);
  EXPECT_EQ(objc::send<objc::Class*>(widgetClass, sel("class")), widgetClass);
  // Sent to a class, description gives the class name; sent to a String, it gives the string's
  // text.
  EXPECT_EQ(objc::send<std::string>(widgetClass, sel("description")), "Widget");
  EXPECT_EQ(objc::send<std::string>(std::make_shared<objc::String>("text"), sel("description")),
            "text");
  EXPECT_EQ(objc::send<bool>(allocated, sel("respondsToSelector:"), sel("spin")), true);
  EXPECT_EQ(objc::send<bool>(allocated, sel("respondsToSelector:"), sel("fly")), false);
  EXPECT_EQ(objc::send<bool>(allocated, sel("isKindOfClass:"), objc::getClass("Gadget")), true);
  EXPECT_EQ(objc::send<bool>(allocated, sel("isMemberOfClass:"), objc::getClass("Gadget")), false);
  // instancesRespondToSelector: asks about instances and finds title inherited from Gadget;
  // respondsToSelector: sent to the class finds Gadget's class method unitRect.
  EXPECT_EQ(objc::send<bool>(widgetClass, sel("instancesRespondToSelector:"), sel("title")), true);
  EXPECT_EQ(objc::send<bool>(widgetClass, sel("respondsToSelector:"), sel("unitRect")), true);

  // A class without a factory allocates nothing.
  EXPECT_EQ(objc::getClass("NSBlock")->alloc(), nullptr);
  // The send is answered, so the optional holds a value, but that value is an empty Id.
  EXPECT_EQ(objc::send<Id>(objc::getClass("NSBlock"), sel("new")), Id());
  // NSNull allocates its one instance.
  EXPECT_EQ(objc::getClass("NSNull")->alloc(), objc::Null::null());
}

// isKindOfClass follows the superclass chain, so a Widget counts as a Gadget and an NSObject,
// while isMemberOfClass accepts only the exact class; a nullptr class never matches.
TEST(RegistryTest, KindTestsFollowTheRegisteredSuperclasses) {
  registerTestClasses();
  objc::Class* object = objc::getClass("NSObject");
  objc::Class* gadget = objc::getClass("Gadget");
  objc::Class* widget = objc::getClass("Widget");
  Id aWidget = widget->alloc();
  Id aGadget = gadget->alloc();

  EXPECT_TRUE(aWidget->isKindOfClass(widget));
  EXPECT_TRUE(aWidget->isKindOfClass(gadget));
  EXPECT_TRUE(aWidget->isKindOfClass(object));
  EXPECT_TRUE(aWidget->isMemberOfClass(widget));
  EXPECT_FALSE(aWidget->isMemberOfClass(gadget));
  EXPECT_FALSE(aGadget->isKindOfClass(widget));
  EXPECT_FALSE(aGadget->isKindOfClass(nullptr));
  EXPECT_FALSE(aGadget->isKindOfClass(objc::getClass("NSString")));

  // respondsToSelector finds methods of the class, of its superclasses and of the root; a Gadget
  // never sees its subclass's spin.
  EXPECT_TRUE(aWidget->respondsToSelector(sel("title")));
  EXPECT_TRUE(aWidget->respondsToSelector(sel("spin")));
  EXPECT_TRUE(aWidget->respondsToSelector(sel("description")));
  EXPECT_FALSE(aGadget->respondsToSelector(sel("spin")));
  EXPECT_TRUE(widget->instancesRespondToSelector(sel("count")));
  EXPECT_FALSE(gadget->instancesRespondToSelector(sel("spin")));
}

// Objects made with make_shared, never through alloc, are still expected to report the class
// registered for their C++ type.
TEST(RegistryTest, ObjectsMadeInCppKnowTheirRegisteredClass) {
  registerTestClasses();
  EXPECT_EQ(std::make_shared<Gadget>()->className(), "Gadget");
  EXPECT_EQ(std::make_shared<Widget>()->className(), "Widget");
  EXPECT_EQ(std::make_shared<objc::String>("s")->className(), "NSString");
  EXPECT_EQ(std::make_shared<objc::Array>()->className(), "NSArray");

  // A C++ type nobody registered reads as the root class.
  class Unregistered : public objc::Object {};
  EXPECT_EQ(std::make_shared<Unregistered>()->className(), "NSObject");
}

// addMethodDescription returns the protocol so the calls chain; a lookup finds a description only
// under the same two flags it was added with.
TEST(RegistryTest, ProtocolsAreFoundByNameWithTheirMethodDescriptions) {
  objc::Protocol declared("TestPickerDelegate");
  declared.addMethodDescription("picker:didFinishPicking:", "v@:@@", true, true)
      .addMethodDescription("pickerDidCancel:", "v@:@", false, true)
      .addMethodDescription("sharedPicker", "@@:", false, false);
  // The test keeps and compares the pointer the registry returns, not the address of the local
  // declared object.
  const objc::Protocol* protocol = objc::Registry::shared().registerProtocol(declared);
  ASSERT_NE(protocol, nullptr);
  EXPECT_EQ(objc::getProtocol("TestPickerDelegate"), protocol);

  auto required = protocol->methodDescription(sel("picker:didFinishPicking:"), true, true);
  ASSERT_TRUE(required.has_value());
  EXPECT_EQ(required->types, "v@:@@");
  // Same selector but a different first flag, so no description is found.
  EXPECT_FALSE(protocol->methodDescription(sel("picker:didFinishPicking:"), false, true));
  EXPECT_EQ(protocol->methodDescription(sel("pickerDidCancel:"), false, true)->types, "v@:@");
  EXPECT_FALSE(protocol->methodDescription(sel("pickerDidCancel:"), false, false));
  EXPECT_EQ(protocol->methodDescription(sel("sharedPicker"), false, false)->types, "@@:");
  EXPECT_FALSE(protocol->methodDescription(sel("unknown"), true, true));
  // Only pickerDidCancel: was added with false, true, so that list holds one entry.
  EXPECT_EQ(protocol->methodDescriptions(false, true).size(), 1u);

  // A second registration keeps the first.
  objc::Protocol again("TestPickerDelegate");
  again.addMethodDescription("other", "v@:", true, true);
  // Registering the same name again returns the first Protocol, and the description for other is
  // not merged into it.
  EXPECT_EQ(objc::Registry::shared().registerProtocol(again), protocol);
  EXPECT_FALSE(protocol->methodDescription(sel("other"), true, true));
}

// The protocol is registered before the builder names it, and the builder then adds to the already
// registered Gadget instead of defining a new class.
TEST(RegistryTest, DefinedProtocolsAreAdoptedAlongTheChain) {
  objc::Protocol declared("TestTitled");
  declared.addMethodDescription("title", "@@:", true, true);
  const objc::Protocol* titled = objc::Registry::shared().registerProtocol(declared);
  registerTestClasses();
  objc::ClassBuilder<Gadget>("Gadget").protocol("TestTitled").registerClass();

  EXPECT_TRUE(objc::getClass("Gadget")->conformsToProtocol(titled));
  // Conformance is inherited: a Widget instance conforms because its superclass Gadget adopted the
  // protocol.
  EXPECT_TRUE(objc::getClass("Widget")->alloc()->conformsToProtocol(titled));
  EXPECT_FALSE(objc::getClass("NSObject")->conformsToProtocol(titled));
  // A nullptr protocol is never conformed to.
  EXPECT_FALSE(objc::getClass("Gadget")->conformsToProtocol(nullptr));
  // Adopting it again at run time changes nothing.
  EXPECT_FALSE(objc::getClass("Gadget")->addProtocol(titled));
}

// Four threads each send count and look up Gadget 2000 times while this thread adds 200 methods to
// the same class; any wrong count or missing class bumps failures.
TEST(RegistryTest, ConcurrentReadersSeeWholeMethodsWhileOthersAreAdded) {
  registerTestClasses();
  auto gadget = std::make_shared<Gadget>();
  gadget->setCount(7);
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    // The readers capture locals by reference, and each reader is joined below before those locals
    // end.
    readers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (objc::send<int>(gadget, sel("count")) != 7) ++failures;
        if (!objc::getClass("Gadget")) ++failures;
      }
    });
  }
  objc::Class* gadgetClass = objc::getClass("Gadget");
  for (int i = 0; i < 200; ++i) {
    // Every name from added0 to added199 is new, so each call really grows Gadget's method table
    // while the readers are dispatching on it.
    gadgetClass->addMethod(sel("added" + std::to_string(i)), "v@:", [](void*, void* const*) {});
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(failures.load(), 0);
  // The last method added is visible once the adding loop and the readers have finished.
  EXPECT_TRUE(gadget->respondsToSelector(sel("added199")));
}

}  // namespace
