/*
 * Tests changes made to the registry at run time: methods added with a raw implementation and a
 * type encoding, protocols adopted after registration, implementations exchanged between two
 * methods, and ProcessState::resetAll undoing all of these. recordingHandler plays the part of a
 * bridge-side implementation. It takes the receiver and selector from the first two argument
 * slots, finds the method's signature through the receiver's class, and formats each later
 * argument by its type code into one line appended to a vector the caller owns. The tests then
 * send messages with objc::send and compare the recorded lines or the returned values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/ProcessState.h"
#include "platform/objc/Class.h"
#include "platform/objc/Method.h"
#include "platform/objc/MethodSignature.h"
#include "platform/objc/Protocol.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"
#include "tests/platform/objc/TestClasses.h"

namespace {

using objc::Id;
using objc::sel;
using objc::Selector;

// A forwarding handler as a script bridge writes one: it knows nothing of the method but its
// type encoding, found through the receiver's class, and reports each argument as text.
objc::Imp recordingHandler(std::vector<std::string>* calls) {
  // The Imp gets a return buffer, which this handler never writes, and an array of pointers: slot
  // 0 points to the receiver's Id, slot 1 to its Selector, and each later slot to one declared
  // argument.
  return [calls](void*, void* const* args) {
    const Id& self = *static_cast<const Id*>(args[0]);
    Selector selector = *static_cast<const Selector*>(args[1]);
    // The tests send to Widget instances methods that were added on Gadget, so they rely on this
    // lookup reaching inherited methods.
    const objc::MethodSignature& signature = self->isa()->instanceMethod(selector)->signature();
    std::string line = selector.name();
    // Slots 0 and 1 are the receiver and the selector, so the walk starts at 2.
    for (std::size_t i = 2; i < signature.numberOfArguments(); ++i) {
      const objc::EncodedType& type = signature.argumentType(i);
      const void* buffer = args[i];
      line += " ";
      switch (type.code()) {
        case '@': {
          const Id& object = *static_cast<const Id*>(buffer);
          line += object ? object->description() : "nil";
          break;
        }
        case 'q': {
          long long value;
          // memcpy reads the value without assuming anything about the buffer's alignment.
          std::memcpy(&value, buffer, sizeof value);
          line += std::to_string(value);
          break;
        }
        case 'B':
          // A B argument is read as one byte, and any non-zero byte prints YES.
          line += *static_cast<const unsigned char*>(buffer) ? "YES" : "NO";
          break;
        case 'd': {
          double value;
          std::memcpy(&value, buffer, sizeof value);
          // std::to_string prints six decimals, so 0.5 becomes 0.500000.
          line += std::to_string(value);
          break;
        }
        case '*':
          // A * slot holds a pointer to the C string pointer, hence the extra dereference.
          line += *static_cast<const char* const*>(buffer);
          break;
        case '{': {
          // Structures are walked member by member, here the first double of the first member.
          double first;
          std::memcpy(&first, buffer, sizeof first);
          // With the test's encoding the name is CGRect and the first double is origin.x, so
          // TestRect{{7, 8}, {9, 10}} prints CGRect@7.
          line += type.name() + "@" + std::to_string(static_cast<int>(first));
          break;
        }
        default:
          // An unknown code still adds one word, so each argument keeps its place in the line.
          line += "?";
      }
    }
    calls->push_back(line);
  };
}

// The encoding has v for the return, then @ and : for receiver and selector, then @, q, B, d, the
// rectangle and *, one for each value passed below in order.
TEST(RuntimeAdditionsTest, AddedMethodWalksItsArgumentsByEncoding) {
  registerTestClasses();
  objc::Class* gadgetClass = objc::getClass("Gadget");
  std::vector<std::string> calls;
  ASSERT_TRUE(gadgetClass->addMethod(sel("picker:count:animated:ratio:frame:name:"),
                                     "v@:@qBd{CGRect={CGPoint=dd}{CGSize=dd}}*",
                                     recordingHandler(&calls)));
  // The variable holds a Widget; the method was added on Gadget and reached through the
  // superclass.
  auto gadget = std::make_shared<Widget>();
  EXPECT_TRUE(gadget->respondsToSelector(sel("picker:count:animated:ratio:frame:name:")));
  EXPECT_TRUE(objc::send(gadget, sel("picker:count:animated:ratio:frame:name:"),
                         Id(std::make_shared<objc::String>("sender")), 42LL, true, 0.5,
                         TestRect{{7, 8}, {9, 10}}, "Ann"));
  // One word per argument: sender from the String's description, 42, YES, 0.500000, CGRect@7 and
  // Ann.
  EXPECT_EQ(calls,
            (std::vector<std::string>{
                "picker:count:animated:ratio:frame:name: sender 42 YES 0.500000 CGRect@7 Ann"}));
  // Methods added at run time go after the registered ones in the name list.
  EXPECT_EQ(gadgetClass->instanceMethodNames().back(), "picker:count:animated:ratio:frame:name:");
}

// addMethod answers false for a selector Gadget defines itself, for text that is not an encoding,
// for an encoding without the selector slot, for an empty Selector and for an empty Imp.
TEST(RuntimeAdditionsTest, AddingRefusesExistingOwnMethodsAndBadEncodings) {
  registerTestClasses();
  objc::Class* gadgetClass = objc::getClass("Gadget");
  objc::Class* widgetClass = objc::getClass("Widget");
  auto noop = [](void*, void* const*) {};
  EXPECT_FALSE(gadgetClass->addMethod(sel("count"), "i@:", noop));
  EXPECT_FALSE(gadgetClass->addMethod(sel("broken"), "not an encoding", noop));
  // v@ has the return and receiver types but lacks the : for the selector that a method signature
  // carries.
  EXPECT_FALSE(gadgetClass->addMethod(sel("noSelector"), "v@", noop));
  EXPECT_FALSE(gadgetClass->addMethod(Selector(), "v@:", noop));
  EXPECT_FALSE(gadgetClass->addMethod(sel("empty"), "v@:", objc::Imp()));

  // A subclass may override what it inherits.
  ASSERT_TRUE(widgetClass->addMethod(sel("title"), "@@:", [](void* ret, void* const*) {
    *static_cast<Id*>(ret) = std::make_shared<objc::String>("overridden");
  }));
  // Widget's own title shadows the inherited one for Widget instances, while Gadget instances
  // still answer with their initial title_, gadget.
  EXPECT_EQ(objc::send<std::string>(widgetClass->alloc(), sel("title")), "overridden");
  EXPECT_EQ(objc::send<std::string>(gadgetClass->alloc(), sel("title")), "gadget");
}

TEST(RuntimeAdditionsTest, ProtocolsAdoptedAtRunTimeAnswerConformance) {
  registerTestClasses();
  objc::Protocol declared("TestScriptDelegate");
  declared.addMethodDescription("onEvent:", "v@:@", false, true)
      .addMethodDescription("shouldStart:", "B@:q", true, true);
  const objc::Protocol* protocol = objc::Registry::shared().registerProtocol(declared);
  objc::Class* gadgetClass = objc::getClass("Gadget");
  auto widget = std::make_shared<Widget>();
  // Widget's conformance depends only on what its superclass Gadget adopts, which before
  // addProtocol is nothing matching.
  EXPECT_FALSE(widget->conformsToProtocol(protocol));

  ASSERT_TRUE(gadgetClass->addProtocol(protocol));
  // Adopting the same protocol a second time answers false.
  EXPECT_FALSE(gadgetClass->addProtocol(protocol));
  EXPECT_TRUE(widget->conformsToProtocol(protocol));
  EXPECT_TRUE(objc::getClass("Widget")->conformsToProtocol(protocol));
  EXPECT_EQ(gadgetClass->protocols().back(), protocol);

  // Methods added from the protocol's descriptions, as a script object implementing it does.
  std::vector<std::string> calls;
  // Each encoding comes from the optional description, else the required one, else v@:@: onEvent:
  // is optional with v@:@, shouldStart: is required with B@:q, and undeclared: falls back.
  for (const char* name : {"onEvent:", "shouldStart:", "undeclared:"}) {
    Selector selector = sel(name);
    auto optional = protocol->methodDescription(selector, false, true);
    auto required = protocol->methodDescription(selector, true, true);
    std::string types = optional ? optional->types : required ? required->types : "v@:@";
    ASSERT_TRUE(gadgetClass->addMethod(selector, types, recordingHandler(&calls)));
  }
  EXPECT_EQ(gadgetClass->instanceMethod(sel("shouldStart:"))->typeEncoding(), "B@:q");
  EXPECT_EQ(gadgetClass->instanceMethod(sel("undeclared:"))->typeEncoding(), "v@:@");
  // Only shouldStart: is sent, and its q argument 3 is recorded as shouldStart: 3; the handler
  // writes nothing to the return buffer, and the test expects false.
  EXPECT_EQ(objc::send<bool>(widget, sel("shouldStart:"), 3LL), false);
  EXPECT_EQ(calls, (std::vector<std::string>{"shouldStart: 3"}));
}

// exchangeImplementations answers false for methods whose signatures differ, as count, returning
// int and taking nothing, and total:, taking and returning long long, do.
TEST(RuntimeAdditionsTest, ExchangedImplementationsCallEachOther) {
  registerTestClasses();
  objc::Class* gadgetClass = objc::getClass("Gadget");
  // The swizzling pattern: the new method calls its own name, which then runs the original.
  ASSERT_TRUE(gadgetClass->addMethod(sel("xx_title"), "@@:", [](void* ret, void* const* args) {
    const Id& self = *static_cast<const Id*>(args[0]);
    std::string original = objc::send<std::string>(self, sel("xx_title")).value_or("?");
    *static_cast<Id*>(ret) = std::make_shared<objc::String>("[" + original + "]");
  }));
  objc::Method* title = gadgetClass->instanceMethod(sel("title"));
  objc::Method* replacement = gadgetClass->instanceMethod(sel("xx_title"));
  // After the exchange, title runs the bracketing block, and the xx_title it sends runs the
  // original title, so the result is [ plus gadget plus ], that is [gadget], with no recursion.
  ASSERT_TRUE(objc::Method::exchangeImplementations(*title, *replacement));

  auto gadget = std::make_shared<Gadget>();
  // Every caller that goes through the registry sees the exchange, subclasses included.
  EXPECT_EQ(objc::send<std::string>(gadget, sel("title")), "[gadget]");
  EXPECT_EQ(objc::send<std::string>(std::make_shared<Widget>(), sel("title")), "[gadget]");
  Id self = gadget;
  Selector selector = sel("title");
  // Calling the Imp by hand uses the layout the handlers read: pointers to the receiver's Id and
  // to the selector, with an Id as the return buffer.
  void* args[] = {&self, &selector};
  Id ret;
  (*gadgetClass->instanceMethod(sel("title"))->implementation())(&ret, args);
  // The Method object itself now holds the bracketing implementation, not only the path that send
  // takes.
  EXPECT_EQ(std::static_pointer_cast<objc::String>(ret)->value(), "[gadget]");

  // Signatures that differ are never exchanged.
  EXPECT_FALSE(objc::Method::exchangeImplementations(*gadgetClass->instanceMethod(sel("count")),
                                                     *gadgetClass->instanceMethod(sel("total:"))));
}

// Three kinds of run-time change are made here, an added method, an exchange and an adopted
// protocol, each of which the reset is expected to undo.
TEST(RuntimeAdditionsTest, ResetUndoesRunTimeChangesAndKeepsDefinitions) {
  registerTestClasses();
  objc::Protocol declared("TestResetProtocol");
  const objc::Protocol* protocol = objc::Registry::shared().registerProtocol(declared);
  objc::Class* gadgetClass = objc::getClass("Gadget");
  // The Method pointers are kept so the checks after the reset can show the very same objects
  // remain.
  objc::Method* title = gadgetClass->instanceMethod(sel("title"));
  objc::Method* count = gadgetClass->instanceMethod(sel("count"));
  auto noop = [](void*, void* const*) {};
  ASSERT_TRUE(gadgetClass->addMethod(sel("temporary"), "v@:", noop));
  ASSERT_TRUE(gadgetClass->addMethod(sel("alt_title"), "@@:", [](void* ret, void* const*) {
    *static_cast<Id*>(ret) = std::make_shared<objc::String>("alternative");
  }));
  ASSERT_TRUE(objc::Method::exchangeImplementations(
      *title, *gadgetClass->instanceMethod(sel("alt_title"))));
  ASSERT_TRUE(gadgetClass->addProtocol(protocol));
  auto gadget = std::make_shared<Gadget>();
  ASSERT_EQ(objc::send<std::string>(gadget, sel("title")), "alternative");

  // The reset happens while gadget is still alive, so the checks below query an object created
  // before it.
  base::ProcessState::resetAll();

  EXPECT_FALSE(gadget->respondsToSelector(sel("temporary")));
  EXPECT_FALSE(gadget->respondsToSelector(sel("alt_title")));
  EXPECT_FALSE(gadget->conformsToProtocol(protocol));
  // The exchange is undone: title runs Gadget::title again and answers gadget.
  EXPECT_EQ(objc::send<std::string>(gadget, sel("title")), "gadget");
  // Definitions stay, at the same addresses.
  EXPECT_EQ(objc::getClass("Gadget"), gadgetClass);
  EXPECT_EQ(gadgetClass->instanceMethod(sel("title")), title);
  EXPECT_EQ(gadgetClass->instanceMethod(sel("count")), count);
  EXPECT_EQ(objc::getProtocol("TestResetProtocol"), protocol);
  EXPECT_EQ(gadgetClass->instanceMethodNames().back(),
            objc::getClass("Gadget")->instanceMethodNames().back());
  // alt_title is no longer last, so the run-time additions are gone from the name list as well.
  EXPECT_NE(gadgetClass->instanceMethodNames().back(), "alt_title");

  // Start-up code that checks the registry redoes its change after a reset.
  EXPECT_TRUE(gadgetClass->addMethod(sel("temporary"), "v@:", noop));
}

}  // namespace
