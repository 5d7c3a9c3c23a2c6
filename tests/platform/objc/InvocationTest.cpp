/*
 * Tests for Invocation, which packages a target, a selector and argument buffers and calls the
 * method later. An invocation comes either from make, which returns null when the target does not
 * answer the selector, or from a parsed MethodSignature plus setTarget and setSelector. Arguments
 * are set by index from 2 upward, since 0 and 1 are self and the selector, and are read from the
 * address given. invoke reports whether the call ran, and getReturnValue copies the result out.
 * The tests use Gadget, so registerTestClasses must run first.
 */
#include "platform/objc/Invocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/objc/Class.h"
#include "platform/objc/MethodSignature.h"
#include "platform/objc/Registry.h"
#include "platform/objc/String.h"
#include "tests/platform/objc/TestClasses.h"

namespace {

using objc::Id;
using objc::Invocation;
using objc::sel;

// Goes through the registered class's alloc so the object carries the Gadget class and not just
// the C++ type; this works only after registerTestClasses.
std::shared_ptr<Gadget> newGadget() {
  return std::static_pointer_cast<Gadget>(objc::getClass("Gadget")->alloc());
}

TEST(InvocationTest, RetainedArgumentsOutliveTheCallersBuffers) {
  registerTestClasses();
  auto gadget = newGadget();
  std::weak_ptr<objc::Object> childAlive;
  std::shared_ptr<Invocation> setLabel;
  std::shared_ptr<Invocation> setChild;
  {
    // The label lives on the heap and is overwritten before invoke, so the call sees the original
    // text only if retainArguments copied the C string.
    auto text = std::make_unique<std::string>("a label that lives on the heap");
    const char* pointer = text->c_str();
    setLabel = Invocation::make(gadget, sel("setLabel:"));
    ASSERT_NE(setLabel, nullptr);
    ASSERT_TRUE(setLabel->setArgument(&pointer, 2));
    setLabel->retainArguments();
    EXPECT_TRUE(setLabel->argumentsRetained());

    Id child = std::make_shared<objc::String>("child");
    childAlive = child;
    setChild = Invocation::make(gadget, sel("setChild:"));
    // retainArguments is never called on setChild, yet the weak pointer stays alive after the
    // scope, so the invocation itself holds object arguments.
    ASSERT_TRUE(setChild->setArgument(&child, 2));
    // The caller's buffers go away here.
    text->assign(text->size(), 'X');
  }
  EXPECT_FALSE(childAlive.expired());
  ASSERT_TRUE(setLabel->invoke());
  ASSERT_TRUE(setChild->invoke());
  EXPECT_EQ(std::string(gadget->label()), "a label that lives on the heap");
  EXPECT_EQ(gadget->child(), childAlive.lock());

  // C strings set after retaining are copied too.
  std::string later = "set later";
  const char* laterPointer = later.c_str();
  // Once arguments are retained, a C string set afterwards is copied at setArgument time, so
  // overwriting `later` does not change the label.
  setLabel->setArgument(&laterPointer, 2);
  later.assign("overwritten");
  ASSERT_TRUE(setLabel->invoke());
  EXPECT_EQ(std::string(gadget->label()), "set later");
}

TEST(InvocationTest, StructureArgumentsAndReturnsAreCopiedWhole) {
  registerTestClasses();
  auto gadget = newGadget();
  auto setFrame = Invocation::make(gadget, sel("setFrame:"));
  ASSERT_NE(setFrame, nullptr);
  // The argument size comes from the parsed structure encoding; it must equal the C++ struct's
  // size for the whole value to be copied.
  EXPECT_EQ(setFrame->methodSignature().argumentType(2).size(), sizeof(TestRect));
  TestRect frame{{1.5, 2.5}, {100, 200}};
  setFrame->setArgument(&frame, 2);
  TestRect copied{};
  // getArgument copies back the stored value before any call is made.
  setFrame->getArgument(&copied, 2);
  EXPECT_EQ(copied.size.height, 200);
  ASSERT_TRUE(setFrame->invoke());

  auto getFrame = Invocation::make(gadget, sel("frame"));
  ASSERT_TRUE(getFrame->invoke());
  EXPECT_EQ(getFrame->methodSignature().methodReturnLength(), sizeof(TestRect));
  TestRect result{};
  getFrame->getReturnValue(&result);
  EXPECT_EQ(result.origin.x, 1.5);
  EXPECT_EQ(result.origin.y, 2.5);
  EXPECT_EQ(result.size.width, 100);
  EXPECT_EQ(result.size.height, 200);
  TestRect raw;
  // returnValue exposes the raw return buffer; copying sizeof(TestRect) bytes from it gives the
  // same result as getReturnValue.
  std::memcpy(&raw, getFrame->returnValue(), sizeof raw);
  EXPECT_EQ(raw.size.width, 100);
}

TEST(InvocationTest, ClassMethodsAndObjectReturns) {
  registerTestClasses();
  // The target is a class, so the selector is looked up among its class methods; targetClass
  // reports that class.
  auto invocation = Invocation::make(objc::getClass("Gadget"), sel("gadgetWithCount:"));
  ASSERT_NE(invocation, nullptr);
  EXPECT_EQ(invocation->targetClass(), objc::getClass("Gadget"));
  int count = 12;
  invocation->setArgument(&count, 2);
  invocation->retainArguments();
  ASSERT_TRUE(invocation->invoke());
  Id made;
  invocation->getReturnValue(&made);
  auto gadget = std::dynamic_pointer_cast<Gadget>(made);
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(gadget->count(), 12);

  // count is an instance method, so the class does not answer it; a null class or a nil object
  // also yields no invocation.
  EXPECT_EQ(Invocation::make(objc::getClass("Gadget"), sel("count")), nullptr);
  EXPECT_EQ(Invocation::make(static_cast<objc::Class*>(nullptr), sel("alloc")), nullptr);
  EXPECT_EQ(Invocation::make(Id(), sel("count")), nullptr);
}

TEST(InvocationTest, UnsetArgumentsAreZeroAndExtraIndexesAreRefused) {
  registerTestClasses();
  auto gadget = newGadget();
  // The origin starts at (5, 5); only dx = 3 is set and dy stays zero, so the origin moves to (8,
  // 5).
  gadget->setFrame({{5, 5}, {1, 1}});
  auto move = Invocation::make(gadget, sel("moveByX:y:"));
  double dx = 3;
  ASSERT_TRUE(move->setArgument(&dx, 2));
  // moveByX:y: has argument slots 2 and 3 only, so index 4 is past the end, and index 1 is the
  // selector's slot.
  EXPECT_FALSE(move->setArgument(&dx, 4));
  EXPECT_FALSE(move->setArgument(&dx, 1));
  ASSERT_TRUE(move->invoke());
  EXPECT_EQ(gadget->frame().origin.x, 8);
  EXPECT_EQ(gadget->frame().origin.y, 5);

  // An object argument never set is nil.
  auto setChild = Invocation::make(gadget, sel("setChild:"));
  // A child is set first so that invoking with the unset, nil argument visibly clears it.
  gadget->setChild(gadget);
  ASSERT_TRUE(setChild->invoke());
  EXPECT_EQ(gadget->child(), nullptr);
}

TEST(InvocationTest, RefusesTargetsThatDoNotAnswerOrDisagreeOnTypes) {
  registerTestClasses();
  auto gadget = newGadget();
  gadget->setCount(4);

  // Built from a signature by hand, as the page bridge may: the types must match the method's.
  Invocation wrongTypes(*objc::MethodSignature::parse("v@:q"));
  wrongTypes.setTarget(gadget);
  wrongTypes.setSelector(sel("setCount:"));
  long long value = 99;
  wrongTypes.setArgument(&value, 2);
  EXPECT_FALSE(wrongTypes.invoke());
  EXPECT_EQ(gadget->count(), 4);

  auto count = Invocation::make(gadget, sel("count"));
  ASSERT_TRUE(count->invoke());
  int result = 0;
  count->getReturnValue(&result);
  EXPECT_EQ(result, 4);

  // Retargeted at an object that does not answer: nothing runs and the return value is zero.
  count->setTarget(std::make_shared<objc::String>("no count here"));
  // A String has no count method, so invoke fails and the return buffer is zeroed instead of
  // keeping the 4 from the earlier call.
  EXPECT_FALSE(count->invoke());
  count->getReturnValue(&result);
  EXPECT_EQ(result, 0);
  count->setTarget(Id());
  EXPECT_FALSE(count->invoke());
}

}  // namespace
