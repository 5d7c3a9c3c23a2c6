#pragma once

// The binder: derives type encodings from C++ signatures and converts between C++ values and the
// buffers of the uniform calling form (Imp.h), both ways. ClassBuilder and send() are built on it.
//
// C++ type                                   encoding  buffer holds
// bool                                       "B"       bool (1 byte)
// char, signed char / unsigned char          "c" / "C"
// short / unsigned short                     "s" / "S"
// int / unsigned                             "i" / "I"
// long, long long / unsigned (long) long     "q" / "Q" (64-bit, as the device encodes NSInteger)
// float / double                             "f" / "d"
// enums                                      their underlying type's
// const char*                                "*"       const char*
// Id, std::shared_ptr<T: Object>             "@"       Id (a wrong class arrives as nullptr)
// std::string                                "@"       Id of a String (nil or another object
//                                                      arrives as "")
// Class*                                     "#"       Class*
// Selector                                   ":"       Selector
// std::function<R(A...)>                     "@?"      Id of a Block (nil arrives as an empty
//                                                      function)
// structures with an objc::TypeEncoding      "{...}"   the structure's bytes
// void (results)                             "v"

#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/objc/Block.h"
#include "platform/objc/EncodedType.h"
#include "platform/objc/Imp.h"
#include "platform/objc/MethodSignature.h"
#include "platform/objc/Object.h"
#include "platform/objc/Selector.h"
#include "platform/objc/String.h"
#include "platform/objc/TypeEncoding.h"

