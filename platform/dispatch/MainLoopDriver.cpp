#include "platform/dispatch/MainLoopDriver.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/base/Mutex.h"
#include "platform/dispatch/IdleWork.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/TimerHeap.h"

namespace dispatch {
namespace {

using Clock = base::Clock;

// Workers wake the main thread when they end or block; this is only the longest sleep between
// looks, for changes nothing reports (a worker's lock held while its condition is read).
constexpr auto kLookInterval = std::chrono::milliseconds(20);
constexpr auto kRealClockShortestLook = std::chrono::milliseconds(1);

Clock::Duration saturatingAdd(Clock::Duration base, Clock::Duration by) {
  if (by >= Clock::forever() - base) return Clock::forever();
  return base + by;
}

// The next moment at which something will become runnable: a timer of any queue or the time-out
// of a wait on the clock.
std::optional<Clock::Duration> nextEvent() {
  auto timer = TimerHeap::shared().nextDue();
  auto timeout = Clock::nextDeadline();
  if (timer && timeout) return std::min(*timer, *timeout);
  return timer ? timer : timeout;
}

}  // namespace

std::size_t MainLoopDriver::runOnce() {
  assertMainThread();
  auto& queue = *MainQueue::shared();
  TimerHeap::shared().postDue();
  std::size_t queued = 0;
  {
    base::MutexLock lock(queue.mutex_);
    queued = queue.tasks_.size();
  }
  std::size_t ran = 0;
  while (ran < queued) {
    Queue::Task task;
    {
      base::MutexLock lock(queue.mutex_);
      if (queue.tasks_.empty()) break;
      task = std::move(queue.tasks_.front());
      queue.tasks_.pop_front();
    }
    ++ran;
    task();
  }
  return ran;
}

std::size_t MainLoopDriver::drain() {
  std::size_t total = 0;
  while (std::size_t ran = runOnce()) total += ran;
  return total;
}

bool MainLoopDriver::pumpUntil(const std::function<bool()>& done, Duration maxAdvance,
                               std::chrono::milliseconds wallLimit) {
  Duration bound = saturatingAdd(Clock::now(), std::max(maxAdvance, Duration::zero()));
  return pump(done, bound, std::chrono::steady_clock::now() + wallLimit) == PumpEnd::Done;
}

bool MainLoopDriver::advanceClock(Duration by, std::chrono::milliseconds wallLimit) {
  Duration target = saturatingAdd(Clock::now(), std::max(by, Duration::zero()));
  auto wallDeadline = std::chrono::steady_clock::now() + wallLimit;
  auto never = [] { return false; };
  bool settledInTime = pump(never, target, wallDeadline) != PumpEnd::WallLimit;
  if (Clock::isManual() && Clock::now() < target) Clock::advance(target - Clock::now());
  // What the last step started settles too.
  settledInTime &= pump(never, target, wallDeadline) != PumpEnd::WallLimit;
  return settledInTime;
}

bool MainLoopDriver::waitIdle(Duration limit, std::chrono::milliseconds wallLimit) {
  const Duration deadline = saturatingAdd(Clock::now(), std::max(limit, Duration::zero()));
  const auto wallDeadline = std::chrono::steady_clock::now() + wallLimit;
  auto never = [] { return false; };
  for (;;) {
    if (pump(never, Clock::now(), wallDeadline) == PumpEnd::WallLimit) return false;
    auto next = TimerHeap::shared().nextOneShotDue(*MainQueue::shared(), kAwaitedDelay);
    if (!next) return true;
    if (*next > deadline) return false;
    // Up to the timer and what it posts: on the manual clock by moving it, else by waiting.
    if (pump(never, *next, wallDeadline) == PumpEnd::WallLimit) return false;
  }
}

MainLoopDriver::PumpEnd MainLoopDriver::pump(const std::function<bool()>& done, Duration bound,
                                             std::chrono::steady_clock::time_point wallDeadline) {
  assertMainThread();
  auto& queue = *MainQueue::shared();
  struct Watch {
    std::atomic<bool>& watching;
    bool before = watching.load();
    ~Watch() { watching.store(before); }
  } watch{queue.watching_};
  for (;;) {
    std::uint64_t nudges = 0;
    std::uint64_t changes = 0;
    {
      base::MutexLock lock(queue.mutex_);
      nudges = queue.nudges_;
      changes = detail::mainQueueChanges();
    }
    // Set before looking, so a worker that changes something while we look wakes the sleep below.
    queue.watching_.store(true);
    if (done()) return PumpEnd::Done;
    if (runOnce() > 0) continue;
    if (done()) return PumpEnd::Done;
    if (settled()) {
      // Work that ended since the last look may have been what `done` waits for.
      if (done()) return PumpEnd::Done;
      auto next = nextEvent();
      bool dueInBound = next && *next <= bound;
      if (Clock::isManual()) {
        if (!dueInBound) return PumpEnd::NothingDue;
        // Stepping to each event in turn lets what one starts happen before the next.
        if (*next > Clock::now()) Clock::advance(*next - Clock::now());
        continue;
      }
      if (!dueInBound && Clock::now() >= bound) return PumpEnd::NothingDue;
    }
    if (std::chrono::steady_clock::now() >= wallDeadline) return PumpEnd::WallLimit;
    Duration look = kLookInterval;
    if (!Clock::isManual()) {
      // The timer thread posts timers as they come due, which ends this sleep, and workers tell
      // when they end or block; the end of the wait's bound is looked at when it comes.
      look = std::clamp<Duration>(bound - Clock::now(), kRealClockShortestLook, kLookInterval);
    }
    auto wake = std::chrono::steady_clock::now() +
                std::chrono::ceil<std::chrono::steady_clock::duration>(look);
    if (detail::runIdleWork(std::min(wake, wallDeadline), changes)) continue;
    base::UniqueMutexLock lock(queue.mutex_);
    lock.waitUntil(queue.cv_, std::min(wake, wallDeadline), [&]() REQUIRES(queue.mutex_) {
      return !queue.tasks_.empty() || queue.nudges_ != nudges;
    });
  }
}

void MainLoopDriver::dropPending() {
  auto& queue = *MainQueue::shared();
  std::deque<Queue::Task> dropped;
  {
    base::MutexLock lock(queue.mutex_);
    dropped.swap(queue.tasks_);
    queue.quit_ = false;
  }
}

// Nothing runnable and every worker idle or blocked on the clock; the epoch readings make sure no
// job started or ended while we looked.
bool MainLoopDriver::settled() {
  auto& queue = *MainQueue::shared();
  auto& pool = ThreadPool::shared();
  std::uint64_t before = pool.epoch();
  if (queue.hasPending() || TimerHeap::shared().hasDue() || !pool.settled()) return false;
  return !queue.hasPending() && pool.epoch() == before;
}

}  // namespace dispatch
