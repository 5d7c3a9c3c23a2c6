/*
 * Implements the page's bridge to native classes and objects. Each operation first passes the
 * frameCanInvocate gate, then resolves class names through the runtime registry and object keys
 * through objTable_. That table holds every object handed to the page under a key until release or
 * until its frame closes. A call is built as an invocation: setArguments converts the page's typed
 * arguments by each declared parameter type, the invocation runs, and returnValueOf turns the
 * result back into a typed value, storing objects and structures under new keys. Blocks and
 * implemented protocols call back into the page with kept callbacks, and a missing class or method
 * answers error -3 with the nearest name.
 */
#include "plugins/invocation/PGInvocation.h"

#include <ffi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/JsonBoxing.h"
#include "platform/objc/Array.h"
#include "platform/objc/Block.h"
#include "platform/objc/Class.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Invocation.h"
#include "platform/objc/Null.h"
#include "platform/objc/Number.h"
#include "platform/objc/Protocol.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/uikit/View.h"
#include "plugins/invocation/BridgedClass.h"
#include "plugins/invocation/JSImplements.h"
#include "plugins/invocation/PGFFIArgument.h"
#include "plugins/invocation/PGStruct.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/NearestWord.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/WebEngine.h"
#include "runtime/kit/PTDeviceOSInfo.h"

using omvi::invocation::BridgedClass;

namespace {

// Keys of every plug-in instance come from one counter, so a key names one object process-wide.
std::atomic<long>& keyCounter() {
  // Function-local statics: the counter is made once, and the reset hook is added only on the
  // first call.
  static std::atomic<long> counter{0};
  static const bool hooked = [] {
    // After a process reset, numbering starts again from "native_1".
    base::ProcessState::addResetHook("PGInvocation.keys", [] { counter.store(0); });
    return true;
  }();
  (void)hooked;
  return counter;
}

// The first key is "native_1", the next "native_2"; because of the pre-increment, "native_0" is
// never produced.
std::string nextKey() { return "native_" + std::to_string(++keyCounter()); }

// Wraps answer text as a String object, the form every operation returns.
PGInvocation::Answer answer(const std::string& text) {
  return std::make_shared<objc::String>(text);
}

PGInvocation::Answer answerNull() { return answer(PGPlugin::resultWithNull()); }

// Arrays and other values go through different result encoders of the plug-in base.
PGInvocation::Answer answerJSON(const Json& value) {
  return answer(value.is_array() ? PGPlugin::resultWithArray(value)
                                 : PGPlugin::resultWithJSON(value));
}

std::string lowercased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A typed argument of a type the bridge does not take stays unset, silently on the device: the
// page is told here.
void warnUnknownArgumentTypes(const PGMethod& command, std::size_t index) {
  // The known type names, lowercased; any name starting with "@block" is also accepted.
  static constexpr std::string_view kTypes[] = {"jsonobject", "object", "@selector", "cgrect",
                                                "string",     "null",   "number",    "boolean",
                                                "struct",     "block"};
  const Json& arguments = command.argumentAt(index);
  if (!arguments.is_array()) return;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Json& typed = arguments[i];
    // Entries that are not objects, or have no string type, are warned about like unknown names.
    const Json type = typed.is_object() ? typed.value("type", Json()) : Json();
    if (type.is_string()) {
      const std::string name = lowercased(type.get<std::string>());
      if (name.starts_with("@block") ||
          std::find(std::begin(kTypes), std::end(kTypes), name) != std::end(kTypes)) {
        continue;
      }
    }
    command.warnElement(index, i, "typed argument",
                        "has no type the bridge takes (\"string\", \"number\", \"boolean\", "
                        "\"object\", \"jsonObject\", \"null\", \"CGRect\", \"@selector\", "
                        "\"struct\", \"block\"): that argument stays unset");
  }
}

// The script text of a typed value.
std::string jsonText(const Json& value) { return PGPlugin::resultWithJSON(value); }

// Passes the address of a local of exactly type T, so the invocation receives the declared width.
template <class T>
void setScalar(objc::Invocation& invocation, std::size_t index, T value) {
  invocation.setArgument(&value, index);
}

using omvi::invocation::toFloat;

// A page number for a declared scalar parameter, as the device's NSNumber accessors convert it;
// out-of-range values and NaN are clamped by the number box, so no raw cast sees them. False for
// a declared type outside the number list.
bool setNumber(objc::Invocation& invocation, std::size_t index, char code,
               const objc::Number& number) {
  // Unsigned codes go through unsignedLongLongValue and signed ones through longLongValue, then
  // the cast narrows; for example 300 as "C" becomes 44.
  switch (code) {
    case 'c':
      setScalar(invocation, index, static_cast<signed char>(number.longLongValue()));
      return true;
    case 'C':
      setScalar(invocation, index, static_cast<unsigned char>(number.unsignedLongLongValue()));
      return true;
    case 's':
      setScalar(invocation, index, static_cast<short>(number.longLongValue()));
      return true;
    case 'B': {
      const unsigned char byte = number.boolValue() ? 1 : 0;
      setScalar(invocation, index, byte);
      return true;
    }
    case 'S':
      setScalar(invocation, index, static_cast<unsigned short>(number.unsignedLongLongValue()));
      return true;
    case 'i':
      setScalar(invocation, index, static_cast<int>(number.longLongValue()));
      return true;
    case 'I':
      setScalar(invocation, index, static_cast<unsigned int>(number.unsignedLongLongValue()));
      return true;
    case 'q':
      setScalar(invocation, index, static_cast<long long>(number.longLongValue()));
      return true;
    case 'Q':
      setScalar(invocation, index, static_cast<unsigned long long>(number.unsignedLongLongValue()));
      return true;
    case 'f':
      setScalar(invocation, index, toFloat(number.doubleValue()));
      return true;
    case 'd':
      setScalar(invocation, index, number.doubleValue());
      return true;
    // For "@", "{" or "^" nothing is written and the parameter keeps whatever it held.
    default:
      return false;
  }
}

