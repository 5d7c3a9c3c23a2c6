/*
 * Keeps one command's handlers, each paired with a weakly held target, under `mutex_`. `send()`
 * copies the live handlers while locked and calls them after unlocking, so handlers never run with
 * `mutex_` held.
 */
#include "platform/mediaplayer/RemoteCommand.h"

namespace mp {

void RemoteCommand::addTarget(std::weak_ptr<void> target, Handler handler) {
  base::MutexLock lock(mutex_);
  // The raw address becomes the key that `removeTarget` matches; a target already expired at this
  // point gets a null key.
  const void* key = target.lock().get();
  targets_.push_back({std::move(target), key, std::move(handler)});
}

void RemoteCommand::removeTarget(const void* target) {
  base::MutexLock lock(mutex_);
  // Expired entries are pruned on every removal too, whatever address is passed.
  std::erase_if(targets_, [&](const Target& t) { return t.key == target || t.target.expired(); });
}

std::size_t RemoteCommand::targetCount() const {
  base::MutexLock lock(mutex_);
  std::size_t count = 0;
  for (const auto& t : targets_) count += t.target.expired() ? 0 : 1;
  return count;
}

std::vector<RemoteCommandHandlerStatus> RemoteCommand::send() {
  std::vector<std::pair<std::shared_ptr<void>, Handler>> live;
  {
    base::MutexLock lock(mutex_);
    std::erase_if(targets_, [](const Target& t) { return t.target.expired(); });
    for (const auto& t : targets_) {
      // Locking keeps each target alive until its handler returns, even if its last other owner
      // lets it go meanwhile.
      if (auto target = t.target.lock()) live.emplace_back(std::move(target), t.handler);
    }
  }
  std::vector<RemoteCommandHandlerStatus> answers;
  const RemoteCommandEvent event{name_};
  for (auto& [target, handler] : live) answers.push_back(handler(event));
  return answers;
}

}  // namespace mp
