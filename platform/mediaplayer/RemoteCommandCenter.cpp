/*
 * Hands out one process-wide `RemoteCommandCenter`, built lazily and dropped by the process-state
 * reset hook, and finds its five fixed commands by name.
 */
#include "platform/mediaplayer/RemoteCommandCenter.h"

#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"

namespace mp {

std::shared_ptr<RemoteCommandCenter> RemoteCommandCenter::sharedCommandCenter() {
  static base::Mutex mutex;
  static std::shared_ptr<RemoteCommandCenter> instance;
  // The hook is registered once, on the first call. After a reset, the next call builds a fresh
  // centre whose commands have no targets.
  static const bool registered = [] {
    base::ProcessState::addResetHook("mp::RemoteCommandCenter", [] {
      base::MutexLock lock(mutex);
      instance.reset();
    });
    return true;
  }();
  (void)registered;
  base::MutexLock lock(mutex);
  if (!instance) instance = std::make_shared<RemoteCommandCenter>();
  return instance;
}

RemoteCommand* RemoteCommandCenter::commandNamed(const std::string& name) {
  // Linear search over the five members; for example "nextTrack" returns `&next_`.
  for (RemoteCommand* command : {&play_, &pause_, &next_, &previous_, &toggle_}) {
    if (command->name() == name) return command;
  }
  return nullptr;
}

}  // namespace mp
