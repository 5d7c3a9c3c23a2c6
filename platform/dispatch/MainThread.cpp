#include "platform/dispatch/MainThread.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/Log.h"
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
  base::log(base::LogLevel::kError,
            std::string(where.file_name()) + ":" + std::to_string(where.line()) + ": " +
                where.function_name() + ": must be called on the main thread");
  std::abort();
}

}  // namespace detail
}  // namespace dispatch
