/*
 * Reads a WAV file's samples as fixed frames of 16-bit mono at 8000 Hz. open parses the header and
 * either reads the data directly, when it already has that format, or sets up libswresample to mix
 * down and resample; readFrame then serves one frame per call. samplesLeft_ keeps reads inside the
 * data chunk, and converted samples wait in output_ between pendingBegin_ and pendingEnd_ until a
 * whole frame is there. At the end of the data the resampler is flushed, and drained_ marks that
 * nothing more can come.
 */
#include "plugins/audio/WavFrameReader.h"

#include <algorithm>
#include <bit>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace omvi::audio {

namespace {

// Samples are little-endian and are used in place.
static_assert(std::endian::native == std::endian::little);

constexpr int kOutputRate = 8000;
// Bounds that keep a hostile header from asking for huge buffers or a huge output: the rate
// bounds cover every real recording, the channel bound is the resampler's own.
constexpr uint32_t kMinInputRate = 1000;
constexpr uint32_t kMaxInputRate = 768000;
constexpr uint16_t kMaxChannels = 64;
constexpr size_t kInputFramesPerRead = 4096;

// Other combinations, such as 24-bit PCM, give none, and open fails.
AVSampleFormat sampleFormatOf(uint16_t tag, uint16_t bits) {
  if (tag == av::WavHeader::kTagPcm) {
    switch (bits) {
      case 8:
        return AV_SAMPLE_FMT_U8;
      case 16:
        return AV_SAMPLE_FMT_S16;
      case 32:
        return AV_SAMPLE_FMT_S32;
    }
  } else if (tag == av::WavHeader::kTagFloat) {
    switch (bits) {
      case 32:
        return AV_SAMPLE_FMT_FLT;
      case 64:
        return AV_SAMPLE_FMT_DBL;
    }
  }
  return AV_SAMPLE_FMT_NONE;
}

}  // namespace

WavFrameReader::WavFrameReader(std::FILE* file) : file_(file) {}

WavFrameReader::~WavFrameReader() { swr_free(&swr_); }

bool WavFrameReader::open() {
  auto header = av::WavHeader::read(file_);
  if (!header) return false;
  // Without a format the data is taken as 16-bit mono 8000 Hz and read directly.
  const av::WavHeader::Format format =
      header->format.value_or(av::WavHeader::Format{av::WavHeader::kTagPcm, 1, kOutputRate, 2, 16});
  // A byte count, used up by readSamples.
  samplesLeft_ = header->dataSize;
  direct_ = format.tag == av::WavHeader::kTagPcm && format.channels == 1 &&
            format.sampleRate == kOutputRate && format.bitsPerSample == 16;
  return direct_ || setUpResampler(format);
}

size_t WavFrameReader::readSamples(void* into, size_t size, size_t count) {
  // Only whole units inside the data are read: with 1000 bytes left, 4-byte units and 4096 asked,
  // 250 are read.
  count = std::min<size_t>(count, static_cast<size_t>(samplesLeft_) / size);
  const size_t got = std::fread(into, size, count, file_);
  samplesLeft_ -= static_cast<int64_t>(got * size);
  return got;
}

bool WavFrameReader::setUpResampler(const av::WavHeader::Format& format) {
  const AVSampleFormat sampleFormat = sampleFormatOf(format.tag, format.bitsPerSample);
  if (sampleFormat == AV_SAMPLE_FMT_NONE || format.channels == 0 ||
      format.channels > kMaxChannels || format.sampleRate < kMinInputRate ||
      format.sampleRate > kMaxInputRate) {
    return false;
  }
  AVChannelLayout inLayout{};
  av_channel_layout_default(&inLayout, format.channels);
  AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_MONO;
  int error = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, kOutputRate, &inLayout,
                                  sampleFormat, static_cast<int>(format.sampleRate), 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  if (error < 0) return false;
  // Mono is the plain mean of the channels, whatever layout they were recorded in.
  std::vector<double> matrix(format.channels, 1.0 / format.channels);
  if (swr_set_matrix(swr_, matrix.data(), format.channels) < 0 || swr_init(swr_) < 0) {
    return false;
  }
  // Bytes per input sample frame: 2 channels of 16 bits make 4, so one read takes up to 16384
  // bytes.
  inputFrameBytes_ = format.channels * format.bitsPerSample / 8;
  input_.resize(kInputFramesPerRead * inputFrameBytes_);
  return true;
}

bool WavFrameReader::readFrame(int16_t (&frame)[kFrameSamples]) {
  // A short read at the end fails, dropping the partial frame.
  if (direct_) return readSamples(frame, sizeof frame[0], kFrameSamples) == kFrameSamples;
  return readResampled(frame);
}

bool WavFrameReader::readResampled(int16_t (&frame)[kFrameSamples]) {
  // Once drained, fewer samples than a frame are dropped and false ends the reading.
  while (pendingEnd_ - pendingBegin_ < kFrameSamples) {
    if (drained_ || !convertMore()) return false;
  }
  std::copy_n(output_.begin() + pendingBegin_, kFrameSamples, frame);
  pendingBegin_ += kFrameSamples;
  return true;
}

// Converts one read of input, or at the end of the file the resampler's remaining delay.
bool WavFrameReader::convertMore() {
  size_t frames = 0;
  if (!flushing_) {
    frames = readSamples(input_.data(), inputFrameBytes_, kInputFramesPerRead);
    // The first empty read switches to flushing; later calls read nothing and pass null input to
    // drain the resampler's delay.
    flushing_ = frames == 0;
  }
  const int bound = swr_get_out_samples(swr_, static_cast<int>(frames));
  if (bound < 0) return false;
  // Moves the pending samples to the front before growing, so the buffer stays near one read's
  // output plus less than a frame.
  std::copy(output_.begin() + pendingBegin_, output_.begin() + pendingEnd_, output_.begin());
  pendingEnd_ -= pendingBegin_;
  pendingBegin_ = 0;
  if (output_.size() < pendingEnd_ + bound) output_.resize(pendingEnd_ + bound);

  auto* out = reinterpret_cast<uint8_t*>(output_.data() + pendingEnd_);
  const uint8_t* in = input_.data();
  const int produced =
      swr_convert(swr_, &out, bound, flushing_ ? nullptr : &in, static_cast<int>(frames));
  if (produced < 0) return false;
  // A flush that yields nothing means the resampler is empty.
  if (flushing_ && produced == 0) drained_ = true;
  pendingEnd_ += produced;
  return true;
}

}  // namespace omvi::audio
