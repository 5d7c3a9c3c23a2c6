#pragma once

#include "platform/base/MoveOnlyFunction.h"

namespace dispatch {

// True on the process's main thread, the one that runs the main loop.
bool isMainThread();

// Runs `task` on the main thread: inline when already there, else posted to the main queue and
// waited for.
void syncOnMain(base::MoveOnlyFunction<void()> task);

namespace detail {
[[noreturn]] void mainThreadAssertionFailed(const char* file, int line, const char* function);
}  // namespace detail

// Debug builds stop the process when called off the main thread; release builds do nothing. The
// caller's place comes from the compiler's builtins, which every supported compiler has (not every
// one pairs std::source_location with this standard library).
inline void assertMainThread(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                             const char* function = __builtin_FUNCTION()) {
#ifndef NDEBUG
  if (!isMainThread()) detail::mainThreadAssertionFailed(file, line, function);
#else
  (void)file;
  (void)line;
  (void)function;
#endif
}

}  // namespace dispatch

#define DISPATCH_ASSERT_MAIN_THREAD() ::dispatch::assertMainThread()
