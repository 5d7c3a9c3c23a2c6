#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/avfoundation/MediaSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace dispatch {
class SerialQueue;
class Timer;
}  // namespace dispatch

namespace av {

class AudioFileWriter;
class MicrophoneInput;

// The settings keys and format identifiers shared with readers and writers live in MediaSettings.h.
inline constexpr const char* kAVEncoderAudioQualityKey = "AVEncoderAudioQualityKey";
// Encoder qualities (AVAudioQuality).
inline constexpr int kAVAudioQualityMin = 0;
inline constexpr int kAVAudioQualityHigh = 0x60;
inline constexpr int kAVAudioQualityMax = 0x7F;

// Records what the microphone hears into a file (the device's AVAudioRecorder). The file type
// follows the extension: ".wav" 16-bit WAV, ".caf" CAF with 16-bit PCM from byte 4096, ".aac"
// ADTS AAC; the settings give the sample rate (8 to 48 kHz; for AAC one of the encoder's standard
// rates), the channels (1 or 2) and the format ('lpcm' 16-bit little-endian integers, or
// 'aac '). The file grows as the shared clock runs, in steps of a tenth of a second, and is
// valid at every step; a recorder released without stop still closes its file properly. A write
// the file system refuses (a full disk) ends the recording at once, as the device's recorder
// does, and tells the write-failure handler. Recording needs a session category that records.
// Thread-safe; the file is written on a serial queue of its own and by the calling thread at
// pause and stop.
class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
 public:
  // How often the recorder takes what the microphone heard.
  static constexpr double kStepSeconds = 0.1;

  // Checks the settings; the file is made by prepareToRecord or record. Errors are the device's
  // OSStatus errors ('fmt?' for settings it cannot record).
  static ns::Result<std::shared_ptr<AudioRecorder>> create(const std::filesystem::path& url,
                                                           const Json& settings);
  ~AudioRecorder();

  const std::filesystem::path& url() const { return url_; }
  const Json& settings() const { return settings_; }

  // Makes the file (replacing one that is there); false when it cannot be written.
  bool prepareToRecord();
  // Starts or resumes; false when the file cannot be made or the session does not record.
  bool record();
  // Keeps the file open; record() goes on after what was heard before the pause.
  void pause();
  // Ends and closes the file.
  void stop();
  bool isRecording() const;
  // Seconds recorded.
  double currentTime() const;
  // Stops and removes the file.
  bool deleteRecording();
  // Heard once, on the recorder's queue, when a write fails while recording: the recording has
  // ended and its file is incomplete.
  void setWriteFailureHandler(std::function<void()> handler);
  // Some write of the file failed (while recording, or at pause or stop): it is incomplete.
  bool writeFailed() const;

  AudioRecorder(std::filesystem::path url, Json settings, int kind, int sampleRate, int channels);

 private:
  void step();
  void takeHeardLocked() REQUIRES(mutex_);
  void stopListeningLocked() REQUIRES(mutex_);
  // Ends the recording after a failed write; answers the handler to tell, once.
  std::function<void()> endAfterFailureLocked() REQUIRES(mutex_);

  const std::filesystem::path url_;
  const Json settings_;
  const int kind_;
  const int sampleRate_;
  const int channels_;
  mutable base::Mutex mutex_;
  std::unique_ptr<AudioFileWriter> writer_ GUARDED_BY(mutex_);
  std::shared_ptr<MicrophoneInput> input_ GUARDED_BY(mutex_);
  std::shared_ptr<dispatch::SerialQueue> queue_;
  std::unique_ptr<dispatch::Timer> timer_ GUARDED_BY(mutex_);
  bool recording_ GUARDED_BY(mutex_) = false;
  bool writeFailed_ GUARDED_BY(mutex_) = false;
  std::function<void()> writeFailureHandler_;
  std::vector<std::int16_t> chunk_ GUARDED_BY(mutex_);
};

}  // namespace av
