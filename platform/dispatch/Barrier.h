#pragma once

#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/dispatch/Queue.h"

namespace dispatch {

// Gathers the results of work that ends apart: one slot per piece, each filled once, and one
// completion on a chosen queue, with every slot's value once the last is filled or with the first
// failure, whichever comes first. Fills and failures after that are ignored, so a piece that ends
// late or fails after another needs no check of its own. Share it through std::shared_ptr.
// Thread-safe.
template <class T, class Failure = std::string>
class Barrier {
 public:
  using Filled = std::function<void(std::vector<T> values)>;
  using Failed = std::function<void(Failure failure)>;

  // With no slots the barrier is full at once: `filled` is posted to `queue`.
  Barrier(std::size_t slots, std::shared_ptr<Queue> queue, Filled filled, Failed failed)
      : queue_(std::move(queue)),
        slots_(slots),
        open_(slots),
        filled_(std::move(filled)),
        failed_(std::move(failed)) {
    if (slots > 0) return;
    settled_ = true;
    failed_ = {};
    queue_->async([filled = std::exchange(filled_, {})] { filled({}); });
  }
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;

  // Fills slot `index`; a slot keeps its first value. The completion runs at once when this call
  // fills the last slot on the completion's queue (the caller holds no lock of the barrier), else
  // it is posted there.
  void fill(std::size_t index, T value) {
    base::UniqueMutexLock lock(mutex_);
    if (settled_) return;
    assert(index < slots_.size() && "Barrier::fill past the last slot");
    if (index >= slots_.size() || slots_[index]) return;
    slots_[index].emplace(std::move(value));
    if (--open_ > 0) return;
    std::vector<T> values;
    values.reserve(slots_.size());
    for (auto& slot : slots_) values.push_back(std::move(*slot));
    slots_.clear();
    complete(lock, [filled = std::move(filled_), values = std::move(values)]() mutable {
      filled(std::move(values));
    });
  }

  // Ends the barrier with `failure` unless it has ended; runs the completion as fill() does.
  void fail(Failure failure) {
    base::UniqueMutexLock lock(mutex_);
    if (settled_) return;
    slots_.clear();
    complete(lock, [failed = std::move(failed_), failure = std::move(failure)]() mutable {
      failed(std::move(failure));
    });
  }

  // Whether every slot is filled or a failure came: what comes next is ignored.
  bool settled() const {
    base::MutexLock lock(mutex_);
    return settled_;
  }

 private:
  // Releases the caller's lock, which the analysis cannot follow through a reference.
  void complete(base::UniqueMutexLock& lock, Queue::Task completion)
      REQUIRES(mutex_) NO_THREAD_SAFETY_ANALYSIS {
    settled_ = true;
    // Neither completion runs again: whatever they hold goes now.
    filled_ = {};
    failed_ = {};
    lock.unlock();
    if (queue_->isCurrent()) {
      completion();
    } else {
      queue_->async(std::move(completion));
    }
  }

  const std::shared_ptr<Queue> queue_;
  mutable base::Mutex mutex_;
  std::vector<std::optional<T>> slots_ GUARDED_BY(mutex_);
  std::size_t open_ GUARDED_BY(mutex_);
  bool settled_ = false;
  Filled filled_ GUARDED_BY(mutex_);
  Failed failed_ GUARDED_BY(mutex_);
};

}  // namespace dispatch
