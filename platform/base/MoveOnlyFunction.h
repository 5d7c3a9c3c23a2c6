#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace base {

// A callable that may own what cannot be copied (a page reply, a unique_ptr): std::function
// needs copyable callables, this one only movable ones, and is move-only itself. Whatever the
// callable holds goes when the last owner of it goes, on that owner's thread. Copyable callables
// convert as well. Calling an empty one is undefined. One owner at a time.
//
//   base::MoveOnlyFunction<void()> task = [reply = std::move(reply)]() mutable { ... };
template <class Signature>
class MoveOnlyFunction;

template <class R, class... Args>
class MoveOnlyFunction<R(Args...)> {
 public:
  MoveOnlyFunction() noexcept = default;
  MoveOnlyFunction(std::nullptr_t) noexcept {}
  template <class F,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, MoveOnlyFunction> &&
                                     std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
  MoveOnlyFunction(F&& callable)
      : target_(std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(callable))) {}
  MoveOnlyFunction(MoveOnlyFunction&&) noexcept = default;
  MoveOnlyFunction& operator=(MoveOnlyFunction&&) noexcept = default;
  MoveOnlyFunction(const MoveOnlyFunction&) = delete;
  MoveOnlyFunction& operator=(const MoveOnlyFunction&) = delete;
  ~MoveOnlyFunction() = default;

  explicit operator bool() const noexcept { return target_ != nullptr; }
  R operator()(Args... args) { return target_->call(std::forward<Args>(args)...); }

 private:
  struct Target {
    virtual ~Target() = default;
    virtual R call(Args&&... args) = 0;
  };
  template <class F>
  struct Holder final : Target {
    template <class G>
    explicit Holder(G&& given) : callable(std::forward<G>(given)) {}
    R call(Args&&... args) override {
      if constexpr (std::is_void_v<R>) {
        callable(std::forward<Args>(args)...);
      } else {
        return callable(std::forward<Args>(args)...);
      }
    }
    F callable;
  };

  std::unique_ptr<Target> target_;
};

}  // namespace base
