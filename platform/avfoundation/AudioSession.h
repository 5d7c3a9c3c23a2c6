#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OnceFunction.h"

namespace av {

// The device's category names.
inline constexpr const char* kAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* kAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* kAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* kAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* kAudioSessionCategoryPlayAndRecord =
    "AVAudioSessionCategoryPlayAndRecord";

// Category options, with the device's bit values.
enum AudioSessionSetActiveOptions : std::uint32_t {
  // Other apps hear that this one stopped using audio and may resume theirs.
  kAudioSessionSetActiveOptionNotifyOthersOnDeactivation = 0x1,
};

enum AudioSessionCategoryOptions : std::uint32_t {
  kAudioSessionCategoryOptionMixWithOthers = 0x1,
  kAudioSessionCategoryOptionDuckOthers = 0x2,
  kAudioSessionCategoryOptionAllowBluetooth = 0x4,
  kAudioSessionCategoryOptionDefaultToSpeaker = 0x8,
};

enum class AudioSessionPortOverride : std::uint32_t { None = 0, Speaker = 0x73706b72 /* 'spkr' */ };

enum class AudioSessionRecordPermission { Undetermined, Denied, Granted };

// Notifications (ns::NotificationCenter) and their user-info keys, with the device's values.
inline constexpr const char* kAudioSessionInterruptionNotification =
    "AVAudioSessionInterruptionNotification";
inline constexpr const char* kAudioSessionInterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";
enum class AudioSessionInterruptionType : int { Ended = 0, Began = 1 };
inline constexpr const char* kAudioSessionRouteChangeNotification =
    "AVAudioSessionRouteChangeNotification";
inline constexpr const char* kAudioSessionRouteChangeReasonKey =
    "AVAudioSessionRouteChangeReasonKey";
enum class AudioSessionRouteChangeReason : int {
  Unknown = 0,
  NewDeviceAvailable = 1,
  OldDeviceUnavailable = 2,
  CategoryChange = 3,
  Override = 4,
  WakeFromSleep = 6,
  NoSuitableRouteForCategory = 7,
  RouteConfigurationChange = 8,
};

// The app's audio session (one per process): category and options, whether it is active, where
// sound goes, and microphone permission. The simulation side says what the world does: the
// permission state, how the user answers a permission prompt, interruptions (a call) and route
// changes (headphones pulled out), each posted as the device posts them. Thread-safe; permission
// answers arrive on the main queue.
class AudioSession {
 public:
  // How long the simulated user takes to answer a permission prompt; a "permission" event of
  // the page script answers earlier.
  static constexpr double kPromptAnswerSeconds = 1.0;

  static std::shared_ptr<AudioSession> sharedInstance();

  std::string category() const;
  std::uint32_t categoryOptions() const;
  // An unknown category fails with the device's error and changes nothing.
  bool setCategory(const std::string& category, ns::Error* error = nullptr);
  bool setCategory(const std::string& category, std::uint32_t options, ns::Error* error = nullptr);
  bool isActive() const;
  bool setActive(bool active, ns::Error* error = nullptr);
  // `options` of kAudioSessionSetActiveOption...; the latest given are kept for inspection.
  bool setActive(bool active, std::uint32_t options, ns::Error* error = nullptr);
  std::uint32_t lastSetActiveOptions() const;
  // Only the play-and-record category can be sent to the loudspeaker.
  bool overrideOutputAudioPort(AudioSessionPortOverride port, ns::Error* error = nullptr);
  AudioSessionPortOverride outputAudioPortOverride() const;
  // Whether the category lets the app record.
  bool allowsRecording() const;

  AudioSessionRecordPermission recordPermission() const;
  // Undetermined: the user is asked and `response` hears the answer on the main queue; otherwise
  // it hears the state at once (on the main queue too).
  void requestRecordPermission(ns::OnceFunction<void(bool granted)> response);

  // Simulation. A decided state answers every pending prompt with it.
  void setRecordPermission(AudioSessionRecordPermission permission);
  // What the simulated user answers a prompt (denied unless set).
  void setRecordPermissionAnswer(bool granted);
  bool hasPendingPermissionPrompt() const;
  // Posts the interruption notification (began also makes the session inactive).
  void simulateInterruption(AudioSessionInterruptionType type);
  void simulateRouteChange(AudioSessionRouteChangeReason reason);

  AudioSession();

 private:
  void answerPrompts(bool granted);

  mutable base::Mutex mutex_;
  std::string category_ GUARDED_BY(mutex_) = kAudioSessionCategorySoloAmbient;
  std::uint32_t options_ GUARDED_BY(mutex_) = 0;
  bool active_ GUARDED_BY(mutex_) = false;
  std::uint32_t setActiveOptions_ GUARDED_BY(mutex_) = 0;
  AudioSessionPortOverride override_ GUARDED_BY(mutex_) = AudioSessionPortOverride::None;
  AudioSessionRecordPermission permission_ GUARDED_BY(mutex_) =
      AudioSessionRecordPermission::Granted;
  bool answer_ GUARDED_BY(mutex_) = false;
  std::vector<ns::OnceFunction<void(bool)>> prompts_;
  // Bumped by every prompt asked, so an old automatic answer leaves a newer prompt alone.
  std::uint64_t promptGeneration_ GUARDED_BY(mutex_) = 0;
};

}  // namespace av
