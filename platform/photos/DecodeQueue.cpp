#include "platform/photos/DecodeQueue.h"

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"

namespace ph {

// A started decode's share: given back when its task goes, whether it ran or was dropped unrun.
class DecodeQueue::Ticket {
 public:
  Ticket(DecodeQueue& queue, std::uint64_t bytes) : queue_(queue), bytes_(bytes) {}
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;
  ~Ticket() { queue_.finished(bytes_); }

 private:
  DecodeQueue& queue_;
  std::uint64_t bytes_;
};

DecodeQueue& DecodeQueue::shared() {
  // Never destroyed: a decode may end after the end of main.
  static DecodeQueue& queue = *new DecodeQueue;
  return queue;
}

DecodeQueue::DecodeQueue()
    : maxRunning_(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))) {
  base::ProcessState::addResetHook("ph.DecodeQueue", [this] { dropWaiting(); });
}

void DecodeQueue::async(std::uint64_t bytes, std::function<void()> work) {
  base::UniqueMutexLock lock(mutex_);
  waiting_.push_back({bytes, std::move(work)});
  startWhatFits(lock);
}

// Releases the caller's lock, which the analysis cannot follow through a reference.
void DecodeQueue::startWhatFits(base::UniqueMutexLock& lock) NO_THREAD_SAFETY_ANALYSIS {
  std::vector<Waiting> starting;
  while (!waiting_.empty() && running_ < maxRunning_ &&
         (running_ == 0 || inUse_ + waiting_.front().bytes <= budget_)) {
    starting.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
    ++running_;
    inUse_ += starting.back().bytes;
  }
  lock.unlock();
  for (auto& start : starting) {
    auto ticket = std::make_shared<Ticket>(*this, start.bytes);
    dispatch::globalQueue()->async([ticket, work = std::move(start.work)] { work(); });
  }
}

void DecodeQueue::finished(std::uint64_t bytes) {
  // The freed buffers of a large decode would stay with the allocator of the thread that ran it
  // (one arena per thread, each keeping tens of megabytes): they go back to the system now.
  if (bytes >= kTrimBytes) malloc_trim(0);
  base::UniqueMutexLock lock(mutex_);
  --running_;
  inUse_ -= bytes;
  startWhatFits(lock);
}

void DecodeQueue::dropWaiting() {
  std::deque<Waiting> dropped;
  {
    base::MutexLock lock(mutex_);
    dropped.swap(waiting_);
    budget_ = kDefaultBudgetBytes;
  }
}

std::uint64_t DecodeQueue::budgetBytes() const {
  base::MutexLock lock(mutex_);
  return budget_;
}

void DecodeQueue::setBudgetBytes(std::uint64_t bytes) {
  base::UniqueMutexLock lock(mutex_);
  budget_ = bytes;
  startWhatFits(lock);
}

int DecodeQueue::running() const {
  base::MutexLock lock(mutex_);
  return running_;
}

std::uint64_t DecodeQueue::bytesInUse() const {
  base::MutexLock lock(mutex_);
  return inUse_;
}

}  // namespace ph
