#include "platform/dispatch/ThreadPool.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/Lifecycle.h"

namespace dispatch {
namespace {

// Enough for work that blocks on other work; beyond that something runs away.
constexpr int kMaxThreadsPerCore = 8;
// Threads in release waits come on top, up to this many in all: each stands for queued work,
// never for more work it would make.
constexpr int kMostThreadsPerCore = 32;

// Whether the calling thread is one of the pool's workers.
thread_local bool t_worker = false;

}  // namespace

ThreadPool& ThreadPool::shared() {
  // Never destroyed: a thread still stuck in a job at exit keeps using it.
  static ThreadPool& pool = *new ThreadPool;
  return pool;
}

ThreadPool::ThreadPool()
    : minThreads_(static_cast<int>(std::max(2u, std::thread::hardware_concurrency()))) {
  detail::registerLifecycle();
}

void ThreadPool::post(Priority priority, Job job, bool droppable) {
  base::UniqueMutexLock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    return;  // `job` goes here, outside the lock
  }
  queues_[static_cast<std::size_t>(priority)].push_back(Entry{std::move(job), droppable});
  ++epoch_;
  spawnIfNeededLocked();
  cv_.notify_one();
}

void ThreadPool::dropQueued() {
  std::vector<Entry> dropped;
  {
    base::MutexLock lock(mutex_);
    for (auto& queue : queues_) {
      std::deque<Entry> kept;
      for (auto& entry : queue) {
        if (entry.droppable) {
          dropped.push_back(std::move(entry));
        } else {
          kept.push_back(std::move(entry));
        }
      }
      queue.swap(kept);
    }
    ++epoch_;
  }
  mayHaveSettled();
}

bool ThreadPool::settled() {
  std::uint64_t before = epoch_.load();
  int running = 0;
  {
    base::MutexLock lock(mutex_);
    if (queuedLocked() > 0 || outside_ > 0) return false;
    running = running_;
  }
  if (running == 0) return epoch_.load() == before;
  return base::Clock::countBlockedWaits(this) >= running && epoch_.load() == before;
}

bool ThreadPool::shutdown(std::chrono::milliseconds wallLimit) {
  std::vector<Entry> dropped;
  {
    base::MutexLock lock(mutex_);
    stopping_ = true;
    for (auto& queue : queues_) {
      for (auto& entry : queue) dropped.push_back(std::move(entry));
      queue.clear();
    }
    cv_.notify_all();
  }
  dropped.clear();
  base::UniqueMutexLock lock(mutex_);
  const int all = static_cast<int>(threads_.size() + leftRunning_.size());
  lock.waitFor(exited_, wallLimit, [&]() REQUIRES(mutex_) { return exitedCount_ == all; });
  const bool allExited = exitedCount_ == all;
  // Every thread counted is joined below: a later call (the exit fallback after the end) waits
  // for none, rather than for its whole limit.
  if (allExited) exitedCount_ = 0;
  std::vector<std::thread> threads = std::move(threads_);
  threads_.clear();
  for (auto& thread : leftRunning_) threads.push_back(std::move(thread));
  leftRunning_.clear();
  lock.unlock();
  if (allExited) {
    for (auto& thread : threads) thread.join();
    return true;
  }
  // A thread stuck in a job cannot be joined yet: kept for a later shutdown, or left to the end
  // of the process.
  lock.lock();
  for (auto& thread : threads) leftRunning_.push_back(std::move(thread));
  return false;
}

void ThreadPool::willBlock() {
  {
    base::MutexLock lock(mutex_);
    ++blocked_;
    ++epoch_;
    spawnIfNeededLocked();
  }
  mayHaveSettled();
}

void ThreadPool::didUnblock() {
  base::MutexLock lock(mutex_);
  --blocked_;
  ++epoch_;
}

void ThreadPool::setSettleListener(void (*listener)()) { settleListener_.store(listener); }

void ThreadPool::mayHaveSettled() {
  if (auto listener = settleListener_.load()) listener();
}

void ThreadPool::beginOutsideWork() {
  base::MutexLock lock(mutex_);
  ++outside_;
  ++epoch_;
}

void ThreadPool::endOutsideWork() {
  {
    base::MutexLock lock(mutex_);
    --outside_;
    ++epoch_;
  }
  mayHaveSettled();
}

void ThreadPool::beginReleaseWait() {
  if (!t_worker) return;
  base::MutexLock lock(mutex_);
  ++releaseWaits_;
}

void ThreadPool::endReleaseWait() {
  if (!t_worker) return;
  base::MutexLock lock(mutex_);
  --releaseWaits_;
}

void ThreadPool::workerLoop() {
  t_worker = true;
  base::Clock::setBlockingObserver(this);
  base::UniqueMutexLock lock(mutex_);
  for (;;) {
    if (stopping_) break;
    if (queuedLocked() == 0) {
      ++idle_;
      lock.wait(cv_, [&]() REQUIRES(mutex_) { return stopping_ || queuedLocked() > 0; });
      --idle_;
      continue;
    }
    auto queue = std::find_if(queues_.begin(), queues_.end(), [](auto& q) { return !q.empty(); });
    Entry entry = std::move(queue->front());
    queue->pop_front();
    ++running_;
    ++epoch_;
    lock.unlock();
    entry.job();
    // The job's captures go before the job counts as finished.
    entry = Entry{};
    lock.lock();
    --running_;
    ++epoch_;
    lock.unlock();
    mayHaveSettled();
    lock.lock();
  }
  ++exitedCount_;
  exited_.notify_all();
  lock.unlock();
  base::Clock::setBlockingObserver(nullptr);
}

void ThreadPool::spawnIfNeededLocked() {
  int threads = static_cast<int>(threads_.size());
  bool workWaiting = static_cast<int>(queuedLocked()) > idle_;
  if (workWaiting && threads - blocked_ < minThreads_ &&
      threads - releaseWaits_ < minThreads_ * kMaxThreadsPerCore &&
      threads < minThreads_ * kMostThreadsPerCore) {
    threads_.emplace_back([this] { workerLoop(); });
  }
}

std::size_t ThreadPool::queuedLocked() const {
  std::size_t count = 0;
  for (auto& queue : queues_) count += queue.size();
  return count;
}

}  // namespace dispatch
