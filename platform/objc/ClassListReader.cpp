/*
 * Turns each class of a run-time class list into a ClassDefinition for the registry, checking
 * classes in list order and throwing std::logic_error at the first fault. read() resolves names,
 * checks the superclass against the registry and the classes already read, then builds both method
 * tables through listedMethods, which calls listedMethod once per entry. listedMethod validates
 * the type encoding against the selector and EntryPointImp::supports(). It then binds either the
 * library's entry point or a closure that forwards to the superclass, looked up by name through
 * the same registry when the method is called.
 */
#include "platform/objc/ClassListReader.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/objc/Class.h"
#include "platform/objc/ClassList.h"
#include "platform/objc/EntryPointImp.h"
#include "platform/objc/Method.h"
#include "platform/objc/MethodSignature.h"
#include "platform/objc/Object.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Selector.h"

namespace objc {
namespace {

// A null C string from the list becomes the empty string, so later empty checks cover both the
// absent and the blank case.
std::string listedName(const char* name) { return name ? std::string(name) : std::string(); }

// Checks one method of a class list and makes its definition. A method without an entry point
// runs the superclass's method in force at the time of the call, when its signature matches.
MethodDefinition listedMethod(Registry& registry, const std::string& className,
                              const std::string& superclassName, const OmviMethod& method,
                              bool classSide) {
  const std::string selectorName = listedName(method.selector);
  const std::string types = listedName(method.types);
  auto signature = MethodSignature::parse(types);
  const Selector selector(selectorName);
  // The encoding must carry a receiver and a ':' at argument 1, and one extra argument per
  // selector argument: a selector with one argument, such as setName:, needs exactly three
  // arguments in its signature.
  if (selector.isNull() || !signature || signature->numberOfArguments() < 2 ||
      signature->argumentType(1).code() != ':' ||
      selector.argumentCount() != signature->numberOfArguments() - 2 ||
      !EntryPointImp::supports(*signature)) {
    throw std::logic_error("method " + selectorName + " of " + className +
                           " has a bad or unsupported type encoding \"" + types + "\"");
  }
  if (method.entryPoint) {
    return {selector, types, EntryPointImp(method.entryPoint, *signature)};
  }
  // A root class has nothing to forward to, so a method without an entry point is a fault there.
  if (superclassName.empty()) {
    throw std::logic_error("method " + selectorName + " of the root class " + className +
                           " has no entry point");
  }
  // The registry is held by reference and the superclass by name, so each call sees the
  // superclass's method as it is at that moment. When the superclass or its method is missing, or
  // the signature is incompatible, nothing is called and the return buffer is left as the caller
  // set it.
  Imp callSuper = [&registry, superclassName, selector, signature = *signature, classSide](
                      void* ret, void* const* args) {
    Class* superclass = registry.getClass(superclassName);
    Method* inherited = !superclass ? nullptr
                        : classSide ? superclass->classMethod(selector)
                                    : superclass->instanceMethod(selector);
    if (inherited && inherited->signature().isCompatible(signature)) inherited->invoke(ret, args);
  };
  return {selector, types, std::move(callSuper)};
}

std::vector<MethodDefinition> listedMethods(Registry& registry, const std::string& className,
                                            const std::string& superclassName,
                                            const OmviMethod* methods, std::size_t count,
                                            bool classSide) {
  // A zero count with a null table is accepted and yields an empty list.
  if (count > 0 && !methods) {
    throw std::logic_error("class " + className + " lists methods without a table");
  }
  std::vector<MethodDefinition> definitions;
  for (std::size_t i = 0; i < count; ++i) {
    definitions.push_back(listedMethod(registry, className, superclassName, methods[i], classSide));
  }
  return definitions;
}

}  // namespace

std::vector<ClassDefinition> ClassListReader::read(const OmviClassList& list, Registry& registry) {
  if (list.count > 0 && !list.classes) throw std::logic_error("a class list without classes");
  std::vector<ClassDefinition> definitions;
  for (std::size_t i = 0; i < list.count; ++i) {
    const OmviClass& listed = list.classes[i];
    ClassDefinition definition;
    definition.name = listedName(listed.name);
    definition.superclassName = listedName(listed.superclassName);
    if (definition.name.empty()) throw std::logic_error("a listed class needs a name");
    // Lets a class name a superclass defined earlier in this same list, which the registry may not
    // hold yet.
    const bool superclassListedBefore = std::any_of(
        definitions.begin(), definitions.end(),
        [&](const ClassDefinition& earlier) { return earlier.name == definition.superclassName; });
    Class* superclass =
        definition.superclassName.empty() ? nullptr : registry.getClass(definition.superclassName);
    if (!definition.superclassName.empty() && !superclass && !superclassListedBefore) {
      throw std::logic_error("superclass " + definition.superclassName + " of " + definition.name +
                             " is not registered");
    }
    // Reading a class name again is allowed only with the same superclass; a root class compares
    // as the empty name.
    if (Class* existing = registry.getClass(definition.name)) {
      const std::string existingSuperclass =
          existing->superclass() ? existing->superclass()->name() : std::string();
      if (existingSuperclass != definition.superclassName) {
        throw std::logic_error("class " + definition.name +
                               " registered again with another superclass");
      }
    }
    // Every listed class makes plain Object instances; the listed classes add methods, not
    // storage.
    definition.factory = [] { return std::make_shared<Object>(); };
    definition.instanceMethods =
        listedMethods(registry, definition.name, definition.superclassName, listed.instanceMethods,
                      listed.instanceMethodCount, false);
    definition.classMethods = listedMethods(registry, definition.name, definition.superclassName,
                                            listed.classMethods, listed.classMethodCount, true);
    definitions.push_back(std::move(definition));
  }
  return definitions;
}

}  // namespace objc
