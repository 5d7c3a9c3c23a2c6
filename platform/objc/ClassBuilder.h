#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "platform/objc/Binding.h"
#include "platform/objc/ClassDefinition.h"
#include "platform/objc/Registry.h"

namespace objc {

// Declares a class whose instances are C++ objects of type T and registers it, deriving every
// method's type encoding from its C++ signature (Binding.h):
//
//   ClassBuilder<PGGallery>("PGGallery")
//       .superclass("PGPlugin")
//       .method("pick:", &PGGallery::pick)
//       .classMethod("authorizationStatus", &PGGallery::authorizationStatus)
//       .registerClass();
//
// Instance methods are member functions of T or of a base of T, or callables taking the receiver
// (a reference to T or a base) first; class methods are plain functions or callables. The default
// factory is std::make_shared<T>() when T can be made that way. A selector whose colons do not
// match the C++ parameter count, or a structure encoding that does not match its C++ layout,
// throws std::logic_error: both are programming errors found at start-up.
template <class T>
class ClassBuilder {
  static_assert(std::is_base_of_v<Object, T>, "registered classes derive from objc::Object");

 public:
  explicit ClassBuilder(std::string name) {
    definition_.name = std::move(name);
    definition_.cppType = std::type_index(typeid(T));
    definition_.isInstance = [](const Object& object) {
      // Every object is an Object: a cast to it cannot fail (and g++ warns at the test).
      if constexpr (std::is_same_v<T, Object>) {
        (void)object;
        return true;
      } else {
        return dynamic_cast<const T*>(&object) != nullptr;
      }
    };
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      definition_.factory = [] { return Id(std::make_shared<T>()); };
    }
  }

  // "NSObject" unless set; the empty name makes a root class.
  ClassBuilder& superclass(std::string name) {
    definition_.superclassName = std::move(name);
    return *this;
  }

  // Replaces the default factory; an empty function leaves the class without one.
  ClassBuilder& factory(std::function<std::shared_ptr<T>()> make) {
    definition_.factory = nullptr;
    if (make) definition_.factory = [make = std::move(make)] { return Id(make()); };
    return *this;
  }

  ClassBuilder& protocol(std::string name) {
    definition_.protocols.push_back(std::move(name));
    return *this;
  }

  template <class F>
  ClassBuilder& method(std::string_view selector, F function) {
    using Traits = detail::InstanceTraits<F>;
    static_assert(std::is_base_of_v<typename Traits::Self, T>,
                  "the receiver must be the registered class or one of its bases");
    using Encodings = detail::Encodings<typename Traits::Result, typename Traits::Parameters>;
    check(selector, Traits::Parameters::size);
    Encodings::verify();
    definition_.instanceMethods.push_back(
        {Selector(selector), Encodings::method(),
         detail::instanceImp<typename Traits::Self, typename Traits::Result,
                             typename Traits::Parameters>(std::move(function))});
    return *this;
  }

  template <class F>
  ClassBuilder& classMethod(std::string_view selector, F function) {
    using Traits = detail::FunctionTraits<F>;
    using Encodings = detail::Encodings<typename Traits::Result, typename Traits::Parameters>;
    check(selector, Traits::Parameters::size);
    Encodings::verify();
    definition_.classMethods.push_back(
        {Selector(selector), Encodings::method(),
         detail::functionImp<typename Traits::Result, typename Traits::Parameters>(
             std::move(function), 2)});
    return *this;
  }

  // Methods written directly in the uniform calling form, for handlers that need the receiver or
  // walk their arguments by encoding.
  ClassBuilder& method(std::string_view selector, std::string types, Imp imp) {
    definition_.instanceMethods.push_back({Selector(selector), std::move(types), std::move(imp)});
    return *this;
  }

  ClassBuilder& classMethod(std::string_view selector, std::string types, Imp imp) {
    definition_.classMethods.push_back({Selector(selector), std::move(types), std::move(imp)});
    return *this;
  }

  const ClassDefinition& definition() const { return definition_; }

  Class* registerClass() { return Registry::shared().registerClass(definition_); }
  Class* registerClass(Registry& registry) { return registry.registerClass(definition_); }

 private:
  void check(std::string_view selector, std::size_t parameters) const {
    if (Selector(selector).argumentCount() != parameters) {
      throw std::logic_error("selector " + std::string(selector) + " of " + definition_.name +
                             " does not take " + std::to_string(parameters) + " arguments");
    }
  }

  ClassDefinition definition_;
};

}  // namespace objc
