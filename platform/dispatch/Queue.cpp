#include "platform/dispatch/Queue.h"

#include <condition_variable>
#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/dispatch/TimerHeap.h"

namespace dispatch {
namespace {

thread_local const Queue* t_current = nullptr;

// Shared by a sync caller and the closure it posts; the caller waits until the closure is gone,
// whether it ran or was dropped.
struct SyncState {
  base::Mutex mutex;
  std::condition_variable cv;
  bool finished GUARDED_BY(mutex) = false;
};

struct SyncRelease {
  explicit SyncRelease(std::shared_ptr<SyncState> state) : state(std::move(state)) {}
  ~SyncRelease() {
    {
      base::MutexLock lock(state->mutex);
      state->finished = true;
    }
    state->cv.notify_all();
  }
  std::shared_ptr<SyncState> state;
};

}  // namespace

void Queue::at(Duration time, Task task) {
  TimerHeap::shared().schedule(time, shared_from_this(), std::move(task));
}

void Queue::after(Duration delay, Task task) {
  at(base::Clock::deadlineAfter(delay), std::move(task));
}

void Queue::sync(Task task) {
  if (isCurrent()) {
    task();
    return;
  }
  auto state = std::make_shared<SyncState>();
  {
    auto release = std::make_shared<SyncRelease>(state);
    // The closure may refer to `task` on this stack: this frame outlives it.
    async([&task, release] { task(); });
  }
  base::UniqueMutexLock lock(state->mutex);
  base::Clock::waitUntil(lock, state->cv, base::Clock::forever(),
                         [&]() REQUIRES(state->mutex) { return state->finished; });
}

void Queue::runAsCurrent(Task& task) const {
  struct Scope {
    const Queue* previous;
    explicit Scope(const Queue* queue) : previous(t_current) { t_current = queue; }
    ~Scope() { t_current = previous; }
  } scope(this);
  task();
}

const Queue* Queue::current() { return t_current; }

}  // namespace dispatch
