#include "platform/dispatch/MainThread.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dispatch/MainQueue.h"

namespace dispatch {

// On Linux the main thread's id is the process id.
bool isMainThread() {
  thread_local const bool isMain = ::gettid() == ::getpid();
  return isMain;
}

void syncOnMain(std::function<void()> task) { MainQueue::shared()->sync(std::move(task)); }

namespace detail {

void mainThreadAssertionFailed(const std::source_location& where) {
  std::fprintf(stderr, "%s:%u: %s: must be called on the main thread\n", where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name());
  std::abort();
}

}  // namespace detail
}  // namespace dispatch