// A structure argument from bytes of possibly another size: at most the declared size is copied,
// the rest stays zero.
void setStructure(objc::Invocation& invocation, std::size_t index, const objc::EncodedType& type,
                  const void* bytes, std::size_t size) {
  // At least 1 byte, so data() is valid even for an empty structure type.
  std::vector<unsigned char> buffer(std::max<std::size_t>(type.size(), 1), 0);
  // For example a rect of four doubles (32 bytes) sent to a 16-byte structure copies only 16
  // bytes; sent to a 40-byte one, the last 8 bytes stay zero.
  std::memcpy(buffer.data(), bytes, std::min(size, type.size()));
  invocation.setArgument(buffer.data(), index);
}

// A missing or non-numeric field gives 0; values pass through toFloat, so a rect field keeps only
// float precision even though it is stored as a double.
float jsonFloat(const Json& object, const char* name) {
  if (!object.is_object()) return 0;
  auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return 0;
  return toFloat(it->get<double>());
}

// Copies the first sizeof(T) bytes of the return buffer, so T must match the declared return
// width.
template <class T>
T readReturn(const objc::Invocation& invocation) {
  T value{};
  std::memcpy(&value, invocation.returnValue(), sizeof value);
  return value;
}

Json basicNumber(const Json& number) { return PGInvocation::toJsBaseType(number); }

// The parameter types of a block type "@block(T...)": one per type character, a "^" with the
// character after it making one pointer parameter. Empty for the plain "block".
std::vector<std::string> blockParameters(const std::string& type) {
  // For example "@block(@B^vL)" gives "@", "B", "^v" and "L"; a "^" at the very end stays a single
  // character.
  std::vector<std::string> parameters;
  const std::string lower = lowercased(type);
  // The prefix is matched in any case but the closing ")" is required; otherwise the list is
  // empty.
  if (!lower.starts_with("@block(") || type.back() != ')') return parameters;
  const std::string inner = type.substr(7, type.size() - 8);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '^' && i + 1 < inner.size()) {
      parameters.push_back(inner.substr(i, 2));
      ++i;
    } else {
      parameters.emplace_back(1, inner[i]);
    }
  }
  return parameters;
}

void logInfo(const std::string& line) { base::log(base::LogLevel::kInfo, line); }

// The code of the answer to a selector the target has no method for.
constexpr long kNoSuchMethod = -3;

// Names beginning with "_" or "." are hidden from pages in listings and hints.
bool pageVisible(const std::string& method) {
  return !method.starts_with("_") && !method.starts_with(".");
}

// Every method a page may name on `cls` and its superclasses: instance methods, or with
// `classMethods` the class's own.
std::vector<std::string> methodsUpFrom(const objc::Class* cls, bool classMethods) {
  // Walks up to the root class, so inherited methods count too; a name defined on several levels
  // appears once for each level.
  std::vector<std::string> names;
  for (; cls; cls = cls->superclass()) {
    for (std::string& name : classMethods ? cls->classMethodNames() : cls->instanceMethodNames()) {
      if (pageVisible(name)) names.push_back(std::move(name));
    }
  }
  return names;
}

// The answer to `selector`, which `className` has no method for: the bridge's error, naming the
// nearest method it has. The page is warned on the argument that named it.
std::string noSuchMethod(const PGMethod& command, std::string_view argumentName,
                         const std::string& className, const std::string& selector,
                         const std::vector<std::string>& methods) {
  // nearestHint gives the suffix added to both the warning and the answer message.
  const std::string nearestText = omvi::core::nearestHint(selector, methods);
  const Json named = command.getArgumentAtIndex(1);
  // The warning quotes what the page wrote and also shows the selector when they differ, for
  // example a property "title" that became "setTitle:".
  const std::string asked = named.is_string() ? named.get<std::string>() : selector;
  command.warnArgument(1, argumentName,
                       Json(asked).dump() +
                           (asked == selector ? "" : " (" + Json(selector).dump() + ")") +
                           " names no method of " + className + ": the call answers error " +
                           std::to_string(kNoSuchMethod) + nearestText);
  // The answer is the error object {"code": -3, "message": ...} as script text.
  return jsonText(
      Json{{"code", kNoSuchMethod},
           {"message", className + " has no method " + Json(selector).dump() + nearestText}});
}

