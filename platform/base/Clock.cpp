#include "platform/base/Clock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace base {
namespace {

// One thread blocked on the clock. The waiter's mutex, condition variable and predicate live on
// its stack; `alive` (under `guard`) says they still exist, so another thread may look at them
// only while holding `guard`.
struct Waiter {
  base::Mutex guard;
  bool alive GUARDED_BY(guard) = true;
  std::mutex* mutex = nullptr;
  std::condition_variable* cv = nullptr;
  Clock::Duration deadline{};
  bool (*evaluate)(void*) = nullptr;
  void* pred = nullptr;
  const Clock::BlockingObserver* observer = nullptr;
};

struct ClockState {
  std::atomic<bool> manual{false};
  std::atomic<std::int64_t> manualNow{0};
  std::atomic<std::int64_t> wallStart{0};  // system_clock ticks
  base::Mutex mutex;                       // waiters and hooks
  std::vector<std::shared_ptr<Waiter>> waiters GUARDED_BY(mutex);
  std::vector<std::pair<std::string, std::function<void()>>> hooks;
  std::atomic<bool> ended{false};
};

// Never destroyed: threads left blocked at exit may still reach it.
ClockState& clockState() {
  static ClockState& s = *new ClockState;
  return s;
}

thread_local Clock::BlockingObserver* t_observer = nullptr;

std::vector<std::shared_ptr<Waiter>> snapshot() {
  base::MutexLock lock(clockState().mutex);
  return clockState().waiters;
}

// Wakes one waiter without losing the wake-up: taking its mutex first means the waiter is either
// inside cv.wait (and gets the notification) or will read the new time before it waits. The
// waiter may hold its mutex while it unregisters, which needs `guard`, so never block on the
// mutex while holding `guard`: try, and retry.
void wake(Waiter& w) {
  for (int attempt = 0;; ++attempt) {
    {
      base::MutexLock guard(w.guard);
      if (!w.alive) return;
      if (w.mutex->try_lock()) {
        w.mutex->unlock();
        w.cv->notify_all();
        return;
      }
    }
    if (attempt < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
}

void clockChanged() {
  std::vector<std::function<void()>> hooks;
  {
    base::MutexLock lock(clockState().mutex);
    for (auto& entry : clockState().hooks) hooks.push_back(entry.second);
  }
  for (auto& hook : hooks) hook();
  for (auto& w : snapshot()) wake(*w);
}

}  // namespace

Clock::Duration Clock::now() {
  if (clockState().manual.load()) return Duration(clockState().manualNow.load());
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

std::chrono::system_clock::time_point Clock::wallNow() {
  if (!clockState().manual.load()) return std::chrono::system_clock::now();
  std::chrono::system_clock::time_point start{
      std::chrono::system_clock::duration(clockState().wallStart.load())};
  return start + std::chrono::duration_cast<std::chrono::system_clock::duration>(now());
}

bool Clock::isManual() { return clockState().manual.load(); }

void Clock::endWaits() {
  clockState().ended.store(true);
  for (auto& w : snapshot()) wake(*w);
}

void Clock::useManual(std::chrono::system_clock::time_point wallStart) {
  clockState().manualNow.store(0);
  clockState().wallStart.store(wallStart.time_since_epoch().count());
  clockState().manual.store(true);
  clockChanged();
}

void Clock::useReal() {
  clockState().manual.store(false);
  clockChanged();
}

void Clock::advance(Duration by) {
  if (!isManual() || by <= Duration::zero()) return;
  clockState().manualNow.fetch_add(by.count());
  clockChanged();
}

std::chrono::system_clock::time_point Clock::defaultManualStart() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1704067200));
}

Clock::Duration Clock::deadlineAfter(Duration timeout) {
  Duration start = now();
  if (timeout >= forever() - start) return forever();
  return start + timeout;
}

std::optional<Clock::Duration> Clock::nextDeadline() {
  Duration current = now();
  std::optional<Duration> next;
  for (auto& w : snapshot()) {
    if (w->deadline == forever() || w->deadline <= current) continue;
    if (!next || w->deadline < *next) next = w->deadline;
  }
  return next;
}

void Clock::setBlockingObserver(BlockingObserver* observer) { t_observer = observer; }

int Clock::countBlockedWaits(const BlockingObserver* observer) {
  Duration current = now();
  int blocked = 0;
  for (auto& w : snapshot()) {
    if (w->observer != observer || w->deadline <= current) continue;
    // A waiter just woken holds its mutex until it waits again: give it a moment to get there.
    // Never block on the mutex while holding `guard` (see wake()).
    for (int attempt = 0; attempt < 64; ++attempt) {
      {
        base::MutexLock guard(w->guard);
        if (!w->alive) break;
        if (w->mutex->try_lock()) {
          bool ready = w->evaluate(w->pred);
          w->mutex->unlock();
          if (!ready) ++blocked;
          break;
        }
      }
      std::this_thread::yield();
    }
  }
  return blocked;
}

void Clock::addChangeHook(std::string name, std::function<void()> hook) {
  base::MutexLock lock(clockState().mutex);
  for (auto& [existing, fn] : clockState().hooks) {
    if (existing == name) {
      fn = std::move(hook);
      return;
    }
  }
  clockState().hooks.emplace_back(std::move(name), std::move(hook));
}

bool Clock::blockUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       Duration deadline, bool (*evaluate)(void*), void* pred) {
  auto waiter = std::make_shared<Waiter>();
  waiter->mutex = lock.mutex();
  waiter->cv = &cv;
  waiter->deadline = deadline;
  waiter->evaluate = evaluate;
  waiter->pred = pred;
  waiter->observer = t_observer;
  {
    base::MutexLock registry(clockState().mutex);
    clockState().waiters.push_back(waiter);
  }
  BlockingObserver* observer = t_observer;
  if (observer) observer->willBlock();

  // Unregisters on every way out, exceptions from the predicate included.
  struct Registration {
    std::shared_ptr<Waiter> waiter;
    BlockingObserver* observer;
    ~Registration() {
      {
        base::MutexLock guard(waiter->guard);
        waiter->alive = false;
      }
      {
        base::MutexLock registry(clockState().mutex);
        auto& all = clockState().waiters;
        all.erase(std::remove(all.begin(), all.end(), waiter), all.end());
      }
      if (observer) observer->didUnblock();
    }
  } registration{waiter, observer};

  for (;;) {
    if (evaluate(pred)) return true;
    if (now() >= deadline || clockState().ended.load()) return false;
    if (deadline == forever() || isManual()) {
      cv.wait(lock);
    } else {
      cv.wait_until(lock,
                    std::chrono::steady_clock::time_point(
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
    }
  }
}

}  // namespace base