namespace objc {

class Class;

namespace detail {

template <class T>
using Bare = std::remove_cvref_t<T>;

template <class... T>
struct TypeList {
  static constexpr std::size_t size = sizeof...(T);
};

template <class T>
inline constexpr bool kAlwaysFalse = false;

// Slot<T>: how a value of C++ type T sits in a buffer. Storage is what the buffer holds; read()
// makes a T from a buffer, store() makes the Storage from a T, write() puts a T into a return
// buffer (which for Id storage holds a constructed Id).
template <class T>
struct Slot {
  static_assert(kAlwaysFalse<T>,
                "no type encoding for this C++ type; a structure needs an objc::TypeEncoding "
                "specialisation");
};

template <class T>
constexpr char scalarCode() {
  if constexpr (std::is_same_v<T, bool>) {
    return 'B';
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>) {
    return 'c';
  } else if constexpr (std::is_same_v<T, unsigned char>) {
    return 'C';
  } else if constexpr (std::is_same_v<T, short>) {
    return 's';
  } else if constexpr (std::is_same_v<T, unsigned short>) {
    return 'S';
  } else if constexpr (std::is_same_v<T, int>) {
    return 'i';
  } else if constexpr (std::is_same_v<T, unsigned int>) {
    return 'I';
  } else if constexpr (std::is_same_v<T, long> || std::is_same_v<T, long long>) {
    static_assert(sizeof(T) == 8);
    return 'q';
  } else if constexpr (std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long>) {
    static_assert(sizeof(T) == 8);
    return 'Q';
  } else if constexpr (std::is_same_v<T, float>) {
    return 'f';
  } else if constexpr (std::is_same_v<T, double>) {
    return 'd';
  } else {
    static_assert(kAlwaysFalse<T>, "this arithmetic type has no type encoding");
    return 0;
  }
}

// Plain bytes: scalars, enums and encoded structures.
template <class T>
struct ByteSlot {
  using Storage = T;
  static T read(const void* buffer) {
    if constexpr (std::is_same_v<T, bool>) {
      // Any non-zero byte is YES; never load an invalid bool.
      unsigned char byte;
      std::memcpy(&byte, buffer, 1);
      return byte != 0;
    } else {
      T value;
      std::memcpy(&value, buffer, sizeof value);
      return value;
    }
  }
  static Storage store(T value) { return value; }
  static void write(void* ret, T value) { std::memcpy(ret, &value, sizeof value); }
};

template <class T>
requires std::is_arithmetic_v<T>
struct Slot<T> : ByteSlot<T> {
  static std::string encoding() { return std::string(1, scalarCode<T>()); }
};

template <class T>
requires std::is_enum_v<T>
struct Slot<T> : ByteSlot<T> {
  static std::string encoding() { return std::string(1, scalarCode<std::underlying_type_t<T>>()); }
};

template <class T>
concept EncodedStructure = !std::is_arithmetic_v<T> && !std::is_enum_v<T> && requires {
  { TypeEncoding<T>::value } -> std::convertible_to<std::string_view>;
};

template <class T>
requires EncodedStructure<T>
struct Slot<T> : ByteSlot<T> {
  static_assert(std::is_trivially_copyable_v<T>, "encoded structures are copied byte by byte");
  static std::string encoding() { return std::string(TypeEncoding<T>::value); }
};

template <>
struct Slot<const char*> : ByteSlot<const char*> {
  static std::string encoding() { return "*"; }
};

template <>
struct Slot<Class*> : ByteSlot<Class*> {
  static std::string encoding() { return "#"; }
};

template <>
struct Slot<const Class*> : ByteSlot<const Class*> {
  static std::string encoding() { return "#"; }
};

template <>
struct Slot<Selector> : ByteSlot<Selector> {
  static std::string encoding() { return ":"; }
};

template <class U>
requires std::is_base_of_v<Object, std::remove_const_t<U>>
struct Slot<std::shared_ptr<U>> {
  using Storage = Id;
  static std::string encoding() { return "@"; }
  static std::shared_ptr<U> read(const void* buffer) {
    const Id& object = *static_cast<const Id*>(buffer);
    if constexpr (std::is_same_v<std::remove_const_t<U>, Object>) {
      return object;
    } else {
      return std::dynamic_pointer_cast<std::remove_const_t<U>>(object);
    }
  }
  static Storage store(std::shared_ptr<U> value) {
    return std::const_pointer_cast<std::remove_const_t<U>>(std::move(value));
  }
  static void write(void* ret, std::shared_ptr<U> value) {
    *static_cast<Id*>(ret) = store(std::move(value));
  }
};

template <>
struct Slot<std::string> {
  using Storage = Id;
  static std::string encoding() { return "@"; }
  static std::string read(const void* buffer) {
    const auto* string = dynamic_cast<const String*>(static_cast<const Id*>(buffer)->get());
    return string ? string->value() : std::string();
  }
  static Storage store(std::string value) { return std::make_shared<String>(std::move(value)); }
  static void write(void* ret, std::string value) {
    *static_cast<Id*>(ret) = store(std::move(value));
  }
};

template <class R>
std::string returnEncoding() {
  if constexpr (std::is_void_v<R>) {
    return "v";
  } else {
    return Slot<Bare<R>>::encoding();
  }
}

template <class R, class... A>
std::string methodEncoding() {
  return returnEncoding<R>() + "@:" + (std::string() + ... + Slot<Bare<A>>::encoding());
}

template <class R, class... A>
std::string blockEncoding() {
  return returnEncoding<R>() + "@?" + (std::string() + ... + Slot<Bare<A>>::encoding());
}

template <class R, class... A>
const MethodSignature& methodSignatureOf() {
  static const MethodSignature signature = *MethodSignature::parse(methodEncoding<R, A...>());
  return signature;
}

template <class R, class... A>
const MethodSignature& blockSignatureOf() {
  static const MethodSignature signature = *MethodSignature::parse(blockEncoding<R, A...>());
  return signature;
}

template <class T>
constexpr void checkParameter() {
  static_assert(!std::is_lvalue_reference_v<T> || std::is_const_v<std::remove_reference_t<T>>,
                "out parameters (non-const references) cannot cross by name");
}

// A return buffer for a value held as S: at least 8 bytes, the value constructed and destroyed.
template <class S>
class ReturnStorage {
 public:
  ReturnStorage() { new (bytes_) S(); }
  ~ReturnStorage() { std::launder(reinterpret_cast<S*>(bytes_))->~S(); }
  ReturnStorage(const ReturnStorage&) = delete;
  ReturnStorage& operator=(const ReturnStorage&) = delete;
  void* data() { return bytes_; }

 private:
  alignas(alignof(S) > 16 ? alignof(S) : 16) unsigned char bytes_[sizeof(S) < 8 ? 8 : sizeof(S)];
};

template <class R>
using ReturnStorageOf = ReturnStorage<std::conditional_t<
    std::is_void_v<R>, std::uint64_t,
    typename Slot<Bare<std::conditional_t<std::is_void_v<R>, int, R>>>::Storage>>;

template <class R, class Args>
struct Invoker;

template <class R, class... A>
struct Invoker<R, TypeList<A...>> {
  // Unpacks `args` (one pointer per parameter) into a call of `f` and writes its result to `ret`.
  template <class F>
  static void call(F& f, void* ret, void* const* args) {
    callWith(f, ret, args, std::index_sequence_for<A...>{});
  }