// The answer to a class name no class has, at argument `index`: the same error, naming the
// nearest class. The page is warned on that argument.
std::string noSuchClass(const PGMethod& command, std::size_t index, const std::string& name) {
  // Only class names visible to pages are candidates for the nearest-name hint.
  std::vector<std::string> classes = objc::Registry::shared().classNames();
  std::erase_if(classes, [](const std::string& cls) { return !pageVisible(cls); });
  const std::string nearestText = omvi::core::nearestHint(name, classes);
  command.warnArgument(index, "class name",
                       Json(name).dump() + " names no class: the call answers error " +
                           std::to_string(kNoSuchMethod) + nearestText);
  return jsonText(
      Json{{"code", kNoSuchMethod}, {"message", "no class " + Json(name).dump() + nearestText}});
}

}  // namespace

PGInvocation::PGInvocation() = default;

// Only "implements" has a callback argument, at index 3.
std::optional<std::size_t> PGInvocation::callbackArgumentIndex(const std::string& operation) const {
  if (operation == "implements") return 3;
  return std::nullopt;
}

// Answers true for every operation name.
bool PGInvocation::runsOnMainThread(const std::string&) const { return true; }

PGInvocation::~PGInvocation() {
  // The frame-close observer exists only once getWebviewById has added it.
  if (observerFrameClose_) ns::NotificationCenter::defaultCenter().removeObserver(frameCloseToken_);
}

// ---- The gate and the object table ----

bool PGInvocation::frameCanInvocate() const {
  // Native code may call blocks and implemented protocols on other threads, where the page's web
  // engine cannot be asked: they get the answer of the last check on the main thread.
  if (!dispatch::isMainThread()) return lastGate_.load();
  // Apps that are not stream apps are always allowed; a stream app is allowed only while its
  // page's URL starts with "file:".
  auto app = appContext();
  bool allowed = true;
  if (app && app->isStreamApp()) {
    auto frame = JSFrameContext();
    allowed = frame && frame->webEngine()->URL().starts_with("file:");
  }
  // Stored so that callers on other threads get this answer.
  lastGate_.store(allowed);
  return allowed;
}

std::optional<std::string> PGInvocation::trackObject(const objc::Id& object,
                                                     std::optional<std::string> key) {
  // A null object or a closed gate stores nothing and yields no key.
  if (!object || !frameCanInvocate()) return std::nullopt;
  // A key the page chose replaces whatever that key held before; otherwise a fresh counter key is
  // used.
  std::string chosen = key ? std::move(*key) : nextKey();
  objc::Id replaced;
  {
    base::MutexLock lock(mutex_);
    auto& slot = objTable_[chosen];
    replaced = std::exchange(slot, object);
  }
  // `replaced` goes outside the lock: its destructor may call back into the bridge.
  return chosen;
}

// A second index from key to web engine, used to drop those keys when the engine's frame closes.
void PGInvocation::trackFrameObject(const objc::Id& object, const std::string& key) {
  if (!object || key.empty()) return;
  base::MutexLock lock(mutex_);
  fastFrameIndexs_[key] = object;
}

// nullptr for an unknown key; the object stays in the table.
objc::Id PGInvocation::objectForKey(const std::string& key) const {
  base::MutexLock lock(mutex_);
  auto it = objTable_.find(key);
  return it == objTable_.end() ? nullptr : it->second;
}

// ---- Typed values ----

std::string PGInvocation::reportedClassName(const std::string& className) {
  // Maps class-cluster names to their public class, so a page sees NSMutableArray for __NSArrayM;
  // any other name passes unchanged.
  static const std::map<std::string, std::string, std::less<>> kClusters = {
      {"__NSArrayM", "NSMutableArray"},
      {"__NSArray0", "NSArray"},
      {"__NSDictionary0", "NSDictionary"},
      {"__NSDictionaryM", "NSMutableDictionary"},
      {"_NSZeroData", "NSData"},
      {"NSConcreteMutableData", "NSMutableData"},
      {"_UIConcretePasteboard", "UIPasteboard"},
      {"__NSConcreteUUID", "NSUUID"},
  };
  auto it = kClusters.find(className);
  return it == kClusters.end() ? className : it->second;
}

std::string PGInvocation::classNameOf(const objc::Id& object) {
  if (!object) return {};
  // A bridged class reports the wrapped class's name rather than its own.
  if (auto bridged = std::dynamic_pointer_cast<BridgedClass>(object)) return bridged->description();
  return reportedClassName(object->className());
}

// Stores the object under a new key: an NSMutableArray, for example, yields
// {"type":"object","className":"NSMutableArray","value":"native_7"}. Nothing is returned for null
// or when the gate is closed.
std::optional<Json> PGInvocation::toJsObjectType(const objc::Id& object) {
  if (!object) return std::nullopt;
  auto key = trackObject(object);
  if (!key) return std::nullopt;
  return Json{{"type", "object"}, {"className", classNameOf(object)}, {"value", *key}};
}

// Scalars and strings go to the page by value as {"type":"basic","value":v}.
Json PGInvocation::toJsBaseType(const Json& value) {
  return Json{{"type", "basic"}, {"value", value}};
}

