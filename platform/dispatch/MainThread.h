#pragma once

#include <functional>
#include <source_location>

namespace dispatch {

// True on the process's main thread, the one that runs the main loop.
bool isMainThread();

// Runs `task` on the main thread: inline when already there, else posted to the main queue and
// waited for.
void syncOnMain(std::function<void()> task);

namespace detail {
[[noreturn]] void mainThreadAssertionFailed(const std::source_location& where);
}  // namespace detail

// Debug builds stop the process when called off the main thread; release builds do nothing.
inline void assertMainThread(const std::source_location& where = std::source_location::current()) {
#ifndef NDEBUG
  if (!isMainThread()) detail::mainThreadAssertionFailed(where);
#else
  (void)where;
#endif
}

}  // namespace dispatch

#define DISPATCH_ASSERT_MAIN_THREAD() ::dispatch::assertMainThread()
