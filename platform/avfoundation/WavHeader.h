#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/foundation/Result.h"

namespace av {

// The header of a RIFF WAVE file: its sample format and where its samples lie. The chunks are
// walked by their declared sizes (an odd size is followed by a pad byte) up to "data", and
// chunks of other kinds are skipped. The readers of plain WAV samples (the microphone's and the
// AMR encoder's) share it and decide themselves which formats they take. Any thread.
struct WavHeader {
  static constexpr std::uint16_t kTagPcm = 1;
  static constexpr std::uint16_t kTagFloat = 3;

  struct Format {
    // kTagPcm or kTagFloat: an extensible format gives its sub-format's tag.
    std::uint16_t tag = kTagPcm;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
  };

  // The last format chunk before "data"; none when there is none.
  std::optional<Format> format;
  // Where the samples start, and their bytes: as declared, cut at the end of the file; up to
  // the end of the file when the size is 0 or the largest value (a writer that never came back
  // to it).
  std::int64_t dataOffset = 0;
  std::int64_t dataSize = 0;

  // Reads the header from the start of `file` and leaves the file at the first sample. Fails
  // (kAVErrorFileFormatNotRecognized, saying why) when the file is not RIFF WAVE, its header is
  // cut short, a chunk before "data" reaches past the end of the file, a format chunk is shorter
  // than its fields, or the samples are neither integer PCM nor float.
  static ns::Result<WavHeader> read(std::FILE* file);
};

}  // namespace av