void PGInvocation::setArguments(const Json& arguments, objc::Invocation& invocation) {
  if (!arguments.is_array()) return;
  const objc::MethodSignature& signature = invocation.methodSignature();
  // Only as many page entries as declared parameters are used. A selector with two colons has 4
  // signature arguments, so page entries past the second are ignored. The inner min keeps a
  // signature with fewer than 2 arguments from wrapping the subtraction.
  const std::size_t count =
      std::min(arguments.size(), signature.numberOfArguments() -
                                     std::min<std::size_t>(signature.numberOfArguments(), 2));
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t index = i + 2;
    const Json& typed = arguments[i];
    const objc::EncodedType& declared = signature.argumentType(index);
    // Malformed entries are skipped, and that parameter stays unset.
    if (!typed.is_object()) continue;
    auto typeIt = typed.find("type");
    if (typeIt == typed.end() || !typeIt->is_string()) continue;
    const std::string type = lowercased(typeIt->get<std::string>());
    // A missing value reads as null.
    const Json value = typed.contains("value") ? typed["value"] : Json();

    // Objects go only where an object (or, for a stored class, a class) is declared: their bits
    // never land in a scalar or structure parameter.
    auto setObject = [&](const objc::Id& object) {
      if (declared.isObject()) {
        invocation.setArgument(&object, index);
      } else if (declared.code() == '#') {
        auto bridged = std::dynamic_pointer_cast<BridgedClass>(object);
        objc::Class* cls = bridged ? bridged->cls() : nullptr;
        invocation.setArgument(&cls, index);
      }
    };

    if (type == "jsonobject") {
      // Only JSON objects and arrays are boxed; a scalar under this type is ignored.
      if (value.is_object() || value.is_array()) setObject(ns::boxJson(value));
    } else if (type == "object") {
      // An unknown key, or a key that is not a string, passes nil.
      setObject(value.is_string() ? objectForKey(value.get<std::string>()) : nullptr);
    } else if (type == "@selector") {
      // Needs a declared selector parameter and a string value.
      if (declared.code() == ':' && value.is_string()) {
        objc::Selector selector(value.get<std::string>());
        invocation.setArgument(&selector, index);
      }
    } else if (type == "cgrect") {
      if (declared.isStructure()) {
        // The x, y, w and h fields fill four doubles in that order: {x:1,y:2,w:3,h:4} gives 1.0,
        // 2.0, 3.0 and 4.0.
        const double rect[4] = {jsonFloat(value, "x"), jsonFloat(value, "y"), jsonFloat(value, "w"),
                                jsonFloat(value, "h")};
        setStructure(invocation, index, declared, rect, sizeof rect);
      }
    } else if (type == "string") {
      // A null value passes nil; any other JSON value is boxed as it is.
      setObject(value.is_null() ? nullptr : ns::boxJson(value));
    } else if (type == "null") {
      setObject(nullptr);
    } else if (type == "number" || type == "boolean") {
      // Numbers and booleans are boxed as a Number and narrowed to the declared scalar type; any
      // other value leaves the parameter unset.
      if (value.is_number() || value.is_boolean()) {
        auto number = std::dynamic_pointer_cast<objc::Number>(ns::boxJson(value));
        setNumber(invocation, index, declared.code(), *number);
      }
    } else if (type == "struct") {
      // The value names a stored PGStruct, whose bytes are copied up to the declared structure
      // size.
      auto structure =
          value.is_string()
              ? std::dynamic_pointer_cast<PGStruct>(objectForKey(value.get<std::string>()))
              : nullptr;
      if (structure && declared.isStructure()) {
        setStructure(invocation, index, declared, structure->ptr(), structure->size());
      }
    } else if (type == "block" || type.starts_with("@block")) {
      if (value.is_string()) {
        // The type text is passed in its original case, because the block's parameter characters
        // depend on it ("i" and "I" differ).
        setObject(makeBlock(typeIt->get<std::string>(), value.get<std::string>()));
      }
    }
  }
}

// Reads the return buffer by the declared return type.
Json PGInvocation::returnValueOf(const objc::Invocation& invocation) {
  const objc::EncodedType& type = invocation.methodSignature().returnType();
  switch (type.code()) {
    case '@': {
      objc::Id object;
      invocation.getReturnValue(&object);
      // A nil object answers an empty JSON object.
      if (!object) return Json::object();
      // Strings are returned by value rather than stored under a key.
      if (auto text = std::dynamic_pointer_cast<objc::String>(object)) {
        return toJsBaseType(text->value());
      }
      auto typed = toJsObjectType(object);
      return typed ? *typed : Json::object();
    }
    case '#': {
      // A returned class is wrapped and stored the same way typedValue wraps a class argument.
      auto* cls = readReturn<objc::Class*>(invocation);
      if (!cls) return Json::object();
      auto typed = toJsObjectType(std::make_shared<BridgedClass>(cls));
      return typed ? *typed : Json::object();
    }
    case 'B':
      return toJsBaseType(readReturn<unsigned char>(invocation) != 0);
    case 'c':
      // Integers and floats become basic values; a float is widened to double first.
      return basicNumber(readReturn<std::int8_t>(invocation));
    case 'C':
      return basicNumber(readReturn<std::uint8_t>(invocation));
    case 'S':
      return basicNumber(readReturn<std::uint16_t>(invocation));
    case 's':
      return basicNumber(readReturn<std::int16_t>(invocation));
    case 'i':
      return basicNumber(readReturn<std::int32_t>(invocation));
    case 'I':
      return basicNumber(readReturn<std::uint32_t>(invocation));
    case 'q':
      return basicNumber(readReturn<std::int64_t>(invocation));
    case 'Q':
      return basicNumber(readReturn<std::uint64_t>(invocation));
    case 'f':
      return basicNumber(static_cast<double>(readReturn<float>(invocation)));
    case 'd':
      return basicNumber(readReturn<double>(invocation));
    case '*': {
      const char* text = readReturn<const char*>(invocation);
      // A NULL C string answers like a nil object.
      if (!text) return Json::object();
      return toJsBaseType(std::string(text));
    }
    // The returned structure's bytes are copied into a new stored PGStruct, so the page gets
    // {"type":"struct","value":key} to pass back later as a "struct" argument.
    case '{': {
      const auto* bytes = static_cast<const std::uint8_t*>(invocation.returnValue());
      auto key = trackObject(
          PGStruct::structWithPtr(std::vector<std::uint8_t>(bytes, bytes + type.size())));
      if (!key) return Json::object();
      return Json{{"type", "struct"}, {"value", *key}};
    }
    default:
      return basicNumber(readReturn<std::int32_t>(invocation));
  }
}

