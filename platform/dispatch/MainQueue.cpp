#include "platform/dispatch/MainQueue.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/dispatch/Lifecycle.h"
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

// While pump() sleeps for workers, what wakes it: the thread pool and the clock count a nudge
// (under the queue's mutex) whenever the pool may have settled.
std::atomic<bool> g_watching{false};
std::uint64_t g_nudges = 0;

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

const std::shared_ptr<MainQueue>& MainQueue::shared() {
  // Never destroyed: threads may post to it until the very end of the process.
  static const std::shared_ptr<MainQueue>& queue = *new std::shared_ptr<MainQueue>(new MainQueue);
  return queue;
}

MainQueue::MainQueue() : Queue("main") {
  detail::registerLifecycle();
  auto nudge = [] {
    if (!g_watching.load()) return;
    auto& queue = *shared();
    {
      std::lock_guard lock(queue.mutex_);
      ++g_nudges;
    }
    queue.cv_.notify_all();
  };
  ThreadPool::shared().setSettleListener(nudge);
  Clock::addChangeHook("dispatch::MainQueue", nudge);
}

void MainQueue::async(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
}

void MainQueue::sync(Task task) {
  if (isMainThread()) {
    task();
    return;
  }
  Queue::sync(std::move(task));
}

bool MainQueue::isCurrent() const { return isMainThread(); }

void MainQueue::run() {
  assertMainThread();
  for (;;) {
    TimerHeap::shared().postDue();
    Task task;
    {
      std::unique_lock lock(mutex_);
      if (quit_) {
        quit_ = false;
        return;
      }
      if (tasks_.empty()) {
        // Timers due later reach the queue through the timer thread or the clock's advance.
        cv_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
        continue;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void MainQueue::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
}

std::size_t MainQueue::runOnce() {
  assertMainThread();
  TimerHeap::shared().postDue();
  std::size_t queued = 0;
  {
    std::lock_guard lock(mutex_);
    queued = tasks_.size();
  }
  std::size_t ran = 0;
  while (ran < queued) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    ++ran;
    task();
  }
  return ran;
}

std::size_t MainQueue::drain() {
  std::size_t total = 0;
  while (std::size_t ran = runOnce()) total += ran;
  return total;
}

bool MainQueue::pumpUntil(const std::function<bool()>& done, Duration maxAdvance,
                          std::chrono::milliseconds wallLimit) {
  Duration bound = saturatingAdd(Clock::now(), std::max(maxAdvance, Duration::zero()));
  return pump(done, bound, std::chrono::steady_clock::now() + wallLimit) == PumpEnd::Done;
}

bool MainQueue::advanceClock(Duration by, std::chrono::milliseconds wallLimit) {
  Duration target = saturatingAdd(Clock::now(), std::max(by, Duration::zero()));
  auto wallDeadline = std::chrono::steady_clock::now() + wallLimit;
  auto never = [] { return false; };
  bool settledInTime = pump(never, target, wallDeadline) != PumpEnd::WallLimit;
  if (Clock::isManual() && Clock::now() < target) Clock::advance(target - Clock::now());
  // What the last step started settles too.
  settledInTime &= pump(never, target, wallDeadline) != PumpEnd::WallLimit;
  return settledInTime;
}

MainQueue::PumpEnd MainQueue::pump(const std::function<bool()>& done, Duration bound,
                                   std::chrono::steady_clock::time_point wallDeadline) {
  assertMainThread();
  struct Watch {
    bool before = g_watching.load();
    ~Watch() { g_watching.store(before); }
  } watch;
  for (;;) {
    std::uint64_t nudges = 0;
    {
      std::lock_guard lock(mutex_);
      nudges = g_nudges;
    }
    // Set before looking, so a worker that changes something while we look wakes the sleep below.
    g_watching.store(true);
    if (done()) return PumpEnd::Done;
    if (runOnce() > 0) continue;
    if (done()) return PumpEnd::Done;
    if (settled()) {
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
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, std::min(wake, wallDeadline),
                   [&] { return !tasks_.empty() || g_nudges != nudges; });
  }
}

void MainQueue::dropPending() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
    quit_ = false;
  }
}

bool MainQueue::hasPending() {
  std::lock_guard lock(mutex_);
  return !tasks_.empty();
}

// Nothing runnable and every worker idle or blocked on the clock; the epoch readings make sure no
// job started or ended while we looked.
bool MainQueue::settled() {
  auto& pool = ThreadPool::shared();
  std::uint64_t before = pool.epoch();
  if (hasPending() || TimerHeap::shared().hasDue() || !pool.settled()) return false;
  return !hasPending() && pool.epoch() == before;
}

}  // namespace dispatch
