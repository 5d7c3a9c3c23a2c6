#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/avfoundation/PCMFormat.h"
#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"

namespace av {

class AudioDecoder;
class Microphone;
class PcmWavReader;

// One consumer's pull of what the microphone hears, in the PCM format it asked for, at the
// microphone's pace on the shared clock: a frame can be read once the clock has passed the moment
// it was heard. The recorder and the speech engine each read through one. Thread-safe; a read
// blocked on one thread is woken by close() on another.
class MicrophoneInput {
 public:
  MicrophoneInput(std::shared_ptr<Microphone> microphone, const PCMFormat& format);
  ~MicrophoneInput();
  MicrophoneInput(const MicrophoneInput&) = delete;
  MicrophoneInput& operator=(const MicrophoneInput&) = delete;

  const PCMFormat& format() const { return format_; }
  // Frames heard since the input opened that were not read yet.
  std::size_t framesAvailable() const;
  // Waits on the clock until `frames` frames have been heard, then reads them into `out`;
  // answers how many were read: fewer only when the input was closed while waiting (the frames
  // heard until then).
  std::size_t read(void* out, std::size_t frames);
  // Reads at most `maxFrames` of what has been heard, without waiting.
  std::size_t readAvailable(void* out, std::size_t maxFrames);
  // Frames read so far.
  std::int64_t framesRead() const;

  // Stops listening; a waiting read returns what had been heard.
  void close();
  bool isClosed() const;

 private:
  std::int64_t heardLocked() const REQUIRES(mutex_);
  void produceLocked(std::uint8_t* out, std::size_t frames) REQUIRES(mutex_);
  void fill(std::uint8_t* out, std::size_t frames, std::int64_t first) REQUIRES(mutex_);

  std::shared_ptr<Microphone> microphone_;
  const PCMFormat format_;
  const base::Clock::Duration openedAt_;
  mutable base::Mutex mutex_;
  std::condition_variable cv_;
  bool closed_ GUARDED_BY(mutex_) = false;
  std::int64_t framesRead_ GUARDED_BY(mutex_) = 0;
  // The sound the decoder belongs to, and the reader of a file.
  std::uint64_t generation_ GUARDED_BY(mutex_) = ~std::uint64_t{0};
  std::unique_ptr<AudioDecoder> decoder_ GUARDED_BY(mutex_);
  // A plain WAV in the input's own rate and channels is read without FFmpeg.
  std::unique_ptr<PcmWavReader> wav_ GUARDED_BY(mutex_);
  bool decoderEnded_ GUARDED_BY(mutex_) = false;
  std::vector<float> scratch_ GUARDED_BY(mutex_);
};

}  // namespace av
