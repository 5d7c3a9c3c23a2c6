#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/avfoundation/PCMFormat.h"

namespace av {

// Internal to avfoundation. Reads a RIFF WAV file of 16-bit integer or 32-bit float samples
// straight into floats, when it already has the rate and channel count asked for: the microphone
// hears such a file without mapping the FFmpeg libraries (and their hundred dependencies) into
// the process. Any other file is left to AudioDecoder. Used by one thread at a time.
class PcmWavReader {
 public:
  // nullptr when the file is not such a WAV or its rate or channels are not `format`'s.
  static std::unique_ptr<PcmWavReader> open(const std::filesystem::path& path,
                                            const PCMFormat& format);
  ~PcmWavReader();
  PcmWavReader(const PcmWavReader&) = delete;
  PcmWavReader& operator=(const PcmWavReader&) = delete;

  // Up to `frames` frames into `out` as floats in [-1, 1]; fewer only at the end of the samples.
  std::size_t read(float* out, std::size_t frames);
  // The next read starts at `seconds` from the first sample (past the end: nothing more).
  void seek(double seconds);

 private:
  PcmWavReader(std::FILE* file, int channels, int sampleRate, bool isFloat, std::int64_t dataStart,
               std::int64_t frames);

  std::FILE* file_;
  const int channels_;
  const int sampleRate_;
  const bool isFloat_;
  const std::int64_t dataStart_;
  const std::int64_t frames_;
  std::int64_t position_ = 0;
  std::vector<std::uint8_t> raw_;
};

}  // namespace av