// Makes a block that reports its arguments to the page callback callbackId as a keep-alive array
// result.
objc::Id PGInvocation::makeBlock(const std::string& type, const std::string& callbackId) {
  const std::vector<std::string> parameters = blockParameters(type);
  // "L" is reported as an unsigned 64-bit number, so the block takes it at that width.
  std::string signature = "v@?";
  // For example "@block(@L)" gives the signature "v@?@Q": a void return, the block itself, then an
  // object and an unsigned 64-bit value.
  for (const std::string& parameter : parameters) signature += parameter == "L" ? "Q" : parameter;
  // The block holds the plug-in weakly; once the plug-in is gone, calling the block does nothing.
  std::weak_ptr<PGInvocation> weak = std::static_pointer_cast<PGInvocation>(shared_from_this());
  return objc::Block::make(signature, [weak, parameters, callbackId](void*, void* const* args) {
    auto self = weak.lock();
    if (!self) return;
    Json values = Json::array();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      // args[0] is the block itself, so parameter i is at args[i + 1].
      const void* buffer = args[i + 1];
      const std::string& parameter = parameters[i];
      if (parameter == "@") {
        objc::Id object = *static_cast<const objc::Id*>(buffer);
        // A nil object is reported as the Null object, so it still gets a key.
        if (!object) object = objc::Null::null();
        auto key = self->trackObject(object);
        // When the gate is closed the key is missing, but the entry is still reported with a null
        // value.
        values.push_back(Json{{"type", "object"},
                              {"className", classNameOf(object)},
                              {"value", key ? Json(*key) : Json()}});
      } else if (parameter == "B") {
        // Booleans and "L" values are reported with type "base"; other parameter types are read
        // but add no entry.
        values.push_back(
            Json{{"type", "base"}, {"value", *static_cast<const unsigned char*>(buffer) != 0}});
      } else if (parameter == "L") {
        std::uint64_t value;
        std::memcpy(&value, buffer, sizeof value);
        values.push_back(Json{{"type", "base"}, {"value", value}});
      }
    }
    logInfo("value--" + callbackId);
    auto result =
        SLXPluginResult::resultWithStatus_messageAsArray(omvi::core::CommandStatus::OK, values);
    result->setKeepCallback(true);
    self->toCallback(callbackId, result->toJSONString());
  });
}

// ---- Calls ----

std::string PGInvocation::objectExec(const PGMethod& command, std::string_view argumentName,
                                     const Json& key, const Json& selectorName,
                                     const Json& arguments) {
  // Null is the answer for malformed input, an unknown key, a refused plug-in and a void return.
  const std::string null = resultWithNull();
  if (!key.is_string() || !selectorName.is_string()) return null;
  objc::Id object = objectForKey(key.get<std::string>());
  if (!object) return null;
  // A plug-in's operations take the runtime's call object, which a page cannot make: they are
  // reached through the page bridge only.
  if (std::dynamic_pointer_cast<PGPlugin>(object)) {
    logInfo("refused: " + classNameOf(object) + " is a plug-in; call its operations as a feature");
    return null;
  }
  const objc::Selector selector(selectorName.get<std::string>());
  std::shared_ptr<objc::Invocation> invocation;
  // A stored class is messaged on its class side, so the hint lists class methods; other objects
  // list instance methods.
  if (auto bridged = std::dynamic_pointer_cast<BridgedClass>(object)) {
    if (!bridged->cls()->respondsToSelector(selector)) {
      return noSuchMethod(command, argumentName, bridged->cls()->name(), selector.name(),
                          methodsUpFrom(bridged->cls(), true));
    }
    invocation = objc::Invocation::make(bridged->cls(), selector);
  } else {
    if (!object->respondsToSelector(selector)) {
      return noSuchMethod(command, argumentName, reportedClassName(object->className()),
                          selector.name(), methodsUpFrom(object->isa(), false));
    }
    invocation = objc::Invocation::make(object, selector);
  }
  if (!invocation) return null;
  // With no arguments the invocation runs as it was created.
  if (arguments.is_array() && !arguments.empty()) {
    invocation->retainArguments();
    setArguments(arguments, *invocation);
  }
  // The legacy alert view of systems before iOS 7 is shown from the main queue later; its answer
  // is not known yet, so the page gets null rather than a return value read before the call.
  if (PTDeviceOSInfo::systemVersion() == PTDeviceOSInfo::kSystemVersionBelow7 &&
      object->className().starts_with("UIAlertView")) {
    // The invocation is captured by shared pointer, so it lives until the main queue runs it.
    dispatch::MainQueue::shared()->async([invocation] { invocation->invoke(); });
    return null;
  }
  invocation->invoke();
  // Void methods answer null here, whereas classCall answers an empty object.
  if (invocation->methodSignature().returnType().code() == 'v') return null;
  return jsonText(returnValueOf(*invocation));
}