  // Packs C++ values into buffers, calls `imp` with `leading` pointers first (receiver and
  // selector, or the block), and reads the result back.
  template <class Call, std::size_t N, class... V>
  static auto send(const Call& imp, const std::array<void*, N>& leading, V&&... values) {
    return sendWith(imp, leading, std::index_sequence_for<A...>{}, std::forward<V>(values)...);
  }

 private:
  template <class F, std::size_t... I>
  static void callWith(F& f, void* ret, void* const* args, std::index_sequence<I...>) {
    (void)args;
    if constexpr (std::is_void_v<R>) {
      (void)ret;
      std::invoke(f, Slot<Bare<A>>::read(args[I])...);
    } else {
      Slot<Bare<R>>::write(ret, std::invoke(f, Slot<Bare<A>>::read(args[I])...));
    }
  }

  template <class Call, std::size_t N, std::size_t... I, class... V>
  static auto sendWith(const Call& imp, const std::array<void*, N>& leading,
                       std::index_sequence<I...>, V&&... values) {
    std::tuple<typename Slot<Bare<A>>::Storage...> storage(
        Slot<Bare<A>>::store(std::forward<V>(values))...);
    (void)storage;
    std::array<void*, N + sizeof...(A)> pointers;
    for (std::size_t i = 0; i < N; ++i) pointers[i] = leading[i];
    ((pointers[N + I] = static_cast<void*>(&std::get<I>(storage))), ...);
    ReturnStorageOf<R> ret;
    imp(ret.data(), pointers.data());
    if constexpr (!std::is_void_v<R>) return Slot<Bare<R>>::read(ret.data());
  }
};

// Member functions and callables taking the receiver first: Self, R and the parameters.
template <class F>
struct InstanceTraits;

template <class C, class R, class... A>
struct InstanceTraits<R (C::*)(A...)> {
  using Self = C;
  using Result = R;
  using Parameters = TypeList<A...>;
};
template <class C, class R, class... A>
struct InstanceTraits<R (C::*)(A...) const> : InstanceTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct InstanceTraits<R (C::*)(A...) noexcept> : InstanceTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct InstanceTraits<R (C::*)(A...) const noexcept> : InstanceTraits<R (C::*)(A...)> {};

template <class R, class S, class... A>
struct ReceiverFirst {
  static_assert(std::is_lvalue_reference_v<S>, "the receiver parameter must be a reference");
  using Self = Bare<S>;
  using Result = R;
  using Parameters = TypeList<A...>;
};

template <class R, class S, class... A>
struct InstanceTraits<R (*)(S, A...)> : ReceiverFirst<R, S, A...> {};
template <class R, class S, class... A>
struct InstanceTraits<R (*)(S, A...) noexcept> : ReceiverFirst<R, S, A...> {};

template <class F>
struct CallOperatorReceiverFirst;
template <class L, class R, class S, class... A>
struct CallOperatorReceiverFirst<R (L::*)(S, A...) const> : ReceiverFirst<R, S, A...> {};
template <class L, class R, class S, class... A>
struct CallOperatorReceiverFirst<R (L::*)(S, A...)> : ReceiverFirst<R, S, A...> {};
template <class L, class R, class S, class... A>
struct CallOperatorReceiverFirst<R (L::*)(S, A...) const noexcept> : ReceiverFirst<R, S, A...> {};
template <class L, class R, class S, class... A>
struct CallOperatorReceiverFirst<R (L::*)(S, A...) noexcept> : ReceiverFirst<R, S, A...> {};

template <class F>
requires requires { &F::operator(); }
struct InstanceTraits<F> : CallOperatorReceiverFirst<decltype(&F::operator())> {};

// Plain functions and callables: every parameter is an argument.
template <class F>
struct FunctionTraits;

template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
  using Result = R;
  using Parameters = TypeList<A...>;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};

template <class F>
struct CallOperator;
template <class L, class R, class... A>
struct CallOperator<R (L::*)(A...) const> : FunctionTraits<R (*)(A...)> {};
template <class L, class R, class... A>
struct CallOperator<R (L::*)(A...)> : FunctionTraits<R (*)(A...)> {};
template <class L, class R, class... A>
struct CallOperator<R (L::*)(A...) const noexcept> : FunctionTraits<R (*)(A...)> {};
template <class L, class R, class... A>
struct CallOperator<R (L::*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};

template <class F>
requires requires { &F::operator(); }
struct FunctionTraits<F> : CallOperator<decltype(&F::operator())> {};

template <class R, class Parameters>
struct Encodings;
template <class R, class... A>
struct Encodings<R, TypeList<A...>> {
  static std::string method() {
    (checkParameter<A>(), ...);
    return methodEncoding<R, A...>();
  }
  // Throws std::logic_error when a structure's encoding does not describe its C++ layout.
  static void verify() {
    verifyOne<Bare<R>>();
    (verifyOne<Bare<A>>(), ...);
  }

