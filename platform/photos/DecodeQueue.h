#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/base/Mutex.h"

namespace ph {

// Runs the library's picture decodes on the background queue, no more at once than there are
// cores and, together, within a memory budget: each decode says what it will hold at its peak.
// The others wait in the order they came (a decode larger than the whole budget runs alone), so a
// screen of photos that must be decoded whole does not hold them all in memory at once. What
// waits is dropped with the process state's reset. Thread-safe.
class DecodeQueue {
 public:
  static constexpr std::uint64_t kDefaultBudgetBytes = 192ull << 20;
  // A decode holding this much gives its freed memory back to the system when it ends.
  static constexpr std::uint64_t kTrimBytes = 16ull << 20;

  static DecodeQueue& shared();

  void async(std::uint64_t bytes, std::function<void()> work);

  std::uint64_t budgetBytes() const;
  void setBudgetBytes(std::uint64_t bytes);
  // Decodes running now, and what they hold together.
  int running() const;
  std::uint64_t bytesInUse() const;

 private:
  struct Waiting {
    std::uint64_t bytes = 0;
    std::function<void()> work;
  };
  class Ticket;

  DecodeQueue();
  void startWhatFits(base::UniqueMutexLock& lock) REQUIRES(mutex_);
  void finished(std::uint64_t bytes);
  void dropWaiting();

  mutable base::Mutex mutex_;
  std::deque<Waiting> waiting_ GUARDED_BY(mutex_);
  std::uint64_t budget_ GUARDED_BY(mutex_) = kDefaultBudgetBytes;
  std::uint64_t inUse_ GUARDED_BY(mutex_) = 0;
  int running_ GUARDED_BY(mutex_) = 0;
  const int maxRunning_;
};

}  // namespace ph
