#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/base/MoveOnlyFunction.h"

namespace ns {

namespace detail {
[[noreturn]] void onceFunctionMisused(bool called);

// Callables that may hold nothing.
template <class F>
struct MayBeEmpty : std::bool_constant<std::is_pointer_v<F> || std::is_member_pointer_v<F>> {};
template <class Signature>
struct MayBeEmpty<std::function<Signature>> : std::true_type {};
}  // namespace detail

// A completion that runs at most once: move-only, and calling it (on an rvalue) uses it up, so a
// second answer cannot be given by mistake. Calling one a second time, or one that holds nothing,
// stops the program with a message in every build: a completion run twice would answer twice.
// Any callable converts, a copyable std::function included (an empty one gives an empty
// completion). One owner at a time.
//
//   void load(ns::OnceFunction<void(bool)> done) { ... std::move(done)(true); }
template <class Signature>
class OnceFunction;

template <class R, class... Args>
class OnceFunction<R(Args...)> {
 public:
  OnceFunction() noexcept = default;
  OnceFunction(std::nullptr_t) noexcept {}
  template <class F,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, OnceFunction> &&
                                     std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
  OnceFunction(F&& callable) {
    // An empty std::function (or a null pointer) gives an empty completion, which callers test,
    // not one that throws when it runs.
    if constexpr (detail::MayBeEmpty<std::remove_cvref_t<F>>::value) {
      if (!callable) return;
    }
    target_ = base::MoveOnlyFunction<R(Args...)>(std::forward<F>(callable));
  }
  OnceFunction(OnceFunction&& other) noexcept
      : target_(std::move(other.target_)), called_(std::exchange(other.called_, false)) {}
  OnceFunction& operator=(OnceFunction&& other) noexcept {
    target_ = std::move(other.target_);
    called_ = std::exchange(other.called_, false);
    return *this;
  }
  OnceFunction(const OnceFunction&) = delete;
  OnceFunction& operator=(const OnceFunction&) = delete;
  ~OnceFunction() = default;

  explicit operator bool() const noexcept { return static_cast<bool>(target_); }
  friend bool operator==(const OnceFunction& function, std::nullptr_t) noexcept {
    return !function;
  }

  R operator()(Args... args) && {
    if (!target_) detail::onceFunctionMisused(called_);
    called_ = true;
    // Emptied before it runs: the callable may end up destroying this very function.
    auto target = std::move(target_);
    return target(std::forward<Args>(args)...);
  }

 private:
  base::MoveOnlyFunction<R(Args...)> target_;
  bool called_ = false;
};

}  // namespace ns
