#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/mediaplayer/RemoteCommand.h"
#include "runtime/core/PGObject.h"

namespace av {
class Player;
}
namespace mp {
struct NowPlayingInfo;
}

class PGAudio;
class PGPlayerItemInfo;

// One page player (a player id of the audio plug-in): its system player, what the page asked
// for, its event listeners, and its place on the lock screen with the remote commands it takes.
// Main thread: the plug-in and the remote commands use it there.
class PGPlayerContext : public PGObject {
 public:
  PGPlayerContext();
  // Pauses the player, removes its observations and remote-command targets, clears its
  // listeners, callback id, source and lock-screen display.
  ~PGPlayerContext() override;

  std::shared_ptr<av::Player> player;
  std::weak_ptr<PGAudio> delegate;
  std::string playPath;
  std::string jsCallbackId;
  // Event name to callback id.
  std::map<std::string, std::string> m_listenerList;
  bool ready = false;
  bool isNeedPlay = false;
  bool playing = false;
  bool isDiscard = false;
  std::int32_t loadError = 0;
  // The load error's text when it is not the code's own ("File not found: the path is outside
  // the app's sandbox").
  std::string loadErrorMessage;
  // The source file, opened from its place: the player reads it by "/proc/self/fd/N" for as long
  // as it plays it.
  std::shared_ptr<ns::FileDescriptor> sourceFile;
  bool autoplay = false;
  bool loop = false;
  std::int64_t startTime = 0;
  double buffered = 0;
  double playbackRate = 1.0;
  bool backgroundControl = false;
  bool hasRemoteCommandCenter = false;
  std::shared_ptr<PGPlayerItemInfo> itemInfo;
  // The last event this player delivered: a repeat of it is dropped.
  std::string lastEvent;
  // Bumped whenever the source changes, so a conversion of an older source is dropped.
  std::uint64_t sourceGeneration = 0;

  // Plays: the rate is set to `playbackRate` 0.1 s later (and the display refreshed), as long as
  // the player still plays.
  void play();
  void setPlaybackRate(double rate);
  // Enough is loaded around the play position.
  bool isCacheFinish() const;
  void addPlayerObservers();
  void removePlayerObservers();

  // The lock screen: refreshes (the rate passed is not used: the player's own is shown).
  void setPlayingCenterInfoWithRate(float rate);
  void setPlayingCenterInfoWithRate_delay(long rate, bool delay);
  void setPlayingCenterInfoDelay_newInfo(bool delay, bool newInfo);
  void configRemoteCommandCenterWithPlayerContext();
  void clearPlayingCenterInfo();
  // Drops the remote-command targets (on close): a closed player ignores the commands.
  void removeRemoteCommandTargets();

  mp::RemoteCommandHandlerStatus remoteCommandPlay(const mp::RemoteCommandEvent& event);
  mp::RemoteCommandHandlerStatus remoteCommandPause(const mp::RemoteCommandEvent& event);
  mp::RemoteCommandHandlerStatus remoteCommandNextTrack(const mp::RemoteCommandEvent& event);
  mp::RemoteCommandHandlerStatus remoteCommandPreviousTrack(const mp::RemoteCommandEvent& event);
  mp::RemoteCommandHandlerStatus remoteCommandTogglePlayPause(const mp::RemoteCommandEvent& event);

 private:
  std::shared_ptr<PGPlayerContext> self();
  void applyNowPlaying(mp::NowPlayingInfo info);

  std::optional<ns::NotificationCenter::Token> endObservation_;
  bool targetsRegistered_ = false;
};