std::string PGInvocation::classCall(const PGMethod& command, const Json& className,
                                    const Json& selectorName, const Json& arguments) {
  const std::string null = resultWithNull();
  if (!className.is_string() || !selectorName.is_string()) return null;
  objc::Class* cls = objc::getClass(className.get<std::string>());
  // Argument 0 names the class; if no class has that name, the answer is error -3 with the nearest
  // class name.
  if (!cls) return noSuchClass(command, 0, className.get<std::string>());
  const objc::Selector selector(selectorName.get<std::string>());
  if (!cls->respondsToSelector(selector)) {
    return noSuchMethod(command, "selector", cls->name(), selector.name(),
                        methodsUpFrom(cls, true));
  }
  auto invocation = objc::Invocation::make(cls, selector);
  if (!invocation) return null;
  // Unlike objectExec, arguments are retained and set even when the list is empty or missing;
  // setArguments ignores anything that is not an array.
  invocation->retainArguments();
  setArguments(arguments, *invocation);
  invocation->invoke();
  if (invocation->methodSignature().returnType().code() == 'v') return jsonText(Json::object());
  return jsonText(returnValueOf(*invocation));
}

// ---- Operations ----

PGInvocation::Answer PGInvocation::import(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  const Json name = command->getArgumentAtIndex(0);
  if (!name.is_string()) return answerNull();
  objc::Class* cls = objc::getClass(name.get<std::string>());
  if (!cls) return answer(noSuchClass(*command, 0, name.get<std::string>()));
  // Only page-visible names are listed, in the answer
  // {"InstanceMethod":[...],"ClassMethod":[...]}.
  auto visible = [](const std::vector<std::string>& names) {
    Json list = Json::array();
    for (const std::string& method : names) {
      if (pageVisible(method)) list.push_back(method);
    }
    return list;
  };
  return answerJSON(Json{{"InstanceMethod", visible(cls->instanceMethodNames())},
                         {"ClassMethod", visible(cls->classMethodNames())}});
}

PGInvocation::Answer PGInvocation::inheritList(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  const Json name = command->getArgumentAtIndex(0);
  if (!name.is_string()) return answerNull();
  objc::Class* cls = objc::getClass(name.get<std::string>());
  if (!cls) return answer(noSuchClass(*command, 0, name.get<std::string>()));
  Json chain = Json::array();
  // From the class up to the root: UIButton, for example, gives UIButton, UIControl, UIView,
  // UIResponder, NSObject.
  for (; cls; cls = cls->superclass()) chain.push_back(cls->name());
  return answerJSON(chain);
}

PGInvocation::Answer PGInvocation::invoke(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  // Argument 2 holds the typed argument list; unknown types are warned about before the call.
  warnUnknownArgumentTypes(*command, 2);
  return answer(classCall(*command, command->getArgumentAtIndex(0), command->getArgumentAtIndex(1),
                          command->getArgumentAtIndex(2)));
}

PGInvocation::Answer PGInvocation::execStatic(const std::shared_ptr<PGMethod>& command) {
  // Class methods are the metaclass's instance methods: the same table here.
  return invoke(command);
}

PGInvocation::Answer PGInvocation::newObject(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  const Json name = command->getArgumentAtIndex(0);
  if (!name.is_string()) return answerNull();
  objc::Class* cls = objc::getClass(name.get<std::string>());
  if (!cls) return answer(noSuchClass(*command, 0, name.get<std::string>()));
  // Sends alloc, then init; a nil at either step leaves no key and the answer is null.
  objc::Id object = objc::send<objc::Id>(cls, objc::sel("alloc")).value_or(nullptr);
  object = objc::send<objc::Id>(object, objc::sel("init")).value_or(nullptr);
  auto key = trackObject(object);
  if (!key) return answerNull();
  // The className repeats the name the page gave, not the object's runtime class.
  return answerJSON(Json{{"type", "object"}, {"className", name}, {"value", *key}});
}

PGInvocation::Answer PGInvocation::Instance(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  const Json key = command->getArgumentAtIndex(0);
  const Json name = command->getArgumentAtIndex(1);
  objc::Class* cls = name.is_string() ? objc::getClass(name.get<std::string>()) : nullptr;
  // The answer is nullptr in every case; the object, if one was made, is stored under the page's
  // key or a new one.
  if (!cls) return nullptr;
  // Allocated only: the stand-in's alloc gives a valid default object, and init... methods are
  // ordinary methods the page may call next.
  objc::Id object;
  try {
    object = objc::send<objc::Id>(cls, objc::sel("alloc")).value_or(nullptr);
  } catch (const std::exception& failure) {
    logInfo(failure.what());
    return nullptr;
  }
  trackObject(object,
              key.is_string() ? std::optional<std::string>(key.get<std::string>()) : std::nullopt);
  return nullptr;
}

