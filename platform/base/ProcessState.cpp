/*
 * Keeps process-wide state in one record that is never destroyed: the home folder, three named
 * hook lists and two once-only flags. A hook registered under an existing name replaces the old
 * one in place and keeps its position. resetAll, beginEnd and end copy their list under the mutex,
 * then run the copies outside it, newest first. end() computes the wall deadline, runs beginEnd,
 * ends every clock wait, then passes the deadline to each end hook.
 */
#include "platform/base/ProcessState.h"

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace base {
namespace {

// `ending` is set by beginEnd and `ended` by end; both are atomics, read without the mutex.
struct ProcessData {
  base::Mutex mutex;
  std::filesystem::path home;
  std::vector<std::pair<std::string, std::function<void()>>> hooks;
  std::vector<std::pair<std::string, ProcessState::EndHook>> endHooks;
  std::vector<std::pair<std::string, std::function<void()>>> endingHooks;
  std::atomic<bool> ending{false};
  std::atomic<bool> ended{false};
};

// Never destroyed: threads still running at the very end may ask whether the process ends.
ProcessData& processData() {
  static ProcessData& s = *new ProcessData;
  return s;
}

// Sets the hook named `name`, in place of one of that name already there. Under the mutex.
template <typename Hook>
void setHookLocked(std::vector<std::pair<std::string, Hook>>& hooks, std::string name, Hook hook) {
  for (auto& [existing, fn] : hooks) {
    if (existing == name) {
      fn = std::move(hook);
      return;
    }
  }
  hooks.emplace_back(std::move(name), std::move(hook));
}

}  // namespace

std::filesystem::path ProcessState::homeDirectory() {
  base::MutexLock lock(processData().mutex);
  // Falls back to a folder under the system temp directory when no path was set; setting an empty
  // path later brings the fallback back.
  if (processData().home.empty()) {
    processData().home = std::filesystem::temp_directory_path() / "omvi-home";
  }
  return processData().home;
}

void ProcessState::setHomeDirectory(const std::filesystem::path& path) {
  base::MutexLock lock(processData().mutex);
  processData().home = path;
}

void ProcessState::addResetHook(std::string name, std::function<void()> hook) {
  base::MutexLock lock(processData().mutex);
  setHookLocked(processData().hooks, std::move(name), std::move(hook));
}

void ProcessState::resetAll() {
  std::vector<std::function<void()>> hooks;
  {
    base::MutexLock lock(processData().mutex);
    for (auto& entry : processData().hooks) hooks.push_back(entry.second);
  }
  // Run outside the lock: a hook may touch other singletons that register hooks of their own.
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}

}  // namespace base

namespace base {

void ProcessState::addEndHook(std::string name, EndHook hook) {
  base::MutexLock lock(processData().mutex);
  setHookLocked(processData().endHooks, std::move(name), std::move(hook));
}

void ProcessState::addEndingHook(std::string name, std::function<void()> hook) {
  base::MutexLock lock(processData().mutex);
  setHookLocked(processData().endingHooks, std::move(name), std::move(hook));
}

void ProcessState::beginEnd() {
  // The exchange lets only the first caller run the hooks; later calls, including the one inside
  // end(), return at once.
  if (processData().ending.exchange(true)) return;
  std::vector<std::function<void()>> hooks;
  {
    base::MutexLock lock(processData().mutex);
    for (auto& entry : processData().endingHooks) hooks.push_back(entry.second);
  }
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}

bool ProcessState::end(std::chrono::milliseconds wallLimit) {
  // A second call returns true at once, without waiting for the first to finish.
  if (processData().ended.exchange(true)) return true;
  // Taken before any hook runs, so the ending hooks, the clock wake-ups and the end hooks all
  // count against the same limit.
  const auto deadline = std::chrono::steady_clock::now() + wallLimit;
  beginEnd();
  Clock::endWaits();
  std::vector<EndHook> hooks;
  {
    base::MutexLock lock(processData().mutex);
    for (auto& entry : processData().endHooks) hooks.push_back(entry.second);
  }
  bool stopped = true;
  // The &= still runs every hook after one fails, so each gets its chance to stop; the result is
  // true only when all of them returned true.
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) stopped &= (*it)(deadline);
  return stopped;
}

bool ProcessState::isEnding() { return processData().ending.load(); }

}  // namespace base
