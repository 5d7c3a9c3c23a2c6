/*
 * Keeps the preferred languages in one lazily built process-wide State guarded by its mutex. The
 * first state() call also registers a reset hook that puts the list back to just "en".
 */
#include "platform/foundation/Locale.h"

#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"

namespace ns {
namespace {

struct State {
  base::Mutex mutex;
  std::vector<std::string> languages{"en"};
};

State& state() {
  static State s;
  // Static initialisation runs this lambda once, at the first state() call, even when threads
  // race, so the hook is added only once.
  static const bool registered = [] {
    base::ProcessState::addResetHook("ns::Locale", [] {
      base::MutexLock lock(s.mutex);
      s.languages = {"en"};
    });
    return true;
  }();
  (void)registered;
  return s;
}

}  // namespace

std::vector<std::string> Locale::preferredLanguages() {
  base::MutexLock lock(state().mutex);
  return state().languages;
}

void Locale::setPreferredLanguages(std::vector<std::string> languages) {
  base::MutexLock lock(state().mutex);
  state().languages = std::move(languages);
}

}  // namespace ns
