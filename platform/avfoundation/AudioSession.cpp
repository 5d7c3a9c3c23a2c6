/*
 * Simulates the process's audio session: one mutex guards its category, options, active flag,
 * output override and record permission, and the simulation methods change that state or post the
 * device's notifications. A permission request while the state is undetermined queues its callback
 * in prompts_. Either a delayed automatic answer (taken from answer_) or setRecordPermission
 * answers that queue, and both go through answerPrompts, which runs each callback on the main
 * queue. A process reset hook drops the shared instance, so the delayed answer holds only a weak
 * pointer and does nothing once the instance is gone.
 */
#include "platform/avfoundation/AudioSession.h"

#include <chrono>
#include <utility>

#include "platform/avfoundation/ErrorCodes.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"

namespace av {
namespace {

// The device's NSOSStatusErrorDomain codes.
constexpr long kErrorCodeCannotStartPlaying = 0x21706c61;  // '!pla'
constexpr long kErrorCodeUnspecified = 0x77686174;         // 'what'

// Compares by text, so any string equal to one of the five category names is accepted, whatever
// its storage.
bool knownCategory(const std::string& category) {
  for (const char* known : {kAudioSessionCategoryAmbient, kAudioSessionCategorySoloAmbient,
                            kAudioSessionCategoryPlayback, kAudioSessionCategoryRecord,
                            kAudioSessionCategoryPlayAndRecord}) {
    if (category == known) return true;
  }
  return false;
}

// A null error pointer is skipped; otherwise the error carries the text under the
// localized-description key.
void failSession(ns::Error* error, long code, const std::string& text) {
  if (error)
    *error = ns::Error(kOSStatusErrorDomain, code, Json{{ns::kLocalizedDescriptionKey, text}});
}

}  // namespace

AudioSession::AudioSession() = default;

// The reset hook is registered once, on the first call, and clears the instance under the same
// mutex. The next call then builds a fresh session with default state, while holders of the old
// pointer keep the old object.
std::shared_ptr<AudioSession> AudioSession::sharedInstance() {
  static base::Mutex mutex;
  static std::shared_ptr<AudioSession> instance;
  static const bool registered = [] {
    base::ProcessState::addResetHook("av::AudioSession", [] {
      base::MutexLock lock(mutex);
      instance.reset();
    });
    return true;
  }();
  (void)registered;
  base::MutexLock lock(mutex);
  if (!instance) instance = std::make_shared<AudioSession>();
  return instance;
}

std::string AudioSession::category() const {
  base::MutexLock lock(mutex_);
  return category_;
}

std::uint32_t AudioSession::categoryOptions() const {
  base::MutexLock lock(mutex_);
  return options_;
}

bool AudioSession::setCategory(const std::string& category, ns::Error* error) {
  return setCategory(category, 0, error);
}

bool AudioSession::setCategory(const std::string& category, std::uint32_t options,
                               ns::Error* error) {
  // Validation runs before the lock is taken, so a rejected category leaves both the category and
  // the options as they were.
  if (!knownCategory(category)) {
    failSession(error, kErrorCodeUnspecified, "unknown audio session category " + category);
    return false;
  }
  base::MutexLock lock(mutex_);
  category_ = category;
  options_ = options;
  // Leaving play-and-record drops an override to the loudspeaker, as on the device.
  if (category_ != kAudioSessionCategoryPlayAndRecord) override_ = AudioSessionPortOverride::None;
  return true;
}

bool AudioSession::isActive() const {
  base::MutexLock lock(mutex_);
  return active_;
}

bool AudioSession::setActive(bool active, ns::Error* error) { return setActive(active, 0, error); }

// Never fails and never writes the error; only the flag and the latest options are stored.
bool AudioSession::setActive(bool active, std::uint32_t options, ns::Error*) {
  base::MutexLock lock(mutex_);
  active_ = active;
  setActiveOptions_ = options;
  return true;
}

std::uint32_t AudioSession::lastSetActiveOptions() const {
  base::MutexLock lock(mutex_);
  return setActiveOptions_;
}

bool AudioSession::overrideOutputAudioPort(AudioSessionPortOverride port, ns::Error* error) {
  base::MutexLock lock(mutex_);
  // Only Speaker is checked; None is always accepted. Together with setCategory clearing the
  // override, Speaker can only stand while the category is play-and-record.
  if (port == AudioSessionPortOverride::Speaker &&
      category_ != kAudioSessionCategoryPlayAndRecord) {
    failSession(error, kErrorCodeCannotStartPlaying,
                "the loudspeaker override needs the play-and-record category");
    return false;
  }
  override_ = port;
  return true;
}

AudioSessionPortOverride AudioSession::outputAudioPortOverride() const {
  base::MutexLock lock(mutex_);
  return override_;
}

// Depends on the category alone; the record permission is not consulted.
bool AudioSession::allowsRecording() const {
  base::MutexLock lock(mutex_);
  return category_ == kAudioSessionCategoryRecord ||
         category_ == kAudioSessionCategoryPlayAndRecord;
}

AudioSessionRecordPermission AudioSession::recordPermission() const {
  base::MutexLock lock(mutex_);
  return permission_;
}

void AudioSession::requestRecordPermission(ns::OnceFunction<void(bool granted)> response) {
  // An empty callback becomes a no-op, so the later unconditional calls on it are valid.
  if (!response) response = [](bool) {};
  base::UniqueMutexLock lock(mutex_);
  // Even a decided state answers through the main queue, so the callback never runs before this
  // call returns.
  if (permission_ != AudioSessionRecordPermission::Undetermined) {
    const bool granted = permission_ == AudioSessionRecordPermission::Granted;
    lock.unlock();
    dispatch::MainQueue::shared()->async(
        [response = std::move(response), granted]() mutable { std::move(response)(granted); });
    return;
  }
  // Every request made while undetermined waits in the same queue, and one answer serves all of
  // them.
  prompts_.push_back(std::move(response));
  const std::uint64_t generation = ++promptGeneration_;
  lock.unlock();
  // The timer keeps only a weak pointer, so after a process reset the delayed answer finds nothing
  // and returns.
  std::weak_ptr<AudioSession> weak = sharedInstance();
  dispatch::MainQueue::shared()->after(
      std::chrono::duration_cast<base::Clock::Duration>(
          std::chrono::duration<double>(kPromptAnswerSeconds)),
      [weak, generation] {
        auto self = weak.lock();
        if (!self) return;
        bool granted;
        {
          base::MutexLock lock(self->mutex_);
          // The answer is stale if a newer prompt bumped the generation, or if setRecordPermission
          // already emptied the queue. Example: requests at 0 s (generation 1) and 0.5 s
          // (generation 2); the 1 s timer sees 2 and returns, and the 1.5 s timer answers both.
          if (self->promptGeneration_ != generation || self->prompts_.empty()) return;
          granted = self->answer_;
          self->permission_ = granted ? AudioSessionRecordPermission::Granted
                                      : AudioSessionRecordPermission::Denied;
        }
        // Called after the lock is released, because answerPrompts takes the mutex itself.
        self->answerPrompts(granted);
      });
}

void AudioSession::setRecordPermission(AudioSessionRecordPermission permission) {
  {
    base::MutexLock lock(mutex_);
    permission_ = permission;
  }
  // Setting Undetermined leaves queued prompts waiting, and a pending timer whose generation still
  // matches can answer them.
  if (permission != AudioSessionRecordPermission::Undetermined) {
    answerPrompts(permission == AudioSessionRecordPermission::Granted);
  }
}

void AudioSession::setRecordPermissionAnswer(bool granted) {
  base::MutexLock lock(mutex_);
  answer_ = granted;
}

bool AudioSession::hasPendingPermissionPrompt() const {
  base::MutexLock lock(mutex_);
  return !prompts_.empty();
}

void AudioSession::answerPrompts(bool granted) {
  std::vector<ns::OnceFunction<void(bool)>> prompts;
  {
    base::MutexLock lock(mutex_);
    // The swap under the lock hands over every queued prompt exactly once; a prompt queued after
    // it waits for a later answer.
    prompts.swap(prompts_);
  }
  for (auto& prompt : prompts) {
    dispatch::MainQueue::shared()->async(
        [prompt = std::move(prompt), granted]() mutable { std::move(prompt)(granted); });
  }
}

void AudioSession::simulateInterruption(AudioSessionInterruptionType type) {
  // Began deactivates the session before the notification goes out; Ended posts only and does not
  // reactivate it.
  if (type == AudioSessionInterruptionType::Began) {
    base::MutexLock lock(mutex_);
    active_ = false;
  }
  ns::NotificationCenter::defaultCenter().post(
      kAudioSessionInterruptionNotification, nullptr,
      Json{{kAudioSessionInterruptionTypeKey, static_cast<int>(type)}});
}

// Posts only; the session's state is left unchanged.
void AudioSession::simulateRouteChange(AudioSessionRouteChangeReason reason) {
  ns::NotificationCenter::defaultCenter().post(
      kAudioSessionRouteChangeNotification, nullptr,
      Json{{kAudioSessionRouteChangeReasonKey, static_cast<int>(reason)}});
}

}  // namespace av
