#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"

namespace mp {

// With the device's values.
enum class RemoteCommandHandlerStatus {
  Success = 0,
  NoSuchContent = 100,
  NoActionableNowPlayingItem = 110,
  CommandFailed = 200,
};

struct RemoteCommandEvent {
  // The command's name ("play", "pause", "nextTrack", "previousTrack", "togglePlayPause").
  std::string command;
};

// One command of the lock screen and control centre (the device's MPRemoteCommand): targets
// register a handler, and a press runs every live one. Targets are held weakly: a handler whose
// target is gone is dropped. Thread-safe; handlers run on the thread that sends the press.
class RemoteCommand {
 public:
  using Handler = std::function<RemoteCommandHandlerStatus(const RemoteCommandEvent&)>;

  explicit RemoteCommand(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  void addTarget(std::weak_ptr<void> target, Handler handler);
  // Every handler of `target`.
  void removeTarget(const void* target);
  // Handlers whose target lives.
  std::size_t targetCount() const;

  // The user pressed the command: every live target's handler, in the order added; their
  // answers.
  std::vector<RemoteCommandHandlerStatus> send();

 private:
  struct Target {
    std::weak_ptr<void> target;
    const void* key;
    Handler handler;
  };

  const std::string name_;
  mutable base::Mutex mutex_;
  std::vector<Target> targets_ GUARDED_BY(mutex_);
};

}  // namespace mp
