#include "platform/dispatch/TimerHeap.h"

#include <vector>

#include "platform/dispatch/Lifecycle.h"

namespace dispatch {

TimerHeap& TimerHeap::shared() {
  // Never destroyed: the clock's change hook refers to it to the end of the process.
  static TimerHeap& heap = *new TimerHeap;
  return heap;
}

TimerHeap::TimerHeap() {
  detail::registerLifecycle();
  base::Clock::addChangeHook("dispatch.timers", [this] {
    postDue();
    {
      base::MutexLock lock(mutex_);
      ++version_;
    }
    cv_.notify_all();
  });
}

void TimerHeap::schedule(Duration due, std::shared_ptr<Queue> queue, Queue::Task task,
                         CancelFlag cancelled, bool oneShot) {
  const Duration armed = base::Clock::now();
  {
    base::UniqueMutexLock lock(mutex_);
    if (stopping_) return;
    entries_.emplace(Key{due, sequence_++},
                     Entry{std::move(queue), std::move(task), cancelled, armed, oneShot});
    ++version_;
    if (!thread_.joinable()) thread_ = std::thread([this] { threadLoop(); });
    postDueLocked(lock);
  }
  cv_.notify_all();
}

void TimerHeap::postDue() {
  base::UniqueMutexLock lock(mutex_);
  postDueLocked(lock);
}

bool TimerHeap::hasDue() {
  auto next = nextDue();
  return next && *next <= base::Clock::now();
}

std::optional<TimerHeap::Duration> TimerHeap::nextDue() {
  base::UniqueMutexLock lock(mutex_);
  pruneLocked(lock);
  if (entries_.empty()) return std::nullopt;
  return entries_.begin()->first.first;
}

std::optional<TimerHeap::Duration> TimerHeap::nextOneShotDue(const Queue& queue, Duration within) {
  base::MutexLock lock(mutex_);
  for (const auto& [key, entry] : entries_) {
    if (entry.queue.get() != &queue || !entry.oneShot) continue;
    if (entry.cancelled && entry.cancelled->load()) continue;
    if (key.first - entry.armed <= within) return key.first;
  }
  return std::nullopt;
}

void TimerHeap::clear() {
  std::map<Key, Entry> dropped;
  {
    base::MutexLock lock(mutex_);
    dropped.swap(entries_);
    ++version_;
  }
  cv_.notify_all();
}

void TimerHeap::shutdown() {
  {
    base::MutexLock lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  clear();
}

// Entries taken out under the lock are destroyed after it is released, since a task's captures
// may post more work when they go. Posting itself happens under the lock so that two threads
// posting at once keep due order.
// Unlocks the caller's lock for a moment, which the analysis cannot follow through a reference.
void TimerHeap::postDueLocked(base::UniqueMutexLock& lock) NO_THREAD_SAFETY_ANALYSIS {
  if (stopping_) return;
  std::vector<Entry> spent;
  Duration now = base::Clock::now();
  while (!entries_.empty() && entries_.begin()->first.first <= now) {
    Entry entry = std::move(entries_.begin()->second);
    entries_.erase(entries_.begin());
    if (!entry.cancelled || !entry.cancelled->load()) entry.queue->async(std::move(entry.task));
    spent.push_back(std::move(entry));
  }
  if (spent.empty()) return;
  lock.unlock();
  spent.clear();
  lock.lock();
}

// Unlocks the caller's lock for a moment, as postDueLocked() does.
void TimerHeap::pruneLocked(base::UniqueMutexLock& lock) NO_THREAD_SAFETY_ANALYSIS {
  std::vector<Entry> spent;
  while (!entries_.empty()) {
    auto& entry = entries_.begin()->second;
    if (!entry.cancelled || !entry.cancelled->load()) break;
    spent.push_back(std::move(entry));
    entries_.erase(entries_.begin());
  }
  if (spent.empty()) return;
  lock.unlock();
  spent.clear();
  lock.lock();
  pruneLocked(lock);
}

void TimerHeap::threadLoop() {
  base::UniqueMutexLock lock(mutex_);
  while (!stopping_) {
    postDueLocked(lock);
    pruneLocked(lock);
    if (stopping_) break;
    std::uint64_t seen = version_;
    auto changed = [&]() REQUIRES(mutex_) { return stopping_ || version_ != seen; };
    if (entries_.empty() || base::Clock::isManual()) {
      lock.wait(cv_, changed);
    } else {
      auto due = std::chrono::steady_clock::time_point(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              entries_.begin()->first.first));
      lock.waitUntil(cv_, due, changed);
    }
  }
}

}  // namespace dispatch