 private:
  template <class T>
  static void verifyOne() {
    if constexpr (EncodedStructure<T>) {
      auto type = EncodedType::parse(Slot<T>::encoding());
      if (!type || type->size() != sizeof(T) || type->alignment() != alignof(T)) {
        throw std::logic_error("type encoding " + Slot<T>::encoding() +
                               " does not match the size or alignment of its C++ structure");
      }
    }
  }
};

template <class Self, class R, class Parameters, class F>
Imp instanceImp(F f) {
  static_assert(std::is_base_of_v<Object, Self>, "methods belong to classes derived from Object");
  return [f = std::move(f)](void* ret, void* const* args) mutable {
    const Id& receiver = *static_cast<const Id*>(args[0]);
    auto* self = dynamic_cast<Self*>(receiver.get());
    // A receiver of a foreign C++ type (an object of a subclass registered with another type) is
    // not called; the result stays zero or nil.
    if (!self) return;
    auto bound = [&](auto&&... values) -> decltype(auto) {
      return std::invoke(f, *self, std::forward<decltype(values)>(values)...);
    };
    Invoker<R, Parameters>::call(bound, ret, args + 2);
  };
}

template <class R, class Parameters, class F>
Imp functionImp(F f, std::size_t skipped) {
  return [f = std::move(f), skipped](void* ret, void* const* args) mutable {
    Invoker<R, Parameters>::call(f, ret, args + skipped);
  };
}

template <class R>
using SendResult = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;

}  // namespace detail

// The type encoding of a method with the C++ signature Sig, e.g. methodTypeEncoding<bool(long)>()
// is "B@:q". For protocol declarations and run-time additions.
template <class Sig>
std::string methodTypeEncoding() {
  using Traits = detail::FunctionTraits<std::add_pointer_t<Sig>>;
  return detail::Encodings<typename Traits::Result, typename Traits::Parameters>::method();
}

// A block calling `function`; nil for an empty function.
template <class R, class... A>
std::shared_ptr<Block> makeBlock(std::function<R(A...)> function) {
  if (!function) return nullptr;
  auto signature = detail::blockSignatureOf<R, A...>();
  return std::make_shared<Block>(
      signature, [function = std::move(function)](void* ret, void* const* args) mutable {
        detail::Invoker<R, detail::TypeList<A...>>::call(function, ret, args + 1);
      });
}

namespace detail {

template <class R, class... A>
struct Slot<std::function<R(A...)>> {
  using Function = std::function<R(A...)>;
  using Storage = Id;
  static std::string encoding() { return "@?"; }
  static Function read(const void* buffer) {
    auto block = std::dynamic_pointer_cast<Block>(*static_cast<const Id*>(buffer));
    if (!block) return {};
    if (!block->canBeCalledAs(blockSignatureOf<R, A...>())) {
      // A block of another shape is never called with arguments it cannot read.
      return [](A...) -> R { return R(); };
    }
    return [block](A... values) -> R {
      Id self = block;
      auto call = [&block](void* ret, void* const* args) { block->invoke(ret, args); };
      return Invoker<R, TypeList<A...>>::send(call, std::array<void*, 1>{&self},
                                              std::forward<A>(values)...);
    };
  }
  static Storage store(Function value) { return makeBlock(std::move(value)); }
  static void write(void* ret, Function value) { *static_cast<Id*>(ret) = store(std::move(value)); }
};

}  // namespace detail
}  // namespace objc
