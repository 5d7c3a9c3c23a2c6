/*
 * Keeps one process-wide handler that logs each assertion failure as an error and appends it to a
 * mutex-guarded list. failures() returns a copy of that list, and a process reset hook empties it.
 */
#include "platform/foundation/AssertionHandler.h"

#include "platform/base/Log.h"
#include "platform/base/ProcessState.h"

namespace ns {

AssertionHandler& AssertionHandler::currentHandler() {
  static AssertionHandler handler;
  // The static initialiser runs once, even with concurrent first callers, so the reset hook is
  // added exactly once.
  static const bool hooked = [] {
    base::ProcessState::addResetHook("ns::AssertionHandler", [] {
      base::MutexLock lock(handler.mutex_);
      handler.failures_.clear();
    });
    return true;
  }();
  (void)hooked;
  return handler;
}

void AssertionHandler::handleFailureInFunction(const std::string& function, const std::string& file,
                                               int line, const std::string& description) {
  base::log(base::LogLevel::kError, "*** Assertion failure in " + function + ", " + file + ":" +
                                        std::to_string(line) + ": " + description);
  base::MutexLock lock(mutex_);
  failures_.push_back({function, file, line, description});
}

std::vector<AssertionHandler::Failure> AssertionHandler::failures() const {
  base::MutexLock lock(mutex_);
  return failures_;
}

}  // namespace ns