PGInvocation::Answer PGInvocation::exec(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  warnUnknownArgumentTypes(*command, 2);
  // The object key, the selector and the typed arguments are arguments 0, 1 and 2.
  return answer(objectExec(*command, "selector", command->getArgumentAtIndex(0),
                           command->getArgumentAtIndex(1), command->getArgumentAtIndex(2)));
}

PGInvocation::Answer PGInvocation::omviGetAttribute(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  // A getter is called as the property's own selector with no arguments.
  return answer(objectExec(*command, "property", command->getArgumentAtIndex(0),
                           command->getArgumentAtIndex(1), Json::array()));
}

PGInvocation::Answer PGInvocation::omviSetAttribute(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  warnUnknownArgumentTypes(*command, 2);
  const Json name = command->getArgumentAtIndex(1);
  if (!name.is_string()) return answerNull();
  std::string property = name.get<std::string>();
  if (!property.empty()) {
    // For example the property "title" calls "setTitle:" with argument 2 as its value.
    property[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(property[0])));
  }
  return answer(objectExec(*command, "property", command->getArgumentAtIndex(0),
                           "set" + property + ":", command->getArgumentAtIndex(2)));
}

// Returns a JSImplements object whose calls go to callback argument 3, and adds the named
// selectors to the JSImplements class.
PGInvocation::Answer PGInvocation::implements(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  const Json keyArgument = command->getArgumentAtIndex(0);
  const Json protocolName = command->getArgumentAtIndex(1);
  const Json selectors = command->getArgumentAtIndex(2);
  const Json callbackId = command->getArgumentAtIndex(3);
  objc::Class* cls = objc::getClass("JSImplements");
  if (!cls) return answerNull();

  std::optional<std::string> key;
  if (keyArgument.is_string()) key = keyArgument.get<std::string>();
  // An object already stored under the page's key is reused as it is; a new one is made only for a
  // missing or unknown key.
  if (!key || !objectForKey(*key)) {
    auto implementation = std::make_shared<JSImplements>(
        callbackId.is_string() ? callbackId.get<std::string>() : std::string(),
        std::static_pointer_cast<PGInvocation>(shared_from_this()));
    key = trackObject(implementation, key);
    if (!key) return answerNull();
  }

  const objc::Protocol* protocol =
      protocolName.is_string() ? objc::getProtocol(protocolName.get<std::string>()) : nullptr;
  // Conformance is added to the class, so it holds for every instance.
  if (protocol && !cls->conformsToProtocol(protocol)) cls->addProtocol(protocol);
  if (selectors.is_array()) {
    for (const Json& name : selectors) {
      if (!name.is_string()) continue;
      const objc::Selector selector(name.get<std::string>());
      // A selector the class already answers keeps its method, so the first page to add a selector
      // fixes its types.
      if (selector.isNull() || cls->instancesRespondToSelector(selector)) continue;
      // The default types: a void return, the receiver, the selector and one object.
      std::string types = "v@:@";
      if (protocol) {
        // The protocol's optional instance methods are searched first, then its required ones.
        if (auto optional = protocol->methodDescription(selector, false, true)) {
          types = optional->types;
        } else if (auto required = protocol->methodDescription(selector, true, true)) {
          types = required->types;
        }
      }
      cls->addMethod(selector, types, JSImplements::forwardingHandler());
    }
  }
  return answerJSON(Json{{"type", "object"}, {"className", "JSImplements"}, {"value", *key}});
}

PGInvocation::Answer PGInvocation::currentWebview(const std::shared_ptr<PGMethod>&) {
  if (!frameCanInvocate()) return answerNull();
  auto frame = JSFrameContext();
  // With no frame the object is nullptr, toJsObjectType yields nothing, and the answer is null.
  objc::Id webview = frame ? objc::Id(frame->webEngine()->webview()) : nullptr;
  auto typed = toJsObjectType(webview);
  if (!typed) return answerNull();
  return answerJSON(*typed);
}

PGInvocation::Answer PGInvocation::getWebviewById(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  const Json frameId = command->getArgumentAtIndex(0);
  auto app = appContext();
  if (!app || !frameId.is_string()) return answerNull();
  // The engine is stored under the key, but the className reported is its webview's.
  auto frame = app->appWindow()->getFrameByID(frameId.get<std::string>());
  if (!frame) return answerNull();
  std::shared_ptr<omvi::core::WebEngine> engine = frame->webEngine();
  auto key = trackObject(engine);
  if (!key) return answerNull();
  // Also indexed for the frame, so the key is dropped when that frame closes.
  trackFrameObject(engine, *key);
  // The observer is added once per plug-in and removed in the destructor.
  if (!observerFrameClose_) {
    observerFrameClose_ = true;
    std::weak_ptr<PGInvocation> weak = std::static_pointer_cast<PGInvocation>(shared_from_this());
    frameCloseToken_ = ns::NotificationCenter::defaultCenter().addObserver(
        SLXCoreAppFrameDidCloseNotificationKey, [weak](const ns::Notification& notification) {
          // Weak capture: a frame close after the plug-in is gone is ignored.
          if (auto self = weak.lock()) self->doFrameClose(notification);
        });
  }
  return answerJSON(
      Json{{"type", "object"}, {"className", classNameOf(engine->webview())}, {"value", *key}});
}

