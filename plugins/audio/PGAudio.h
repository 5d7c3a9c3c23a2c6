#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/avfoundation/PlayerItem.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/objc/Object.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PageCallback.h"

class PGMethod;
class PGPlayerContext;
class QNOmviRecordProtocol;

// The "Audio" feature: pages record the microphone into WAV, AAC, AMR or MP3 files through the
// runtime's optional recorder module ("PGRecord", found by name), and play audio through any
// number of named players with events, styles, rates, routes and the lock screen. Operations
// arrive on the main thread through three dispatchers ("Recorder_%@", "Player_%@",
// "Player_Sync_%@"). AMR conversion and MP3 encoding run on background queues and answer on the
// main queue. One lock guards the recorder table (the MP3 encoders read it); player state is
// touched on the main thread only.
class PGAudio : public PGPlugin, public av::PlayerItemObserver {
 public:
  // Registers the class and its page operations in the object registry.
  static void registerClass();

  PGAudio();
  // Closes the recorders and the players and leaves the session's notifications.
  ~PGAudio() override;
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  // Dispatchers: [0] the operation's name, [1] its argument array.
  void RecorderExecMethod(const std::shared_ptr<PGMethod>& command);
  void AudioExecMethod(const std::shared_ptr<PGMethod>& command);
  // The operation's answer; nil for a name without an operation.
  objc::Id AudioSyncExecMethod(const std::shared_ptr<PGMethod>& command);

  // Recorder operations: [0] recorder id, [1] callback id, [2] options.
  void Recorder_record(const Json& args);
  void Recorder_pause(const Json& args);
  void Recorder_stop(const Json& args);

  // Player operations; [0] is the player id.
  void Player_addEventListener(const Json& args);
  void Player_removeEventListener(const Json& args);
  void Player_play(const Json& args);
  void Player_pause(const Json& args);
  void Player_resume(const Json& args);
  void Player_stop(const Json& args);
  void Player_close(const Json& args);
  void Player_seekTo(const Json& args);
  void Player_setRoute(const Json& args);
  void Player_setStyles(const Json& args);
  void Player_playbackRate(const Json& args);
  void Player_setSessionCategory(const Json& args);
  std::string Player_Sync_CreatePlayer(const Json& args);
  std::string Player_Sync_getDuration(const Json& args);
  std::string Player_Sync_getPaused(const Json& args);
  std::string Player_Sync_getBuffered(const Json& args);
  std::string Player_Sync_getVolume(const Json& args);
  std::string Player_Sync_getStyles(const Json& args);
  std::string Player_Sync_getPosition(const Json& args);

  // The audio session's category for the players (`catType`), and the recorder's.
  void setAudioCategory();
  void setRecordCategory();
  void setRecordCategoryWithOption(long options);
  void closeRecorder();
  void closePlayer();

  // Player events. A repeat of a player's last event is dropped; errors always go.
  void sendEventListener(const std::string& event, const std::optional<std::string>& message,
                         const std::shared_ptr<PGPlayerContext>& context);
  void sendErrorEventListenerWithCode(long code, const std::shared_ptr<PGPlayerContext>& context);
  void sendErrorEventListenerWithCode(long code, const std::string& message,
                                      const std::shared_ptr<PGPlayerContext>& context);
  void _pausePlayer(const std::shared_ptr<PGPlayerContext>& context);
  void player_seekToTime_onEvent(const std::shared_ptr<PGPlayerContext>& context, double seconds,
                                 bool onEvent);
  void playbackFinished(const ns::Notification& notification);
  void handleInterruption(const ns::Notification& notification);
  void audioRouteChangeListenerCallback(const ns::Notification& notification);
  void listenerInterruption();
  void removeListenerInterruption();

  // av::PlayerItemObserver
  void observeValueForKeyPath(const std::string& keyPath,
                              const std::shared_ptr<av::PlayerItem>& object) override;

  const std::string& catType() const { return catType_; }
  // The player of an id; nullptr when there is none.
  std::shared_ptr<PGPlayerContext> playerContext(const std::string& playerId) const;
  // Recordings going on.
  std::size_t recordingCount() const;

 private:
  struct RecorderEntry;
  struct RecordingFiles;

  std::shared_ptr<PGAudio> self();
  void stopRecording(const std::string& recorderId, bool answer);
  void recordingRefused(const std::string& recorderId, std::uint64_t serial);
  void recordingFailed(const std::string& recorderId, std::uint64_t serial);
  // Takes the recording out of the table, stops it and deletes its files; nullptr when the
  // recording under the id is another one, or gone.
  std::shared_ptr<RecorderEntry> endRecording(const std::string& recorderId, std::uint64_t serial);
  static void discardRecording(RecorderEntry& entry);
  void answerRecorded(omvi::core::PageCallback reply, const std::string& path, bool ok);
  void getPlayURLWithPlayerContext(const std::shared_ptr<PGPlayerContext>& context,
                                   ns::OnceFunction<void(const std::string& url)> handleBlock);
  void loadSource(const std::shared_ptr<PGPlayerContext>& context);
  void failLoad(const std::shared_ptr<PGPlayerContext>& context, long code,
                const std::string& message);
  std::string loadErrorMessageOf(const PGPlayerContext& context);
  void startWantedPlay(const std::shared_ptr<PGPlayerContext>& context);
  void releaseContext(const std::shared_ptr<PGPlayerContext>& context);
  void pauseAllPlayers();
  // The player named by the first argument.
  std::shared_ptr<PGPlayerContext> contextAt(const Json& args) const;
  std::shared_ptr<PGPlayerContext> contextOfItem(const av::PlayerItem* item) const;
  Json stylesOf(const PGPlayerContext& context) const;

  mutable base::Mutex recorderMutex_;
  std::optional<std::map<std::string, std::shared_ptr<RecorderEntry>>> m_pRecorderDic
      GUARDED_BY(recorderMutex_);
  // Main thread only.
  std::uint64_t nextRecordingSerial_ = 0;
  std::optional<std::map<std::string, std::shared_ptr<PGPlayerContext>>> m_pPlayerDic;
  std::string catType_ = "playback";
  bool isListenerInterruption = false;
  bool isReadyToPlay = false;
};
