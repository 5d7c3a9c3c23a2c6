/*
 * Tells whether the caller is the main thread, runs work synchronously there through the main
 * queue, and reports a failed main-thread assertion by logging the caller's place and aborting.
 */
#include "platform/dispatch/MainThread.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"

namespace dispatch {

// On Linux the main thread's id is the process id.
bool isMainThread() {
  // Computed once per thread, on its first call; a thread's id never changes.
  thread_local const bool isMain = ::gettid() == ::getpid();
  return isMain;
}

void syncOnMain(base::MoveOnlyFunction<void()> task) { MainQueue::shared()->sync(std::move(task)); }

namespace detail {

void mainThreadAssertionFailed(const char* file, int line, const char* function) {
  base::log(base::LogLevel::kError, std::string(file) + ":" + std::to_string(line) + ": " +
                                        function + ": must be called on the main thread");
  std::abort();
}

}  // namespace detail
}  // namespace dispatch