// Drops every key whose stored engine is the closed frame's engine, from both tables.
void PGInvocation::doFrameClose(const ns::Notification& notification) {
  auto frame = std::static_pointer_cast<SLXCoreAppFrame>(notification.object);
  if (!frame) return;
  objc::Id engine = frame->webEngine();
  // Declared before the lock, so the released objects are destroyed only after the lock is
  // released.
  std::vector<objc::Id> released;
  base::MutexLock lock(mutex_);
  for (auto it = fastFrameIndexs_.begin(); it != fastFrameIndexs_.end();) {
    // Compared by object identity with the closing frame's engine.
    if (it->second == engine) {
      auto stored = objTable_.find(it->first);
      if (stored != objTable_.end()) {
        released.push_back(std::move(stored->second));
        objTable_.erase(stored);
      }
      released.push_back(std::move(it->second));
      it = fastFrameIndexs_.erase(it);
    } else {
      ++it;
    }
  }
}

// Removes the key, and any last owner of the object goes after the lock is released; unknown keys
// are ignored.
PGInvocation::Answer PGInvocation::release(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  const Json key = command->getArgumentAtIndex(0);
  if (key.is_string()) {
    objc::Id released;
    base::MutexLock lock(mutex_);
    auto it = objTable_.find(key.get<std::string>());
    if (it != objTable_.end()) {
      released = std::move(it->second);
      objTable_.erase(it);
    }
  }
  return answerNull();
}

// Argument 1's typed values become PGFFIArgument objects: objects, strings and null as "@",
// numbers and booleans as "i", and any other type gives an argument with no type.
PGInvocation::Answer PGInvocation::execCFunction(const std::shared_ptr<PGMethod>& command) {
  if (!frameCanInvocate()) return answerNull();
  const Json values = command->getArgumentAtIndex(1);
  std::vector<std::shared_ptr<PGFFIArgument>> arguments;
  if (values.is_array()) {
    for (const Json& typed : values) {
      auto argument = std::make_shared<PGFFIArgument>();
      const std::string type =
          typed.is_object() && typed.contains("type") && typed["type"].is_string()
              ? lowercased(typed["type"].get<std::string>())
              : std::string();
      const Json value = typed.is_object() && typed.contains("value") ? typed["value"] : Json();
      if (type == "object") {
        argument->setTypeEncoding('@');
        argument->fromValue(value.is_string() ? objectForKey(value.get<std::string>()) : nullptr);
      } else if (type == "string") {
        argument->setTypeEncoding('@');
        argument->fromValue(ns::boxJson(value));
      } else if (type == "null") {
        argument->setTypeEncoding('@');
        argument->fromValue(nullptr);
      } else if (type == "number" || type == "boolean") {
        // A number is stored as 32 bits by truncation; for example 3.7 gives 3.
        argument->setTypeEncoding('i');
        argument->fromValue(ns::boxJson(value));
      }
      arguments.push_back(std::move(argument));
    }
  }
  // One argument and no return value: the interface only needs the first argument's type, and
  // without one nothing is prepared.
  if (!arguments.empty() && arguments.front()->ffi_type()) {
    std::vector<::ffi_type*> types;
    for (const auto& argument : arguments) types.push_back(argument->ffi_type());
    ffi_cif cif{};
    ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 1, &ffi_type_void, types.data());
  }
  return answerNull();
}

PGInvocation::Answer PGInvocation::loadDylib(const std::shared_ptr<PGMethod>&) {
  if (!frameCanInvocate()) return answerNull();
  return answerNull();
}

void PGInvocation::setAttribute(const std::shared_ptr<PGMethod>&) {}

void PGInvocation::getAttribute(const std::shared_ptr<PGMethod>&) {}

// ---- Registration: the operations in the order pages know them ----

void PGInvocation::registerClass() {
  // Registered as a subclass of PGPlugin; each selector string maps to the operation pages reach
  // under that name.
  objc::ClassBuilder<PGInvocation>("PGInvocation")
      .superclass("PGPlugin")
      .method("import:", &PGInvocation::import)
      .method("__inheritList:", &PGInvocation::inheritList)
      .method("invoke:", &PGInvocation::invoke)
      .method("__execStatic:", &PGInvocation::execStatic)
      .method("__newObject:", &PGInvocation::newObject)
      .method("__Instance:", &PGInvocation::Instance)
      .method("__exec:", &PGInvocation::exec)
      .method("__omviGetAttribute:", &PGInvocation::omviGetAttribute)
      .method("__omviSetAttribute:", &PGInvocation::omviSetAttribute)
      .method("implements:", &PGInvocation::implements)
      .method("currentWebview:", &PGInvocation::currentWebview)
      .method("getWebviewById:", &PGInvocation::getWebviewById)
      .method("__release:", &PGInvocation::release)
      .method("__execCFunction:", &PGInvocation::execCFunction)
      .method("__loadDylib:", &PGInvocation::loadDylib)
      .method("setAttribute:", &PGInvocation::setAttribute)
      .method("getAttribute:", &PGInvocation::getAttribute)
      .registerClass();
}
