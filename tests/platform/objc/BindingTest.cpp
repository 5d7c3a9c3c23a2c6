/*
 * Tests the binding layer between C++ classes and a runtime that works with selectors and
 * type-encoding strings. Encodings are derived from C++ signatures: the return type, "@:" for the
 * receiver and selector, then one code per argument. Registered methods can be called two ways.
 * Method::invoke takes a return buffer and an array of pointers to the receiver, the selector and
 * each argument. objc::send checks the C++ argument and return types against the registered
 * encoding and answers nullopt or false on any mismatch, a missing class or selector, or a nil
 * receiver. Blocks carry their own encodings and convert to and from std::function. Registration
 * throws std::logic_error on malformed declarations.
 */
#include "platform/objc/Binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/objc/Block.h"
#include "platform/objc/Class.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Method.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"
#include "tests/platform/objc/TestClasses.h"

namespace {

using objc::Id;
using objc::sel;
using objc::Selector;

// Its underlying type is short, so as a parameter it encodes as "s".
enum class SmallEnum : short { A, B };

TEST(BindingTest, DerivesTypeEncodingsFromCppSignatures) {
  struct Case {
    std::string actual;
    std::string expected;
  };
  // Every row is the return code, then "@:", then one code per parameter: "c@:cC" is a char return
  // with signed char and unsigned char arguments. long is expected as "q", the same as long long,
  // and std::string travels as an object "@".
  const std::vector<Case> cases = {
      {objc::methodTypeEncoding<void()>(), "v@:"},
      {objc::methodTypeEncoding<bool(bool)>(), "B@:B"},
      {objc::methodTypeEncoding<char(signed char, unsigned char)>(), "c@:cC"},
      {objc::methodTypeEncoding<short(unsigned short)>(), "s@:S"},
      {objc::methodTypeEncoding<int(unsigned)>(), "i@:I"},
      {objc::methodTypeEncoding<long(long long)>(), "q@:q"},
      {objc::methodTypeEncoding<unsigned long(unsigned long long)>(), "Q@:Q"},
      {objc::methodTypeEncoding<float(double)>(), "f@:d"},
      {objc::methodTypeEncoding<const char*(const char*)>(), "*@:*"},
      {objc::methodTypeEncoding<Id(std::shared_ptr<Gadget>)>(), "@@:@"},
      {objc::methodTypeEncoding<std::string(const std::string&)>(), "@@:@"},
      {objc::methodTypeEncoding<objc::Class*(const objc::Class*)>(), "#@:#"},
      {objc::methodTypeEncoding<Selector(Selector)>(), ":@::"},
      {objc::methodTypeEncoding<TestStatus(SmallEnum)>(), "q@:s"},
      {objc::methodTypeEncoding<void(std::function<void(Id, bool)>)>(), "v@:@?"},
      {objc::methodTypeEncoding<TestRect(const TestRect&)>(),
       "{CGRect={CGPoint=dd}{CGSize=dd}}@:{CGRect={CGPoint=dd}{CGSize=dd}}"},
      {objc::methodTypeEncoding<void(TestPacked)>(), "v@:{TestPacked=ci}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// Names a test class that registerTestClasses has set up. Getters carry only the receiver and
// selector, for example "count" is "i@:", while "setCount:" adds "i".
TEST(BindingTest, RegisteredMethodsCarryTheirEncodings) {
  registerTestClasses();
  objc::Class* gadget = objc::getClass("Gadget");
  ASSERT_NE(gadget, nullptr);
  const std::vector<std::pair<const char*, const char*>> instance = {
      {"count", "i@:"},
      {"setCount:", "v@:i"},
      {"total:", "q@:q"},
      {"scaledBy:", "d@:d"},
      {"isEnabled", "B@:"},
      {"setEnabled:", "v@:B"},
      {"child", "@@:"},
      {"setTwin:", "v@:@"},
      {"frame", "{CGRect={CGPoint=dd}{CGSize=dd}}@:"},
      {"setFrame:", "v@:{CGRect={CGPoint=dd}{CGSize=dd}}"},
      {"moveByX:y:", "v@:dd"},
      {"title", "@@:"},
      {"label", "*@:"},
      {"setLabel:", "v@:*"},
      {"notify:", "v@:@?"},
      {"adderFor:", "@?@:i"},
  };
  for (const auto& [name, types] : instance) {
    SCOPED_TRACE(name);
    objc::Method* method = gadget->instanceMethod(sel(name));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->typeEncoding(), types);
  }
  // Class methods use the same layout.
  EXPECT_EQ(gadget->classMethod(sel("authorizationStatus"))->typeEncoding(), "q@:");
  EXPECT_EQ(gadget->classMethod(sel("gadgetWithCount:"))->typeEncoding(), "@@:i");
}

// Calls `name` on `receiver` through the method's uniform invoker, as libffi would.
template <std::size_t N>
void callRaw(const Id& receiver, const char* name, void* (&&arguments)[N], void* ret) {
  // Looks the method up on the receiver's own class, the same as a dispatched call would.
  objc::Method* method = receiver->isa()->instanceMethod(sel(name));
  ASSERT_NE(method, nullptr) << name;
  Id self = receiver;
  Selector selector = sel(name);
  // The receiver goes first, then the selector, then a pointer to each argument in selector order.
  // invoke writes the return value into ret.
  std::vector<void*> args = {&self, &selector};
  for (void* argument : arguments) args.push_back(argument);
  method->invoke(ret, args.data());
}

// An overload for methods with no arguments, because a reference to an array of zero elements
// cannot be declared.
void callRaw(const Id& receiver, const char* name, void* ret) {
  objc::Method* method = receiver->isa()->instanceMethod(sel(name));
  ASSERT_NE(method, nullptr) << name;
  Id self = receiver;
  Selector selector = sel(name);
  void* args[] = {&self, &selector};
  method->invoke(ret, args);
}

TEST(BindingTest, UniformInvokerCallsEveryKindOfMethod) {
  registerTestClasses();
  Id gadget = objc::getClass("Gadget")->alloc();
  ASSERT_NE(gadget, nullptr);
  // 32 bytes aligned to 16 is enough for TestRect, four doubles, the largest value returned here.
  alignas(16) unsigned char ret[32] = {};

  int count = 6;
  callRaw(gadget, "setCount:", {&count}, ret);
  // Filling the buffer first means a 6 read back must have been written by the call, not left
  // over.
  std::memset(ret, 0xAB, sizeof ret);
  callRaw(gadget, "count", ret);
  int countOut;
  std::memcpy(&countOut, ret, sizeof countOut);
  EXPECT_EQ(countOut, 6);

  // Two calls each adding 2^40 must give 2^41, which shows total: keeps a running sum and is not
  // cut to 32 bits.
  long long add = 1LL << 40;
  callRaw(gadget, "total:", {&add}, ret);
  callRaw(gadget, "total:", {&add}, ret);
  long long total;
  std::memcpy(&total, ret, sizeof total);
  EXPECT_EQ(total, 1LL << 41);

  double factor = 0.5;
  // With the count at 6, a factor of 0.5 gives 3.0.
  callRaw(gadget, "scaledBy:", {&factor}, ret);
  double scaled;
  std::memcpy(&scaled, ret, sizeof scaled);
  EXPECT_DOUBLE_EQ(scaled, 3.0);

  bool yes = true;
  callRaw(gadget, "setEnabled:", {&yes}, ret);
  // Cleared first, so the 1 must come from the getter.
  ret[0] = 0;
  callRaw(gadget, "isEnabled", ret);
  EXPECT_EQ(ret[0], 1);

  // The origin (1, 2) moved by (10, 20) becomes (11, 22); the size stays 30 by 40.
  TestRect frame{{1, 2}, {30, 40}};
  callRaw(gadget, "setFrame:", {&frame}, ret);
  double dx = 10, dy = 20;
  callRaw(gadget, "moveByX:y:", {&dx, &dy}, ret);
  TestRect frameOut;
  callRaw(gadget, "frame", ret);
  std::memcpy(&frameOut, ret, sizeof frameOut);
  EXPECT_EQ(frameOut.origin.x, 11);
  EXPECT_EQ(frameOut.origin.y, 22);
  EXPECT_EQ(frameOut.size.width, 30);
  EXPECT_EQ(frameOut.size.height, 40);

  // The getter is expected to report the tag 'p' and the count of 6 set earlier.
  callRaw(gadget, "packed", ret);
  TestPacked packed;
  std::memcpy(&packed, ret, sizeof packed);
  EXPECT_EQ(packed.tag, 'p');
  EXPECT_EQ(packed.value, 6);

  const char* label = "a C string";
  callRaw(gadget, "setLabel:", {&label}, ret);
  callRaw(gadget, "label", ret);
  const char* labelOut;
  std::memcpy(&labelOut, ret, sizeof labelOut);
  EXPECT_STREQ(labelOut, "a C string");
}

TEST(BindingTest, ObjectsAndStringsTravelAsIds) {
  registerTestClasses();
  Id gadget = objc::getClass("Gadget")->alloc();
  Id child = objc::getClass("Widget")->alloc();

  // Object results are written straight into an Id.
  Id ret;
  callRaw(gadget, "setChild:", {&child}, &ret);
  callRaw(gadget, "child", &ret);
  EXPECT_EQ(ret, child);

  // A typed parameter receives nil when the object is of another class.
  Id string = std::make_shared<objc::String>("not a gadget");
  // A String is not a Gadget, so the typed parameter arrives as nil and twin reads back empty.
  callRaw(gadget, "setTwin:", {&string}, &ret);
  callRaw(gadget, "twin", &ret);
  EXPECT_EQ(ret, nullptr);
  callRaw(gadget, "setTwin:", {&child}, &ret);
  callRaw(gadget, "twin", &ret);
  EXPECT_EQ(ret, child);

  // The title is a std::string in C++ but crosses as an object: the getter hands back a boxed
  // objc::String.
  Id title = std::make_shared<objc::String>("Hello");
  callRaw(gadget, "setTitle:", {&title}, &ret);
  callRaw(gadget, "title", &ret);
  auto boxed = std::dynamic_pointer_cast<objc::String>(ret);
  ASSERT_NE(boxed, nullptr);
  EXPECT_EQ(boxed->value(), "Hello");

  // nil and non-strings arrive as "".
  Id nil;
  callRaw(gadget, "setTitle:", {&nil}, &ret);
  EXPECT_EQ(std::static_pointer_cast<Gadget>(gadget)->title(), "");
}

TEST(BindingTest, ClassMethodsAreCalledByNameWithAClassReceiver) {
  registerTestClasses();
  objc::Class* gadgetClass = objc::getClass("Gadget");
  // The same class method, read as long, gives 3, because the expected return code "q" fits both
  // types.
  EXPECT_EQ(objc::send<TestStatus>(gadgetClass, sel("authorizationStatus")),
            TestStatus::Authorized);
  EXPECT_EQ(objc::send<long>(gadgetClass, sel("authorizationStatus")), 3L);

  // The optional shows whether the call was made; the inner pointer is the new instance, built
  // with count 9.
  auto made = objc::send<std::shared_ptr<Gadget>>(gadgetClass, sel("gadgetWithCount:"), 9);
  ASSERT_TRUE(made.has_value());
  ASSERT_NE(*made, nullptr);
  EXPECT_EQ((*made)->count(), 9);
  EXPECT_EQ((*made)->className(), "Gadget");

  auto rect = objc::send<TestRect>(gadgetClass, sel("unitRect"));
  ASSERT_TRUE(rect.has_value());
  EXPECT_EQ(rect->size.width, 1);

  // Class methods are inherited along the superclass chain.
  objc::Class* widgetClass = objc::getClass("Widget");
  EXPECT_EQ(objc::send<TestStatus>(widgetClass, sel("authorizationStatus")),
            TestStatus::Authorized);
  // unitRect is found on Widget through the superclass chain; spin is not found.
  EXPECT_TRUE(widgetClass->respondsToSelector(sel("unitRect")));
  EXPECT_FALSE(widgetClass->respondsToSelector(sel("spin")));
}

TEST(BindingTest, MissingClassSelectorOrWrongTypesAnswerNone) {
  registerTestClasses();
  Id gadget = objc::getClass("Gadget")->alloc();
  EXPECT_EQ(objc::getClass("PGNoSuchPlugin"), nullptr);
  EXPECT_EQ(objc::send<long>(objc::getClass("PGNoSuchPlugin"), sel("authorizationStatus")),
            std::nullopt);
  EXPECT_EQ(objc::send<long>(objc::getClass("Gadget"), sel("noSuchClassMethod")), std::nullopt);
  EXPECT_EQ(objc::getClass("Gadget")->instanceMethod(sel("noSuchMethod")), nullptr);
  EXPECT_EQ(objc::send<int>(gadget, sel("noSuchMethod")), std::nullopt);
  EXPECT_FALSE(objc::send(gadget, sel("noSuchMethod:"), 1));
  // A nil receiver also answers nullopt instead of being called.
  EXPECT_EQ(objc::send<int>(Id(), sel("count")), std::nullopt);

  // Types that do not match the registered encoding are refused rather than misread.
  EXPECT_FALSE(objc::send(gadget, sel("setCount:"), 5L));
  EXPECT_FALSE(objc::send(gadget, sel("setTitle:"), "a C string, not an object"));
  EXPECT_EQ(objc::send<long long>(gadget, sel("count")), std::nullopt);
  EXPECT_EQ(objc::send<int>(gadget, sel("setCount:"), 5), std::nullopt);
  // Still 0, which shows none of the refused calls reached the method.
  EXPECT_EQ(std::static_pointer_cast<Gadget>(gadget)->count(), 0);

  EXPECT_TRUE(objc::send(gadget, sel("setCount:"), 5));
  EXPECT_EQ(objc::send<int>(gadget, sel("count")), 5);
  EXPECT_TRUE(objc::send(gadget, sel("setTitle:"), std::string("typed")));
  EXPECT_EQ(objc::send<std::string>(gadget, sel("title")), "typed");
}

TEST(BindingTest, BlocksMadeInTheUniformFormReachStdFunctionParameters) {
  registerTestClasses();
  Id gadget = objc::getClass("Gadget")->alloc();
  objc::send(gadget, sel("setEnabled:"), true);

  // As the page bridge makes them: a body that walks its parameters by encoding.
  std::vector<std::string> seen;
  // Block encoding: void return, "@?" for the block itself, then an object and a bool. So args[0]
  // is the block, args[1] the object and args[2] the bool.
  auto block = objc::Block::make("v@?@B", [&](void*, void* const* args) {
    const Id& object = *static_cast<const Id*>(args[1]);
    bool flag = *static_cast<const bool*>(args[2]);
    seen.push_back(object ? object->className() : "nil");
    seen.push_back(flag ? "YES" : "NO");
  });
  ASSERT_NE(block, nullptr);
  Id blockId = block;
  alignas(16) unsigned char ret[16];
  callRaw(gadget, "notify:", {&blockId}, ret);
  EXPECT_EQ(seen, (std::vector<std::string>{"Gadget", "YES"}));

  // A block that declares fewer parameters is called and reads only its own.
  int plainCalls = 0;
  Id plain = objc::Block::make("v@?", [&](void*, void* const*) { ++plainCalls; });
  callRaw(gadget, "notify:", {&plain}, ret);
  EXPECT_EQ(plainCalls, 1);

  // A block whose parameters do not match is never called with what it cannot read.
  int wrongCalls = 0;
  // The "q" parameter does not match the object notify: passes, so the body never runs. The gadget
  // still receives a non-empty function, as notified() shows.
  Id wrong = objc::Block::make("v@?q", [&](void*, void* const*) { ++wrongCalls; });
  callRaw(gadget, "notify:", {&wrong}, ret);
  EXPECT_EQ(wrongCalls, 0);
  EXPECT_TRUE(std::static_pointer_cast<Gadget>(gadget)->notified());

  // nil and objects that are not blocks arrive as an empty function.
  Id nil;
  // A nil block turns into an empty std::function, so notified() goes false.
  callRaw(gadget, "notify:", {&nil}, ret);
  EXPECT_FALSE(std::static_pointer_cast<Gadget>(gadget)->notified());
  Id notABlock = std::make_shared<objc::String>("x");
  callRaw(gadget, "notify:", {&notABlock}, ret);
  EXPECT_FALSE(std::static_pointer_cast<Gadget>(gadget)->notified());

  // "v@:" has no "@?" in the block slot, so no block is made.
  EXPECT_EQ(objc::Block::make("v@:", [](void*, void* const*) {}), nullptr);
}

TEST(BindingTest, StdFunctionsCrossAsBlocksBothWays) {
  registerTestClasses();
  Id gadget = objc::getClass("Gadget")->alloc();

  // A returned function becomes a block callable in the uniform form...
  Id ret;
  int base = 40;
  callRaw(gadget, "adderFor:", {&base}, &ret);
  auto block = std::dynamic_pointer_cast<objc::Block>(ret);
  ASSERT_NE(block, nullptr);
  // The returned function gets an encoding with int return and int argument, and reports its class
  // as "NSBlock".
  EXPECT_EQ(block->signature().typeEncoding(), "i@?i");
  EXPECT_EQ(block->className(), "NSBlock");
  int two = 2;
  Id self = block;
  // For a block, the first slot is the block itself, followed by the int argument: 40 + 2 = 42.
  void* args[] = {&self, &two};
  alignas(16) unsigned char sum[8] = {};
  block->invoke(sum, args);
  int result;
  std::memcpy(&result, sum, sizeof result);
  EXPECT_EQ(result, 42);

  // ...and reads back as a function.
  auto adder = objc::send<std::function<int(int)>>(gadget, sel("adderFor:"), 1);
  ASSERT_TRUE(adder.has_value());
  ASSERT_TRUE(static_cast<bool>(*adder));
  EXPECT_EQ((*adder)(2), 3);

  // A C++ function passed by name arrives intact.
  std::vector<std::string> seen;
  std::function<void(Id, bool)> completion = [&](Id object, bool flag) {
    seen.push_back(object->className() + (flag ? ":YES" : ":NO"));
  };
  // A fresh gadget was never enabled, and the function hears NO; the earlier test enabled it and
  // heard YES.
  EXPECT_TRUE(objc::send(gadget, sel("notify:"), completion));
  EXPECT_EQ(seen, (std::vector<std::string>{"Gadget:NO"}));
  // An empty std::function yields no block.
  EXPECT_EQ(objc::makeBlock(std::function<void()>()), nullptr);
}

TEST(BindingTest, MethodsNeverRunOnAReceiverOfAForeignCppType) {
  registerTestClasses();
  // A class registered under Gadget whose instances are not Gadgets in C++.
  objc::ClassBuilder<objc::String>("TestImposter").superclass("Gadget").registerClass();
  Id imposter = objc::getClass("TestImposter")->alloc();
  ASSERT_NE(imposter, nullptr);
  EXPECT_TRUE(imposter->respondsToSelector(sel("count")));
  // The calls are found and succeed, yet give default values, 0 and "", instead of reading a
  // String as a Gadget.
  EXPECT_EQ(objc::send<int>(imposter, sel("count")), 0);
  EXPECT_EQ(objc::send<std::string>(imposter, sel("title")), "");
  EXPECT_TRUE(objc::send(imposter, sel("setCount:"), 3));
}

// Three doubles, 24 bytes, while the encoding given for it below describes four.
struct WrongRect {
  double x, y, w;
};

}  // namespace

// Placed outside the anonymous namespace, because a specialisation must be declared in objc's
// namespace.
template <>
struct objc::TypeEncoding<WrongRect> {
  // Claims the CGRect encoding, so only a size check can catch the mismatch, and the test expects
  // place: to be refused.
  static constexpr std::string_view value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};

namespace {

class Mistaken : public objc::Object {
 public:
  void take(int) {}
  void place(WrongRect) {}
};

TEST(BindingTest, RegistrationRefusesProgrammingErrors) {
  // "take" has no colon for its one parameter; "take:with:" has two colons for one parameter.
  EXPECT_THROW(objc::ClassBuilder<Mistaken>("Mistaken").method("take", &Mistaken::take),
               std::logic_error);
  EXPECT_THROW(objc::ClassBuilder<Mistaken>("Mistaken").method("take:with:", &Mistaken::take),
               std::logic_error);
  EXPECT_THROW(objc::ClassBuilder<Mistaken>("Mistaken").method("place:", &Mistaken::place),
               std::logic_error);
  EXPECT_THROW(objc::ClassBuilder<Mistaken>("Mistaken").superclass("NoSuchBase").registerClass(),
               std::logic_error);
  EXPECT_THROW(objc::ClassBuilder<Mistaken>("Mistaken").protocol("NoSuchProtocol").registerClass(),
               std::logic_error);
  // A raw method whose encoding string cannot be parsed.
  EXPECT_THROW(objc::ClassBuilder<Mistaken>("Mistaken")
                   .method("raw", "not an encoding", [](void*, void* const*) {})
                   .registerClass(),
               std::logic_error);
  // None of the failed builders left a class named Mistaken registered.
  EXPECT_EQ(objc::getClass("Mistaken"), nullptr);
}

}  // namespace
