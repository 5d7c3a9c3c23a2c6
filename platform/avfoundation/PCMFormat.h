#pragma once

namespace av {

// Interleaved linear PCM: samples per second, channels (1 mono, 2 stereo: left then right) and
// 16-bit integers or 32-bit floats in [-1, 1]. Plain value type.
struct PCMFormat {
  int sampleRate = 48000;
  int channels = 2;
  bool isFloat = false;

  int bytesPerFrame() const { return channels * (isFloat ? 4 : 2); }
  bool operator==(const PCMFormat&) const = default;
};

}  // namespace av
