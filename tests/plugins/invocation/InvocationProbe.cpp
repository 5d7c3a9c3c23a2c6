/*
 * Registers one delegate protocol and three native classes with the object runtime so that tests
 * can reach them by name. The protocol describes delegate callbacks as Objective-C type encodings.
 * InvocationProbe's instance methods are lambdas given to ClassBuilder: they echo each scalar
 * type, read and write fields, call blocks, and forward calls to whatever object is stored in its
 * delegate field. Its class methods bump one shared static counter. FailingAlloc's alloc throws,
 * and UIAlertViewProbe counts its show calls.
 */
#include "tests/plugins/invocation/InvocationProbe.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Invocation.h"
#include "platform/objc/Protocol.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"

// Shared by every instance and incremented by the class methods; nothing here resets it, so its
// value builds up over a run.
int InvocationProbe::classCalls = 0;

void registerProbeClasses() {
  objc::Protocol delegate("InvocationProbeDelegate");
  // Only the first description carries frame offsets in its encoding. probe:values: lists fifteen
  // argument codes after "v@:", one for each value that notifyValues sets, in the same order.
  delegate.addMethodDescription("probe:didChange:", "v24@0:8@16q24", false, true)
      .addMethodDescription("probeDidFinish:", "v@:@", true, true)
      .addMethodDescription("probe:values:", "v@:@cCsSiIlLqQfdB*", false, true)
      .addMethodDescription("probe:frame:selector:", "v@:@{CGRect={CGPoint=dd}{CGSize=dd}}:", false,
                            true)
      .addMethodDescription("probeClass:", "v@:#", false, true);
  // The protocol goes into the shared registry before any class that calls it is built.
  objc::Registry::shared().registerProtocol(delegate);

  using P = InvocationProbe;
  // Each instance lambda takes the receiver as P& first, followed by one parameter per colon in
  // the selector.
  objc::ClassBuilder<InvocationProbe>("InvocationProbe")
      .method("echoBool:", [](P&, bool v) { return v; })
      .method("echoChar:", [](P&, char v) { return v; })
      .method("echoUnsignedChar:", [](P&, unsigned char v) { return v; })
      .method("echoShort:", [](P&, short v) { return v; })
      .method("echoUnsignedShort:", [](P&, unsigned short v) { return v; })
      .method("echoInt:", [](P&, int v) { return v; })
      .method("echoUnsignedInt:", [](P&, unsigned int v) { return v; })
      .method("echoLongLong:", [](P&, long long v) { return v; })
      .method("echoUnsignedLongLong:", [](P&, unsigned long long v) { return v; })
      .method("echoFloat:", [](P&, float v) { return v; })
      .method("echoDouble:", [](P&, double v) { return v; })
      .method("echoObject:", [](P&, objc::Id v) { return v; })
      .method("describe:",
              [](P&, objc::Id v) { return v ? v->className() + ":" + v->description() : "nil"; })
      .method("selectorName:", [](P&, objc::Selector v) { return v.name(); })
      .method("title", [](P& self) { return self.title; })
      .method("setTitle:", [](P& self, std::string v) { self.title = std::move(v); })
      .method("setFirst:second:",
              [](P& self, long long a, long long b) {
                // sum returns these two fields added as long long.
                self.first = a;
                self.second = b;
              })
      .method("sum", [](P& self) { return self.first + self.second; })
      .method("frame", [](P& self) { return self.frame; })
      .method("setFrame:", [](P& self, const ProbeRect& v) { self.frame = v; })
      .method("width", [](P& self) { return self.frame.width; })
      .method("packed",
              [](P&) {
                // Fixed, distinct values, so a caller can tell that both members of a by-value
                // structure return came through.
                return ProbePacked{7, 9};
              })
      .method("greeting", [](P&) { return "hello from C"; })
      .method("nothing", [](P&) { return objc::Id(); })
      .method("noCString", [](P&) { return static_cast<const char*>(nullptr); })
      .method("probeClass", [](P& self) { return self.isa(); })
      .method("touch", [](P& self) { self.calls.push_back("touch"); })
      .method("callBlock:",
              [](P& self, std::function<void(objc::Id, bool)> block) {
                // The block runs twice: first with a String sender and true, then with nil and
                // false. "callBlock" is recorded even when no block was passed.
                if (block) block(objc::Id(std::make_shared<objc::String>("sender")), true);
                if (block) block(objc::Id(), false);
                self.calls.push_back("callBlock");
              })
      .method("callCountBlock:",
              [](P&, std::function<void(unsigned long long)> block) {
                // Passes 2^64−1, the largest unsigned 64-bit value, so the block can only receive
                // it unchanged if the full width survives.
                if (block) block(18446744073709551615ULL);
              })
      .method("callPlainBlock:",
              [](P&, std::function<void(objc::Id)> block) {
                // The block gets one object argument, a String whose content is "ignored".
                if (block) block(objc::Id(std::make_shared<objc::String>("ignored")));
              })
      .method("setDelegate:", [](P& self, objc::Id v) { self.delegate = std::move(v); })
      .method("notifyChange:",
              [](P& self, long long value) {
                // The delegate receives this probe as sender along with the caller's value,
                // matching the protocol's "probe:didChange:" description.
                objc::send(self.delegate, objc::sel("probe:didChange:"), self.shared_from_this(),
                           value);
              })
      .method("notifyFinish",
              [](P& self) {
                objc::send(self.delegate, objc::sel("probeDidFinish:"), self.shared_from_this());
              })
      .method("notifyNil",
              [](P& self) { objc::send(self.delegate, objc::sel("probeDidFinish:"), objc::Id()); })
      .method("notifyValues",
              [](P& self) {
                // Through an invocation: the binder has no C++ type for "l" and "L".
                auto invocation = objc::Invocation::make(self.delegate, objc::sel("probe:values:"));
                // When make yields no invocation, the method returns without calling anything.
                if (!invocation) return;
                // The value array holds the address of this Id, so the sender slot receives the Id
                // object itself.
                objc::Id sender = self.shared_from_this();
                // Each unsigned value lies past the matching signed type's maximum (250 > 127,
                // 65000 > 32767, 4000000000 > 2147483647), so sign handling shows in what the
                // delegate receives.
                const signed char c = -3;
                const unsigned char uc = 250;
                const short s = -300;
                const unsigned short us = 65000;
                const int i = -70000;
                const unsigned int ui = 4000000000U;
                // The 'l' and 'L' slots get exact 32-bit types. q and Q below carry values outside
                // the 32-bit range (−5000000000 and 18000000000000000000), so mixing up the widths
                // would produce wrong numbers.
                const std::int32_t l = -7;
                const std::uint32_t ul = 4000000001U;
                const long long q = -5000000000LL;
                const unsigned long long uq = 18000000000000000000ULL;
                const float f = 1.5f;
                const double d = -2.25;
                const bool b = true;
                const char* text = "text";
                // The order follows the "probe:values:" encoding after "v@:", so values[0] is the
                // sender.
                const void* values[] = {&sender, &c, &uc, &s, &us, &i, &ui,  &l,
                                        &ul,     &q, &uq, &f, &d,  &b, &text};
                for (std::size_t index = 0; index < std::size(values); ++index) {
                  // Adding 2 skips argument slots 0 and 1, which hold the receiver and the
                  // selector; sender lands in slot 2.
                  invocation->setArgument(values[index], index + 2);
                }
                // Invoked only after all fifteen arguments have been set.
                invocation->invoke();
              })
      .method("notifyFrame",
              [](P& self) {
                // Sends a structure by value (x 1, y 2, width 3, height 4) followed by a selector
                // argument.
                objc::send(self.delegate, objc::sel("probe:frame:selector:"),
                           self.shared_from_this(), ProbeRect{1, 2, 3, 4}, objc::sel("title"));
              })
      .method("notifyClass",
              [](P& self) { objc::send(self.delegate, objc::sel("probeClass:"), self.isa()); })
      .method("setHandler:",
              [](P& self, std::function<void(objc::Id, bool)> block) {
                // The block is kept in the probe, so a later fireHandler can call it after this
                // call has returned.
                self.handler = std::move(block);
              })
      .method("fireHandler",
              [](P& self) {
                // With no handler set, fireHandler does nothing.
                if (self.handler) self.handler(self.shared_from_this(), true);
              })
      .method("init",
              [](P& self) -> objc::Id {
                // A probe made through init therefore starts with the title "initialised", and
                // init returns the same object.
                self.title = "initialised";
                return self.shared_from_this();
              })
      .method("_hidden", [](P&) {})
      .classMethod("classEcho:",
                   [](int v) {
                     // Class methods take no receiver parameter; both classEcho: and classTouch
                     // count toward classCalls.
                     ++InvocationProbe::classCalls;
                     return v * 2;
                   })
      .classMethod("classTouch", [] { ++InvocationProbe::classCalls; })
      .classMethod("make", [] { return std::make_shared<InvocationProbe>(); })
      // A pointer return: pages get its first four bytes.
      .classMethod("rawPointer", "^v@:",
                   [](void* ret, void* const*) {
                     // This raw form supplies its own encoding and writes the result through ret.
                     // It copies sizeof(std::uintptr_t) bytes, so ret must have room for a whole
                     // pointer.
                     const std::uintptr_t bits = 0x1122334455667788ULL;
                     std::memcpy(ret, &bits, sizeof bits);
                   })
      .registerClass();

  // A class whose allocation fails.
  objc::ClassBuilder<objc::Object>("FailingAlloc")
      .classMethod("alloc",
                   "@@:", [](void*, void* const*) { throw std::runtime_error("out of probes"); })
      .registerClass();

  // Registered under this exact name; show increments shown and returns true.
  objc::ClassBuilder<UIAlertViewProbe>("UIAlertViewProbe")
      .method("show",
              [](UIAlertViewProbe& self) {
                ++self.shown;
                return true;
              })
      .method("shown", [](UIAlertViewProbe& self) { return self.shown; })
      .registerClass();
}
