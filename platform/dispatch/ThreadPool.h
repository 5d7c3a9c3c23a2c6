#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/dispatch/ConcurrentQueue.h"

namespace dispatch {

// Internal to dispatch. The threads behind serial and concurrent queues: at least max(2, hardware
// threads) running, more while some are blocked on the clock (a semaphore, a group, a sync call)
// and work is waiting, so tasks that wait for later tasks cannot starve the pool; up to a ceiling
// per core, past which threads in release waits (ReleaseWait.h) alone still add. Thread-safe.
class ThreadPool final : public base::Clock::BlockingObserver {
 public:
  using Job = Queue::Task;

  static ThreadPool& shared();

  // A droppable job goes when pending work is dropped; the others always run.
  void post(Priority priority, Job job, bool droppable = true);
  void dropQueued();

  // Nothing queued, and every running job blocked on the clock.
  bool settled();
  // Bumped by every post, start and end of a job: equal readings around a check mean nothing
  // moved in between.
  std::uint64_t epoch() const { return epoch_.load(); }

  // Drops queued work and stops the threads, waiting at most `wallLimit` for running jobs;
  // whether every thread ended (and was joined). Again later, it waits for those still running.
  bool shutdown(std::chrono::milliseconds wallLimit);

  void willBlock() override;
  void didUnblock() override;

  // Called, on the thread that made it, after every change that can make the pool settled: a job
  // ended or blocked on the clock, queued work dropped, outside work ended. Set once, before any
  // pumping; it must be quick and must not call into the pool.
  void setSettleListener(void (*listener)());

  // Work outside the pool that keeps it from counting as settled (OutsideWork.h).
  void beginOutsideWork();
  void endOutsideWork();

  // The calling thread waits only for what running work gives back (ReleaseWait.h); nothing on
  // a thread outside the pool.
  void beginReleaseWait();
  void endReleaseWait();

 private:
  ThreadPool();
  struct Entry {
    Job job;
    bool droppable;
  };
  void workerLoop();
  void mayHaveSettled();
  void spawnIfNeededLocked() REQUIRES(mutex_);
  std::size_t queuedLocked() const REQUIRES(mutex_);

  base::Mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable exited_;
  std::array<std::deque<Entry>, 4> queues_ GUARDED_BY(mutex_);  // by Priority
  std::vector<std::thread> threads_ GUARDED_BY(mutex_);
  // Left running by a shutdown that timed out; joined by a later one.
  std::vector<std::thread> leftRunning_ GUARDED_BY(mutex_);
  int idle_ GUARDED_BY(mutex_) = 0;
  int running_ GUARDED_BY(mutex_) = 0;
  int blocked_ GUARDED_BY(mutex_) = 0;
  int exitedCount_ GUARDED_BY(mutex_) = 0;
  int outside_ GUARDED_BY(mutex_) = 0;
  // Workers in release waits: not counted against the usual ceiling of threads.
  int releaseWaits_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::atomic<std::uint64_t> epoch_{0};
  std::atomic<void (*)()> settleListener_{nullptr};
  const int minThreads_;
};

}  // namespace dispatch
