#include "platform/dispatch/Lifecycle.h"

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

void shutdown() {
  TimerHeap::shared().shutdown();
  SerialQueue::dropAllPending();
  dispatch::MainLoopDriver::dropPending();
  ThreadPool::shared().shutdown(std::chrono::seconds(2));
  dispatch::MainLoopDriver::dropPending();
}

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
