#pragma once

#include <array>
#include <type_traits>
#include <utility>

#include "platform/objc/Binding.h"
#include "platform/objc/Class.h"
#include "platform/objc/Method.h"
#include "platform/objc/Object.h"
#include "platform/objc/Selector.h"

namespace objc {

// Sends a message by name with C++ arguments and reads the result as R, for code that calls
// across a by-name boundary (the runtime calling a plug-in operation, the navigator asking a
// plug-in class for its permission state, a stand-in calling a method that may have been
// exchanged):
//
//   std::optional<long> status = objc::send<long>(objc::getClass("PGGallery"),
//                                                  objc::sel("authorizationStatus"));
//
// The answer is "none" (std::nullopt, or false for R = void) when the target is nil, does not
// answer the selector, or its method's type encoding differs from the one the C++ types give
// (pass 5L for a "q" argument, std::string for an object that is a string); otherwise the method
// is called through its current implementation.
template <class R = void, class... A>
detail::SendResult<R> send(const Id& target, Selector selector, A&&... arguments) {
  static_assert(!std::is_reference_v<R>, "results are read as values");
  if (!target) return {};
  Method* method = target->isa()->instanceMethod(selector);
  if (!method) return {};
  if (!method->signature().isCompatible(detail::methodSignatureOf<R, std::decay_t<A>...>())) {
    return {};
  }
  auto imp = method->implementation();
  if (!imp || !*imp) return {};
  Id receiver = target;
  using Invoker = detail::Invoker<R, detail::TypeList<std::decay_t<A>...>>;
  if constexpr (std::is_void_v<R>) {
    Invoker::send(*imp, std::array<void*, 2>{&receiver, &selector}, std::forward<A>(arguments)...);
    return true;
  } else {
    return Invoker::send(*imp, std::array<void*, 2>{&receiver, &selector},
                         std::forward<A>(arguments)...);
  }
}

// The same for a class method of `target`.
template <class R = void, class... A>
detail::SendResult<R> send(Class* target, Selector selector, A&&... arguments) {
  static_assert(!std::is_reference_v<R>, "results are read as values");
  if (!target) return {};
  Method* method = target->classMethod(selector);
  if (!method) return {};
  if (!method->signature().isCompatible(detail::methodSignatureOf<R, std::decay_t<A>...>())) {
    return {};
  }
  auto imp = method->implementation();
  if (!imp || !*imp) return {};
  Class* receiver = target;
  using Invoker = detail::Invoker<R, detail::TypeList<std::decay_t<A>...>>;
  if constexpr (std::is_void_v<R>) {
    Invoker::send(*imp, std::array<void*, 2>{&receiver, &selector}, std::forward<A>(arguments)...);
    return true;
  } else {
    return Invoker::send(*imp, std::array<void*, 2>{&receiver, &selector},
                         std::forward<A>(arguments)...);
  }
}

}  // namespace objc
