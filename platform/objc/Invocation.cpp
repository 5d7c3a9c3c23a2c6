/*
 * Holds a message to be sent later: the constructor sizes one ValueBuffer per argument from index
 * 2, plus a return buffer, from the signature. setArgument and getArgument copy values into and
 * out of these buffers. invoke() looks up the target's method anew on each call, checks it against
 * the signature, and passes pointers to copies of the receiver and selector followed by the
 * argument buffers. retainArguments switches C strings to owned copies for this and all later
 * settings.
 */
#include "platform/objc/Invocation.h"

#include <utility>

#include "platform/objc/Class.h"
#include "platform/objc/Method.h"

namespace objc {

Invocation::Invocation(MethodSignature signature)
    : signature_(std::move(signature)), return_(signature_.returnType()) {
  arguments_.reserve(signature_.numberOfArguments());
  for (std::size_t i = 2; i < signature_.numberOfArguments(); ++i) {
    arguments_.emplace_back(signature_.argumentType(i));
  }
  // strings_ runs parallel to arguments_, so index - 2 addresses both.
  strings_.resize(arguments_.size());
}

std::shared_ptr<Invocation> Invocation::make(const Id& target, Selector selector) {
  if (!target) return nullptr;
  Method* method = target->isa()->instanceMethod(selector);
  if (!method) return nullptr;
  auto invocation = std::make_shared<Invocation>(method->signature());
  invocation->setTarget(target);
  invocation->setSelector(selector);
  return invocation;
}

std::shared_ptr<Invocation> Invocation::make(Class* target, Selector selector) {
  if (!target) return nullptr;
  Method* method = target->classMethod(selector);
  if (!method) return nullptr;
  auto invocation = std::make_shared<Invocation>(method->signature());
  invocation->setTarget(target);
  invocation->setSelector(selector);
  return invocation;
}

void Invocation::setTarget(Id target) {
  target_ = std::move(target);
  targetClass_ = nullptr;
}

void Invocation::setTarget(Class* target) {
  target_.reset();
  targetClass_ = target;
}

bool Invocation::setArgument(const void* value, std::size_t index) {
  // Indices 0 and 1 are the target and the selector, which are set through setTarget and
  // setSelector, not here.
  if (index < 2 || index - 2 >= arguments_.size() || !value) return false;
  arguments_[index - 2].assign(value);
  // Before retainArguments() the stored pointer is the caller's; afterwards it is replaced at once
  // by an owned copy.
  if (retained_ && signature_.argumentType(index).code() == '*') retainString(index);
  return true;
}

bool Invocation::getArgument(void* value, std::size_t index) const {
  if (index < 2 || index - 2 >= arguments_.size() || !value) return false;
  arguments_[index - 2].copyTo(value);
  return true;
}

void Invocation::retainArguments() {
  if (retained_) return;
  retained_ = true;
  for (std::size_t index = 2; index < signature_.numberOfArguments(); ++index) {
    if (signature_.argumentType(index).code() == '*') retainString(index);
  }
}

void Invocation::retainString(std::size_t index) {
  ValueBuffer& buffer = arguments_[index - 2];
  const char* text = *static_cast<const char* const*>(buffer.data());
  auto& copy = strings_[index - 2];
  if (!text) {
    copy.reset();
    return;
  }
  // Setting the argument to its own retained copy again keeps that copy.
  if (copy && text == copy->c_str()) return;
  copy = std::make_unique<std::string>(text);
  *static_cast<const char**>(buffer.data()) = copy->c_str();
}

bool Invocation::invoke() {
  // Cleared first so that every false return leaves a zero or nil result.
  return_.clear();
  Method* method = nullptr;
  if (target_) {
    method = target_->isa()->instanceMethod(selector_);
  } else if (targetClass_) {
    method = targetClass_->classMethod(selector_);
  }
  // The method is looked up again at each call, so a method replaced since make() is the one used,
  // provided its signature still matches.
  if (!method || !method->signature().isCompatible(signature_)) return false;
  auto imp = method->implementation();
  if (!imp || !*imp) return false;

  std::vector<void*> args;
  args.reserve(arguments_.size() + 2);
  // The receiver is passed as a copy, so the method may replace the invocation's target safely.
  Id receiver = target_;
  Class* receiverClass = targetClass_;
  Selector selector = selector_;
  // args[0] points to an Id for an object target or to a Class* for a class target, as Imp.h lays
  // out.
  args.push_back(receiver ? static_cast<void*>(&receiver) : static_cast<void*>(&receiverClass));
  args.push_back(&selector);
  for (ValueBuffer& argument : arguments_) args.push_back(argument.data());
  (*imp)(return_.data(), args.data());
  return true;
}

void Invocation::getReturnValue(void* value) const {
  if (value) return_.copyTo(value);
}

}  // namespace objc
