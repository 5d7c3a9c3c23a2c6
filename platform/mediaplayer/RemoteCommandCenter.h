#pragma once

#include <memory>
#include <string>

#include "platform/mediaplayer/RemoteCommand.h"

namespace mp {

// The lock screen's and control centre's commands (the device's MPRemoteCommandCenter).
// Thread-safe.
class RemoteCommandCenter {
 public:
  static std::shared_ptr<RemoteCommandCenter> sharedCommandCenter();

  RemoteCommand& playCommand() { return play_; }
  RemoteCommand& pauseCommand() { return pause_; }
  RemoteCommand& nextTrackCommand() { return next_; }
  RemoteCommand& previousTrackCommand() { return previous_; }
  RemoteCommand& togglePlayPauseCommand() { return toggle_; }
  // By the command's name; nullptr for another name.
  RemoteCommand* commandNamed(const std::string& name);

 private:
  RemoteCommand play_{"play"};
  RemoteCommand pause_{"pause"};
  RemoteCommand next_{"nextTrack"};
  RemoteCommand previous_{"previousTrack"};
  RemoteCommand toggle_{"togglePlayPause"};
};

}  // namespace mp
