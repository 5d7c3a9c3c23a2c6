#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/foundation/Result.h"

namespace av {

// Internal to avfoundation. Writes 16-bit interleaved PCM into an audio file that is valid
// while it grows: a WAV whose header sizes are brought up to date after every write, a CAF
// (Core Audio) file with its samples from byte 4096 on and a data size of "unknown" until
// finished, or ADTS AAC (AAC-LC through FFmpeg's encoder, about 64 kbit/s a channel) whose
// frames stand on their own. Each write reaches the file before it returns, so a reader of the
// growing file sees it. Used by one thread at a time.
class AudioFileWriter {
 public:
  enum class Kind { Wav, Caf, AdtsAac };

  // The AAC encoder's standard sample rates; ADTS files take only these.
  static bool isAacSampleRate(int sampleRate);

  static ns::Result<std::unique_ptr<AudioFileWriter>> create(Kind kind,
                                                             const std::filesystem::path& path,
                                                             int sampleRate, int channels);
  virtual ~AudioFileWriter() = default;

  // False when the file could not take them (the writer stays usable for finish()).
  virtual bool write(const std::int16_t* frames, std::size_t count) = 0;
  // Ends the file (sizes, encoder flush); later calls do nothing. False when it could not be
  // completed.
  virtual bool finish() = 0;
  // Frames written.
  std::int64_t framesWritten() const { return frames_; }

 protected:
  std::int64_t frames_ = 0;
};

}  // namespace av
