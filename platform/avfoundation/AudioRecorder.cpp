/*
 * Checks recorder settings and turns them into a file kind, a whole sample rate and a channel
 * count, then copies microphone frames into an AudioFileWriter. record opens a microphone input
 * and a timer on a serial queue. Each step drains the input through takeHeardLocked, and so do
 * pause, stop and the destructor. A refused write sets writeFailed_ and ends the recording; the
 * failure handler is taken out under mutex_ and called after the lock is released.
 */
#include "platform/avfoundation/AudioRecorder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/avfoundation/AudioFileWriter.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/ErrorCodes.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/avfoundation/MicrophoneInput.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/Json.h"

namespace av {
namespace {

constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 48000;
// 4096 frames per read; chunk_ then holds 8192 samples for stereo.
constexpr std::size_t kRecordChunkFrames = 4096;

ns::Error settingsError(const std::string& text) {
  return ns::Error(kOSStatusErrorDomain, kAudioFormatUnsupportedDataFormatError,
                   Json{{ns::kLocalizedDescriptionKey, text}});
}

// A boolean counts as 1 or 0. A missing key, or a value of any other type, gives nullopt, so the
// caller's default applies.
std::optional<double> settingsNumber(const Json& settings, const char* key) {
  auto it = settings.find(key);
  if (it == settings.end() || !(it->is_number() || it->is_boolean())) return std::nullopt;
  return it->is_boolean() ? (it->get<bool>() ? 1.0 : 0.0) : it->get<double>();
}

// Lower case without the dot: "Take.WAV" gives "wav", and a path with no extension gives an empty
// string.
std::string lowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

ns::Result<std::shared_ptr<AudioRecorder>> AudioRecorder::create(const std::filesystem::path& url,
                                                                 const Json& settings) {
  // Null settings count as an empty dictionary: 44100 Hz, one channel, 16-bit integer samples.
  if (!settings.is_object() && !settings.is_null())
    return settingsError("settings are not a dictionary");
  const Json s = settings.is_object() ? settings : Json::object();
  const double rate = settingsNumber(s, kAVSampleRateKey).value_or(44100);
  const double channels = settingsNumber(s, kAVNumberOfChannelsKey).value_or(1);
  // The rate must be a whole number from 8000 to 48000; 44100.5 and NaN are refused.
  if (!std::isfinite(rate) || rate != std::floor(rate) || rate < kMinSampleRate ||
      rate > kMaxSampleRate) {
    return settingsError("unsupported sample rate");
  }
  if (channels != 1 && channels != 2) return settingsError("unsupported channel count");
  if (settingsNumber(s, kAVLinearPCMBitDepthKey).value_or(16) != 16 ||
      settingsNumber(s, kAVLinearPCMIsFloatKey).value_or(0) != 0 ||
      settingsNumber(s, kAVLinearPCMIsBigEndianKey).value_or(0) != 0) {
    return settingsError("only 16-bit little-endian integer samples are recorded");
  }
  const std::string ext = lowerExtension(url);
  const std::optional<double> formatID = settingsNumber(s, kAVFormatIDKey);
  // An explicit format ID decides; without one the extension does. "a.aac" with no format records
  // AAC, while 'lpcm' into "a.aac" is refused below.
  const bool aac = formatID ? *formatID == kAudioFormatMPEG4AAC : (ext == "aac" || ext == "adts");
  if (formatID && !aac && *formatID != kAudioFormatLinearPCM) {
    return settingsError("unsupported format");
  }
  AudioFileWriter::Kind kind;
  if (aac) {
    if (ext != "aac" && ext != "adts") return settingsError("AAC is recorded into .aac files");
    if (!AudioFileWriter::isAacSampleRate(static_cast<int>(rate))) {
      return settingsError("unsupported AAC sample rate");
    }
    kind = AudioFileWriter::Kind::AdtsAac;
  } else if (ext == "caf") {
    kind = AudioFileWriter::Kind::Caf;
  } else if (ext == "aac" || ext == "adts") {
    return settingsError("linear PCM cannot go into an AAC file");
  } else {
    // Any other extension, including none, gives WAV.
    kind = AudioFileWriter::Kind::Wav;
  }
  return std::make_shared<AudioRecorder>(url, s, static_cast<int>(kind), static_cast<int>(rate),
                                         static_cast<int>(channels));
}

AudioRecorder::AudioRecorder(std::filesystem::path url, Json settings, int kind, int sampleRate,
                             int channels)
    : url_(std::move(url)),
      settings_(std::move(settings)),
      kind_(kind),
      sampleRate_(sampleRate),
      channels_(channels) {}

// Drains the input before closing it and finishing the file; the failure handler is not called
// here, even after a failed write.
AudioRecorder::~AudioRecorder() {
  base::MutexLock lock(mutex_);
  if (timer_) timer_->cancel();
  takeHeardLocked();
  stopListeningLocked();
  if (writer_) writer_->finish();
}

bool AudioRecorder::prepareToRecord() {
  base::MutexLock lock(mutex_);
  if (writer_) return true;
  auto made = AudioFileWriter::create(static_cast<AudioFileWriter::Kind>(kind_), url_, sampleRate_,
                                      channels_);
  if (!made) return false;
  writer_ = std::move(made.value());
  return true;
}

bool AudioRecorder::record() {
  // Checked before prepareToRecord, so a refused record does not make a file.
  if (!AudioSession::sharedInstance()->allowsRecording()) return false;
  if (!prepareToRecord()) return false;
  base::MutexLock lock(mutex_);
  if (recording_) return true;
  if (!writer_) return false;
  recording_ = true;
  input_ = Microphone::shared()->openInput(PCMFormat{sampleRate_, channels_, false});
  if (!queue_) queue_ = dispatch::SerialQueue::create("av.AudioRecorder");
  // Weak, so the timer does not keep the recorder alive; once the recorder is released, the steps
  // do nothing.
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  timer_ = std::make_unique<dispatch::Timer>(queue_,
                                             std::chrono::duration_cast<base::Clock::Duration>(
                                                 std::chrono::duration<double>(kStepSeconds)),
                                             [weak] {
                                               if (auto self = weak.lock()) self->step();
                                             });
  return true;
}

void AudioRecorder::step() {
  // The handler is taken under the lock and called after the lock is released, so it can call back
  // into the recorder.
  std::function<void()> failed;
  {
    base::MutexLock lock(mutex_);
    if (!recording_) return;
    takeHeardLocked();
    if (writeFailed_) failed = endAfterFailureLocked();
  }
  if (failed) failed();
}

std::function<void()> AudioRecorder::endAfterFailureLocked() {
  recording_ = false;
  // Cancelled, not destroyed: this may run inside the timer's own fire.
  if (timer_) timer_->cancel();
  stopListeningLocked();
  if (writer_) writer_->finish();
  // std::exchange empties the handler, so it is handed out at most once.
  return std::exchange(writeFailureHandler_, nullptr);
}

void AudioRecorder::setWriteFailureHandler(std::function<void()> handler) {
  base::MutexLock lock(mutex_);
  writeFailureHandler_ = std::move(handler);
}

bool AudioRecorder::writeFailed() const {
  base::MutexLock lock(mutex_);
  return writeFailed_;
}

void AudioRecorder::takeHeardLocked() {
  if (!input_ || !writer_) return;
  // Kept between steps: an hour of recording takes 36,000 of them.
  chunk_.resize(kRecordChunkFrames * static_cast<std::size_t>(channels_));
  // A short read means the input is drained. Example: 10000 waiting frames are written as 4096,
  // 4096 and 1808; with none waiting, the loop ends at once.
  while (std::size_t n = input_->readAvailable(chunk_.data(), kRecordChunkFrames)) {
    if (!writer_->write(chunk_.data(), n)) {
      // What follows a lost chunk would be heard in the wrong place: nothing more is written.
      writeFailed_ = true;
      break;
    }
    if (n < kRecordChunkFrames) break;
  }
}

void AudioRecorder::stopListeningLocked() {
  if (input_) input_->close();
  input_.reset();
}

void AudioRecorder::pause() {
  std::function<void()> failed;
  {
    base::MutexLock lock(mutex_);
    if (!recording_) return;
    recording_ = false;
    if (timer_) timer_->cancel();
    timer_.reset();
    // Drained before the input is closed, so the frames heard up to the pause are kept; record
    // opens a new input.
    takeHeardLocked();
    stopListeningLocked();
    if (writeFailed_) failed = endAfterFailureLocked();
  }
  if (failed) failed();
}

void AudioRecorder::stop() {
  base::MutexLock lock(mutex_);
  // Not conditioned on recording_, so stopping a paused recorder still finishes its file. After a
  // failed write, nothing more is drained.
  recording_ = false;
  if (timer_) timer_->cancel();
  timer_.reset();
  if (!writeFailed_) takeHeardLocked();
  stopListeningLocked();
  // A failed finish marks the recording incomplete but calls no handler.
  if (writer_ && !writer_->finish()) writeFailed_ = true;
}

bool AudioRecorder::isRecording() const {
  base::MutexLock lock(mutex_);
  return recording_;
}

double AudioRecorder::currentTime() const {
  base::MutexLock lock(mutex_);
  if (!writer_) return 0;
  std::int64_t frames = writer_->framesWritten();
  // Frames still waiting in the input count as recorded: 44100 written plus 4410 waiting at 44100
  // Hz is 1.1 s.
  if (input_) frames += static_cast<std::int64_t>(input_->framesAvailable());
  return static_cast<double>(frames) / sampleRate_;
}

bool AudioRecorder::deleteRecording() {
  stop();
  std::error_code ec;
  // The error code keeps a failure from throwing; the result is false when nothing was removed.
  return std::filesystem::remove(url_, ec);
}

}  // namespace av
