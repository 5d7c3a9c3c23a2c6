#include "platform/dispatch/Lifecycle.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/base/Log.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/TimerHeap.h"

namespace dispatch::detail {
namespace {

void dropEverything() {
  TimerHeap::shared().clear();
  SerialQueue::dropAllPending();
  ThreadPool::shared().dropQueued();
  dispatch::MainLoopDriver::dropPending();
}

// Work still running may post more; keep dropping until the workers are done or blocked.
void reset() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    dropEverything();
    if (ThreadPool::shared().settled()) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      base::log(base::LogLevel::kWarning, "dispatch: work still running after reset");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  dropEverything();
}

// Whether every worker ended by `deadline`.
bool stopWork(std::chrono::steady_clock::time_point deadline) {
  TimerHeap::shared().shutdown();
  SerialQueue::dropAllPending();
  dispatch::MainLoopDriver::dropPending();
  const auto left = std::max(deadline - std::chrono::steady_clock::now(),
                             std::chrono::steady_clock::duration::zero());
  const bool stopped =
      ThreadPool::shared().shutdown(std::chrono::duration_cast<std::chrono::milliseconds>(left));
  dispatch::MainLoopDriver::dropPending();
  return stopped;
}

// The fallback for a process that exits without ending first (tests): statics made since the
// handler was registered are already gone.
void shutdown() { stopWork(std::chrono::steady_clock::now() + std::chrono::seconds(2)); }

// The pool's threads stop after every layer above has stopped its own: registered at load, this
// end hook runs last.
[[maybe_unused]] const bool g_endHookRegistered =
    (base::ProcessState::addEndHook("dispatch", stopWork), true);

void registerResetHook() {
  static std::once_flag flag;
  std::call_once(flag, [] { base::ProcessState::addResetHook("dispatch", reset); });
}

// Reset hooks run newest first. Registered at load, before the layers above register theirs, this
// one runs last and also drops whatever their hooks post.
[[maybe_unused]] const bool g_resetHookRegistered = (registerResetHook(), true);

}  // namespace

void registerLifecycle() {
  registerResetHook();
  // At first use rather than at load, so that this runs before the statics made since are gone.
  static std::once_flag flag;
  std::call_once(flag, [] { std::atexit(shutdown); });
}

}  // namespace dispatch::detail
