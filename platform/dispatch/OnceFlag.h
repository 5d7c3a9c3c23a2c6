#pragma once

#include <atomic>
#include <mutex>
#include <utility>

namespace dispatch {

// Runs a piece of set-up once per process, like std::call_once, but a singleton's reset hook can
// rearm it. Thread-safe.
class OnceFlag {
 public:
  OnceFlag() = default;
  OnceFlag(const OnceFlag&) = delete;
  OnceFlag& operator=(const OnceFlag&) = delete;

  // Runs `fn` unless it already ran to its end; other callers wait until it has. A throw leaves
  // the flag unset.
  template <class Fn>
  void call(Fn&& fn) {
    if (done_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(mutex_);
    if (done_.load(std::memory_order_relaxed)) return;
    std::forward<Fn>(fn)();
    done_.store(true, std::memory_order_release);
  }

  void reset() {
    std::lock_guard lock(mutex_);
    done_.store(false, std::memory_order_release);
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> done_{false};
};

template <class Fn>
void once(OnceFlag& flag, Fn&& fn) {
  flag.call(std::forward<Fn>(fn));
}

}  // namespace dispatch
