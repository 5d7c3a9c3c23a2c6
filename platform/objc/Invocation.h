#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/objc/MethodSignature.h"
#include "platform/objc/Object.h"
#include "platform/objc/Selector.h"
#include "platform/objc/ValueBuffer.h"

namespace objc {

class Class;

// A message ready to be sent ("NSInvocation"): target, selector, signature, owned argument
// buffers and a return buffer. Arguments 0 and 1 are the target and the selector; arguments 2..
// are set by index from a buffer of the argument's type (see Imp.h) and read back the same way;
// unset ones are zero or nil. Objects are always held strongly; C strings are held by pointer until
// retainArguments() copies them. Used by one thread at a time.
class Invocation {
 public:
  explicit Invocation(MethodSignature signature);

  // Prepared for the method the target answers `selector` with; nullptr when the target is nil
  // or does not answer it.
  static std::shared_ptr<Invocation> make(const Id& target, Selector selector);
  // The same for a class method of `target`.
  static std::shared_ptr<Invocation> make(Class* target, Selector selector);

  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;

  const MethodSignature& methodSignature() const { return signature_; }

  void setTarget(Id target);
  void setTarget(Class* target);
  const Id& target() const { return target_; }
  Class* targetClass() const { return targetClass_; }
  void setSelector(Selector selector) { selector_ = selector; }
  Selector selector() const { return selector_; }

  // Copies the value at `value` into argument `index` (2 or more); false when out of range.
  bool setArgument(const void* value, std::size_t index);
  // Copies argument `index` out to `value` (a constructed Id for objects); false when out of range.
  bool getArgument(void* value, std::size_t index) const;

  // From now on C-string arguments, those set already and those set later, are copies owned by the
  // invocation, so it may outlive the caller's buffers.
  void retainArguments();
  bool argumentsRetained() const { return retained_; }

  // Sends the message: looks up the target's current method for the selector and calls it. False,
  // with a zero or nil return value, when there is no target, the target does not answer the
  // selector, or its method's signature does not match this invocation's.
  bool invoke();

  // Copies the return value out to `value` (a constructed Id for objects).
  void getReturnValue(void* value) const;
  // The return buffer itself, laid out by the return type.
  const void* returnValue() const { return return_.data(); }

 private:
  void retainString(std::size_t index);

  MethodSignature signature_;
  Id target_;
  Class* targetClass_ = nullptr;
  Selector selector_;
  // One per argument from index 2.
  std::vector<ValueBuffer> arguments_;
  // Owned copies of C-string arguments once retained; the strings never move.
  std::vector<std::unique_ptr<std::string>> strings_;
  bool retained_ = false;
  ValueBuffer return_;
};

}  // namespace objc
