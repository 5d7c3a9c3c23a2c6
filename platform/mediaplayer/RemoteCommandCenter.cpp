#include "platform/mediaplayer/RemoteCommandCenter.h"

#include <mutex>

#include "platform/base/ProcessState.h"

namespace mp {

std::shared_ptr<RemoteCommandCenter> RemoteCommandCenter::sharedCommandCenter() {
  static std::mutex mutex;
  static std::shared_ptr<RemoteCommandCenter> instance;
  static const bool registered = [] {
    base::ProcessState::addResetHook("mp::RemoteCommandCenter", [] {
      std::lock_guard lock(mutex);
      instance.reset();
    });
    return true;
  }();
  (void)registered;
  std::lock_guard lock(mutex);
  if (!instance) instance = std::make_shared<RemoteCommandCenter>();
  return instance;
}

RemoteCommand* RemoteCommandCenter::commandNamed(const std::string& name) {
  for (RemoteCommand* command : {&play_, &pause_, &next_, &previous_, &toggle_}) {
    if (command->name() == name) return command;
  }
  return nullptr;
}

}  // namespace mp
