#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/avfoundation/WavHeader.h"

struct SwrContext;

namespace omvi::audio {

// Reads the samples of a RIFF WAV file as frames of 160 16-bit mono samples at 8000 Hz, the input
// of the AMR encoder. 16-bit mono 8000 Hz samples are read as they are; any other rate, channel
// count or sample format is downmixed and resampled first. Used by one conversion on one thread.
class WavFrameReader {
 public:
  static constexpr int kFrameSamples = 160;

  // `file` is not owned and must stay open while the reader is used.
  explicit WavFrameReader(std::FILE* file);
  ~WavFrameReader();
  WavFrameReader(const WavFrameReader&) = delete;
  WavFrameReader& operator=(const WavFrameReader&) = delete;

  // Reads the header (av::WavHeader) and prepares the conversion; false when the header cannot
  // be read or its samples are in a format that cannot be converted. A file without a format
  // chunk holds 16-bit mono 8000 Hz samples.
  bool open();
  // The next frame; false at the end of the samples (a partial last frame is dropped).
  bool readFrame(int16_t (&frame)[kFrameSamples]);

 private:
  bool setUpResampler(const av::WavHeader::Format& format);
  // Up to `count` items of `size` bytes from the samples left.
  size_t readSamples(void* into, size_t size, size_t count);
  bool readResampled(int16_t (&frame)[kFrameSamples]);
  bool convertMore();

  std::FILE* file_;
  // Bytes of samples not read yet.
  int64_t samplesLeft_ = 0;
  bool direct_ = true;
  SwrContext* swr_ = nullptr;
  int inputFrameBytes_ = 0;
  std::vector<uint8_t> input_;
  // Converted samples not yet handed out: [pendingBegin_, pendingEnd_) of output_.
  std::vector<int16_t> output_;
  size_t pendingBegin_ = 0;
  size_t pendingEnd_ = 0;
  bool flushing_ = false;
  bool drained_ = false;
};

}  // namespace omvi::audio
