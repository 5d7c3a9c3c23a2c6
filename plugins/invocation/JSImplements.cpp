/*
 * Turns native calls on a JSImplements object into typed values and forwards them to the page as
 * one keep-alive callback result. forwardingHandler returns the one implementation installed for
 * every added selector. It recovers the receiver and selector from the argument buffers and
 * reaches the plug-in through the object's weak bridge. It then reads each parameter by the
 * method's type encoding with typedValue and sends {"method", "arguments"} through the bridge's
 * toCallback. The bridge and callback ID accessors share one mutex, so the handler can read them
 * while another thread replaces them.
 */
#include "plugins/invocation/JSImplements.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/base/Log.h"
#include "platform/foundation/Json.h"
#include "platform/objc/Class.h"
#include "platform/objc/Method.h"
#include "platform/objc/MethodSignature.h"
#include "platform/objc/Selector.h"
#include "plugins/invocation/BridgedClass.h"
#include "plugins/invocation/PGInvocation.h"
#include "runtime/core/SLXPluginResult.h"

using omvi::invocation::BridgedClass;

namespace {

// Reads a T by byte copy, so the buffer needs no alignment for T and no pointer cast is made.
template <class T>
T read(const void* buffer) {
  T value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

// One parameter as a typed value; nothing for the types that give none (structures, arrays,
// pointers, selectors). Throws for a value that cannot be reported (a nil object or string).
std::optional<Json> typedValue(PGInvocation& bridge, const objc::EncodedType& type,
                               const void* buffer) {
  switch (type.code()) {
    // Objects are stored in the plug-in's object table, so the page receives a key and not the
    // object itself.
    case '@': {
      const objc::Id& object = *static_cast<const objc::Id*>(buffer);
      if (!object) throw std::invalid_argument("attempt to insert nil object");
      auto typed = bridge.toJsObjectType(object);
      if (!typed) throw std::invalid_argument("the object could not be stored");
      return typed;
    }
    // A class is wrapped in a BridgedClass so it can be stored like an object; it is reported with
    // the wrapped class's name as its className.
    case '#': {
      auto* cls = read<objc::Class*>(buffer);
      if (!cls) throw std::invalid_argument("attempt to insert nil class");
      auto typed = bridge.toJsObjectType(std::make_shared<BridgedClass>(cls));
      if (!typed) throw std::invalid_argument("the class could not be stored");
      return typed;
    }
    case '*': {
      const char* text = read<const char*>(buffer);
      if (!text) throw std::invalid_argument("attempt to insert nil string");
      return PGInvocation::toJsBaseType(std::string(text));
    }
    // The byte is read unsigned, so any nonzero value reports true.
    case 'B':
      return PGInvocation::toJsBaseType(read<unsigned char>(buffer) != 0);
    // Small integers are widened to 32 bits before reporting, keeping the sign only for the signed
    // codes: a byte 0xFF reports -1 as "c" and 255 as "C".
    case 'c':
      return PGInvocation::toJsBaseType(static_cast<std::int32_t>(read<std::int8_t>(buffer)));
    case 'C':
      return PGInvocation::toJsBaseType(static_cast<std::int32_t>(read<std::uint8_t>(buffer)));
    case 's':
      return PGInvocation::toJsBaseType(static_cast<std::int32_t>(read<std::int16_t>(buffer)));
    case 'S':
      return PGInvocation::toJsBaseType(static_cast<std::int32_t>(read<std::uint16_t>(buffer)));
    case 'i':
      return PGInvocation::toJsBaseType(read<std::int32_t>(buffer));
    case 'I':
      return PGInvocation::toJsBaseType(read<std::uint32_t>(buffer));
    // "l" and "L" buffers are 32 bits in the calling form; widened to 64 as reported.
    case 'l':
      return PGInvocation::toJsBaseType(static_cast<std::int64_t>(read<std::int32_t>(buffer)));
    case 'L':
      return PGInvocation::toJsBaseType(static_cast<std::uint64_t>(read<std::uint32_t>(buffer)));
    case 'q':
      return PGInvocation::toJsBaseType(read<std::int64_t>(buffer));
    case 'Q':
      return PGInvocation::toJsBaseType(read<std::uint64_t>(buffer));
    case 'f':
      return PGInvocation::toJsBaseType(static_cast<double>(read<float>(buffer)));
    case 'd':
      return PGInvocation::toJsBaseType(read<double>(buffer));
    // The caller skips these, so such a parameter leaves no entry and later values move down one
    // place in the list.
    default:
      return std::nullopt;
  }
}

}  // namespace

// Holds the plug-in weakly, so this object, stored in the plug-in's own object table, does not
// keep the plug-in alive.
JSImplements::JSImplements(std::string callbackID, std::weak_ptr<PGInvocation> bridge)
    : bridge_(std::move(bridge)), callbackID_(std::move(callbackID)) {}

JSImplements::~JSImplements() = default;

// Empty once the plug-in is gone; the handler then drops the call.
std::shared_ptr<PGInvocation> JSImplements::bridge() const {
  base::MutexLock lock(mutex_);
  return bridge_.lock();
}

void JSImplements::setBridge(std::weak_ptr<PGInvocation> bridge) {
  base::MutexLock lock(mutex_);
  bridge_ = std::move(bridge);
}

std::string JSImplements::callbackID() const {
  base::MutexLock lock(mutex_);
  return callbackID_;
}

void JSImplements::setCallbackID(std::string callbackID) {
  base::MutexLock lock(mutex_);
  callbackID_ = std::move(callbackID);
}

objc::Imp JSImplements::forwardingHandler() {
  // Arguments arrive as pointers to their buffers: args[0] holds the receiver, args[1] the
  // selector, and the method's parameters follow from args[2].
  return [](void*, void* const* args) {
    const objc::Id& receiver = *static_cast<const objc::Id*>(args[0]);
    const objc::Selector selector = *static_cast<const objc::Selector*>(args[1]);
    // A receiver that is not a JSImplements, or whose plug-in is gone, ends the call with nothing
    // delivered.
    auto self = std::dynamic_pointer_cast<JSImplements>(receiver);
    if (!self) return;
    auto bridge = self->bridge();
    if (!bridge) return;
    // The signature comes from the method added to the receiver's class, whose types came from the
    // protocol or the "v@:@" default.
    objc::Method* method = receiver->isa()->instanceMethod(selector);
    if (!method) return;
    const objc::MethodSignature& signature = method->signature();
    try {
      Json values = Json::array();
      // Parameters start at index 2, after the receiver and the selector.
      for (std::size_t i = 2; i < signature.numberOfArguments(); ++i) {
        if (auto value = typedValue(*bridge, signature.argumentType(i), args[i])) {
          values.push_back(std::move(*value));
        }
      }
      auto result = SLXPluginResult::resultWithStatus_messageAsDictionary(
          omvi::core::CommandStatus::OK, Json{{"method", selector.name()}, {"arguments", values}});
      // Kept so the same page callback receives every later call to this object, not just the
      // first.
      result->setKeepCallback(true);
      bridge->toCallback(self->callbackID(), result->toJSONString());
    } catch (const std::exception& failure) {
      // A nil object, class or C string argument throws in typedValue, so nothing is delivered for
      // that call and the failure is only logged.
      base::log(base::LogLevel::kError, std::string("PProtrol_Bridge -- E -- ") + failure.what());
    }
  };
}
