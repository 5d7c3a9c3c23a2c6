/*
 * Keeps the process-wide tables of classes and protocols by name, and of classes by C++ type,
 * behind one reader-writer lock that classes and methods also use for their own tables.
 * Construction registers the root class and the boxed value classes. registerClass checks a whole
 * definition before changing anything, and merges into an existing class of the same name. Finding
 * an object's class falls back from its exact type to instance tests, with each answer cached per
 * type in a separately locked map that every registration clears.
 */
#include "platform/objc/Registry.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/base/ProcessState.h"
#include "platform/objc/Array.h"
#include "platform/objc/Block.h"
#include "platform/objc/Class.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/ClassListReader.h"
#include "platform/objc/Data.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Method.h"
#include "platform/objc/MethodSignature.h"
#include "platform/objc/MutableArray.h"
#include "platform/objc/MutableData.h"
#include "platform/objc/MutableDictionary.h"
#include "platform/objc/Null.h"
#include "platform/objc/Number.h"
#include "platform/objc/Protocol.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"

namespace objc {
namespace {

// A class method's receiver is the Class* that args[0] points to.
Class* receiverClass(void* const* args) { return *static_cast<Class* const*>(args[0]); }

}  // namespace

Registry& Registry::shared() {
  static Registry registry;
  // A function-local static initializes once even with concurrent callers, so the reset hook is
  // added exactly once.
  static const bool hooked = [] {
    // Registered with the process state so that its reset also calls reset on this registry.
    base::ProcessState::addResetHook("objc.Registry", [] { registry.reset(); });
    return true;
  }();
  (void)hooked;
  return registry;
}

Registry::Registry() { registerBuiltInClasses(); }

Registry::~Registry() = default;

void Registry::registerBuiltInClasses() {
  // An empty superclass name makes NSObject a root class. Its class methods read the receiver from
  // args[0], so a subclass that inherits them acts on itself.
  root_ =
      ClassBuilder<Object>("NSObject")
          .superclass("")
          .method("init", [](Object& self) -> Id { return self.shared_from_this(); })
          .method("class", &Object::isa)
          .method("description", &Object::description)
          .method("copy", &Object::copy)
          .method("respondsToSelector:", &Object::respondsToSelector)
          .method("isKindOfClass:", &Object::isKindOfClass)
          .method("isMemberOfClass:", &Object::isMemberOfClass)
          .classMethod("alloc", "@@:",
                       [](void* ret, void* const* args) {
                         *static_cast<Id*>(ret) = receiverClass(args)->alloc();
                       })
          .classMethod("new", "@@:",
                       [](void* ret, void* const* args) {
                         // [[self alloc] init], so a class's own alloc applies.
                         Id object = send<Id>(receiverClass(args), sel("alloc")).value_or(nullptr);
                         *static_cast<Id*>(ret) = send<Id>(object, sel("init")).value_or(nullptr);
                       })
          .classMethod("class", "#@:",
                       [](void* ret, void* const* args) {
                         *static_cast<Class**>(ret) = receiverClass(args);
                       })
          .classMethod("description", "@@:",
                       [](void* ret, void* const* args) {
                         *static_cast<Id*>(ret) =
                             std::make_shared<String>(receiverClass(args)->name());
                       })
          .classMethod("instancesRespondToSelector:", "B@::",
                       [](void* ret, void* const* args) {
                         // Argument 2 comes after the receiver and the selector; here it is the
                         // Selector being asked about.
                         Selector selector = *static_cast<const Selector*>(args[2]);
                         *static_cast<bool*>(ret) =
                             receiverClass(args)->instancesRespondToSelector(selector);
                       })
          .classMethod("respondsToSelector:", "B@::",
                       [](void* ret, void* const* args) {
                         Selector selector = *static_cast<const Selector*>(args[2]);
                         *static_cast<bool*>(ret) =
                             receiverClass(args)->respondsToSelector(selector);
                       })
          .registerClass(*this);
  ClassBuilder<String>("NSString").registerClass(*this);
  ClassBuilder<Number>("NSNumber").registerClass(*this);
  ClassBuilder<Array>("NSArray").registerClass(*this);
  ClassBuilder<Dictionary>("NSDictionary").registerClass(*this);
  ClassBuilder<Data>("NSData").registerClass(*this);
  // Order matters here: registerClass throws when the named superclass is not registered yet, so
  // NSArray, NSDictionary and NSData must come before their mutable subclasses.
  ClassBuilder<MutableArray>("NSMutableArray").superclass("NSArray").registerClass(*this);
  ClassBuilder<MutableDictionary>("NSMutableDictionary")
      .superclass("NSDictionary")
      .registerClass(*this);
  ClassBuilder<MutableData>("NSMutableData").superclass("NSData").registerClass(*this);
  // NSNull's factory returns the one shared instance instead of making a new object.
  ClassBuilder<Null>("NSNull").factory([] { return Null::null(); }).registerClass(*this);
  ClassBuilder<Block>("NSBlock").registerClass(*this);
}

Class* Registry::registerClass(ClassDefinition definition) {
  base::WriterMutexLock lock(mutex_);
  // A throw here leaves through the WriterMutexLock guard, which releases the lock.
  if (definition.name.empty()) throw std::logic_error("a class needs a name");

  Class* superclass = nullptr;
  // An empty superclass name makes a root class.
  if (!definition.superclassName.empty()) {
    auto it = classes_.find(definition.superclassName);
    if (it == classes_.end()) {
      throw std::logic_error("superclass " + definition.superclassName + " of " + definition.name +
                             " is not registered");
    }
    superclass = it->second.get();
  }
  std::vector<const Protocol*> adopted;
  for (const std::string& name : definition.protocols) {
    auto it = protocols_.find(name);
    if (it == protocols_.end()) {
      throw std::logic_error("protocol " + name + " adopted by " + definition.name +
                             " is not registered");
    }
    adopted.push_back(it->second.get());
  }
  // Check every method before changing anything, so a faulty definition leaves no trace.
  for (auto* methods : {&definition.instanceMethods, &definition.classMethods}) {
    for (const MethodDefinition& method : *methods) {
      auto signature = MethodSignature::parse(method.types);
      if (method.selector.isNull() || !method.imp || !signature ||
          signature->numberOfArguments() < 2 || signature->argumentType(1).code() != ':') {
        throw std::logic_error("method " + method.selector.name() + " of " + definition.name +
                               " has no implementation or a bad type encoding \"" + method.types +
                               "\"");
      }
    }
  }

  Class* cls = nullptr;
  auto it = classes_.find(definition.name);
  // A new name creates the class; a known name adds to it, which requires the same superclass.
  if (it == classes_.end()) {
    std::unique_ptr<Class> created(
        new Class(*this, definition.name, superclass, std::move(definition.factory)));
    cls = created.get();
    classes_.emplace(definition.name, std::move(created));
  } else {
    cls = it->second.get();
    // The check compares pointers, so a root class registered again needs an empty superclass name
    // again.
    if (cls->superclass_ != superclass) {
      throw std::logic_error("class " + definition.name +
                             " registered again with another superclass");
    }
  }
  // Only the first class registered for a C++ type claims it, and its instance test is kept only
  // then; a later class with the same type gets neither.
  if (definition.cppType && classesByType_.emplace(*definition.cppType, cls).second &&
      definition.isInstance) {
    instanceTests_.emplace_back(cls, std::move(definition.isInstance));
  }
  {
    base::MutexLock derivedLock(derivedMutex_);
    // Any new class may change a cached fallback answer, so the whole cache is dropped.
    derivedTypes_.clear();
  }
  // The class is one of ours: its tables are guarded by the lock held here.
  cls->registry_.mutex_.assertHeld();
  for (MethodDefinition& method : definition.instanceMethods) {
    cls->addLocked(false, method.selector, method.types, std::move(method.imp), false);
  }
  for (MethodDefinition& method : definition.classMethods) {
    cls->addLocked(true, method.selector, method.types, std::move(method.imp), false);
  }
  for (const Protocol* protocol : adopted) {
    // A protocol the definition declares stays, even if it was first adopted at run time.
    std::erase(cls->addedProtocols_, protocol);
    // A protocol already in the declared list is not added twice.
    if (std::find(cls->protocols_.begin(), cls->protocols_.end(), protocol) ==
        cls->protocols_.end()) {
      cls->protocols_.push_back(protocol);
    }
  }
  return cls;
}

std::vector<Class*> Registry::registerClassList(const OmviClassList& list) {
  // Read and checked whole before the first class registers.
  std::vector<Class*> registered;
  // The range-for keeps the vector returned by read alive for the whole loop, and each definition
  // is moved into registerClass.
  for (ClassDefinition& definition : ClassListReader::read(list, *this)) {
    registered.push_back(registerClass(std::move(definition)));
  }
  return registered;
}

const Protocol* Registry::registerProtocol(Protocol protocol) {
  base::WriterMutexLock lock(mutex_);
  auto it = protocols_.find(protocol.name());
  // A name already registered returns the existing protocol and drops the one passed in, even when
  // its methods differ.
  if (it != protocols_.end()) return it->second.get();
  // The name is copied first, because after the move into `created`, `protocol` no longer holds
  // it.
  std::string name = protocol.name();
  auto created = std::make_unique<Protocol>(std::move(protocol));
  const Protocol* result = created.get();
  protocols_.emplace(std::move(name), std::move(created));
  return result;
}

Class* Registry::getClass(std::string_view name) const {
  base::ReaderMutexLock lock(mutex_);
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second.get();
}

const Protocol* Registry::getProtocol(std::string_view name) const {
  base::ReaderMutexLock lock(mutex_);
  auto it = protocols_.find(name);
  return it == protocols_.end() ? nullptr : it->second.get();
}

Class* Registry::classForType(std::type_index type) const {
  base::ReaderMutexLock lock(mutex_);
  auto it = classesByType_.find(type);
  return it == classesByType_.end() ? nullptr : it->second;
}

Class* Registry::classForObject(const Object& object) const {
  // typeid on a reference to a polymorphic Object gives its dynamic type, including a subclass the
  // registry has no entry for.
  const std::type_index type(typeid(object));
  base::ReaderMutexLock lock(mutex_);
  // The exact type is tried first, then the per-type cache. The cache also remembers a nullptr
  // answer, so the tests are not run again for that type.
  if (auto it = classesByType_.find(type); it != classesByType_.end()) return it->second;
  {
    base::MutexLock derivedLock(derivedMutex_);
    if (auto it = derivedTypes_.find(type); it != derivedTypes_.end()) return it->second;
  }
  Class* best = nullptr;
  std::size_t bestDepth = 0;
  // Among the classes whose test accepts the object, the deepest in its superclass chain wins, so
  // depth 3 beats depth 2. On a tie the earlier test stays, since only a strictly greater depth
  // replaces it.
  for (const auto& [cls, isInstance] : instanceTests_) {
    if (!isInstance(object)) continue;
    std::size_t depth = 0;
    for (const Class* c = cls; c; c = c->superclass()) ++depth;
    if (depth > bestDepth) {
      best = cls;
      bestDepth = depth;
    }
  }
  // The shared lock on mutex_ is still held, so no registration can clear the cache between the
  // tests and this store.
  base::MutexLock derivedLock(derivedMutex_);
  derivedTypes_.emplace(type, best);
  return best;
}

void Registry::reset() {
  base::WriterMutexLock lock(mutex_);
  // Every class resets under the same exclusive lock, so no caller sees some classes reset and
  // others not.
  for (auto& [name, cls] : classes_) {
    cls->registry_.mutex_.assertHeld();
    cls->resetLocked();
  }
}

std::vector<std::string> Registry::classNames() const {
  base::ReaderMutexLock lock(mutex_);
  std::vector<std::string> names;
  names.reserve(classes_.size());
  for (const auto& entry : classes_) names.push_back(entry.first);
  return names;
}

// These free functions look up in the shared registry.
Class* getClass(std::string_view name) { return Registry::shared().getClass(name); }

const Protocol* getProtocol(std::string_view name) { return Registry::shared().getProtocol(name); }

}  // namespace objc
