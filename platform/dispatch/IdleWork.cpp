#include "platform/dispatch/IdleWork.h"

#include <atomic>

#include "platform/dispatch/MainThread.h"

namespace dispatch {
namespace {

std::atomic<bool (*)(std::chrono::steady_clock::time_point, const std::function<bool()>&)> idleWait{
    nullptr};
std::atomic<void (*)()> idleWake{nullptr};
std::atomic<std::uint64_t> changes{0};
// The main thread is in the idle work, which idleWake ends.
std::atomic<bool> idleWorking{false};

}  // namespace

void setIdleWork(IdleWork work) {
  idleWake.store(work.wake);
  idleWait.store(work.wait);
}

bool turnsToIdleWork() { return idleWait.load() != nullptr && isMainThread(); }

namespace detail {

std::uint64_t mainQueueChanges() { return changes.load(); }

void noteMainQueueChange() { ++changes; }

void wakeIdleWork() {
  // The main thread looks at the count between its turns of the work.
  if (!idleWorking.load() || isMainThread()) return;
  if (auto wake = idleWake.load()) wake();
}

bool runIdleWork(std::chrono::steady_clock::time_point deadline, std::uint64_t seenChanges) {
  auto wait = idleWait.load();
  if (!wait) return false;
  idleWorking.store(true);
  const bool worked = wait(deadline, [seenChanges] { return changes.load() != seenChanges; });
  idleWorking.store(false);
  return worked;
}

}  // namespace detail
}  // namespace dispatch
