#include "plugins/audio/WavFrameReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// Samples and header fields are little-endian and are used in place.
static_assert(std::endian::native == std::endian::little);

constexpr int kOutputRate = 8000;
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// Bounds that keep a hostile header from asking for huge buffers or a huge output: the rate
// bounds cover every real recording, the channel bound is the resampler's own.
constexpr uint32_t kMinInputRate = 1000;
constexpr uint32_t kMaxInputRate = 768000;
constexpr uint16_t kMaxChannels = 64;
constexpr size_t kInputFramesPerRead = 4096;
constexpr size_t kFormatBytesRead = 40;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

AVSampleFormat sampleFormatOf(uint16_t tag, uint16_t bits) {
  if (tag == kTagPcm) {
    switch (bits) {
      case 8:
        return AV_SAMPLE_FMT_U8;
      case 16:
        return AV_SAMPLE_FMT_S16;
      case 32:
        return AV_SAMPLE_FMT_S32;
    }
  } else if (tag == kTagFloat) {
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
  Format format;
  if (!walkToData(format)) return false;
  direct_ = format.tag == kTagPcm && format.channels == 1 && format.sampleRate == kOutputRate &&
            format.bitsPerSample == 16;
  return direct_ || setUpResampler(format);
}

// Chunks are walked by their declared sizes, odd sizes followed by a pad byte. Every step moves
// forward and a chunk reaching past the end of the file ends the walk, so no header can make it
// loop or read outside the file.
bool WavFrameReader::walkToData(Format& format) {
  if (fseeko(file_, 0, SEEK_END) != 0) return false;
  const off_t fileSize = ftello(file_);
  if (fileSize < 0 || fseeko(file_, 0, SEEK_SET) != 0) return false;

  uint8_t riff[12];
  if (std::fread(riff, 1, sizeof riff, file_) != sizeof riff) return false;
  off_t position = sizeof riff;
  while (true) {
    uint8_t header[8];
    if (std::fread(header, 1, sizeof header, file_) != sizeof header) return false;
    const uint32_t size = le32(header + 4);
    const off_t body = position + static_cast<off_t>(sizeof header);
    if (std::memcmp(header, "data", 4) == 0) return true;
    if (body + static_cast<off_t>(size) > fileSize) return false;
    if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16) {
      uint8_t fmt[kFormatBytesRead];
      const size_t wanted = std::min<size_t>(size, sizeof fmt);
      if (std::fread(fmt, 1, wanted, file_) != wanted) return false;
      format.tag = le16(fmt);
      format.channels = le16(fmt + 2);
      format.sampleRate = le32(fmt + 4);
      format.bitsPerSample = le16(fmt + 14);
      // The extensible format names the real one in the first two bytes of its sub-format.
      if (format.tag == kTagExtensible && wanted >= 26) format.tag = le16(fmt + 24);
    }
    position = body + static_cast<off_t>(size) + (size & 1);
    if (fseeko(file_, position, SEEK_SET) != 0) return false;
  }
}

bool WavFrameReader::setUpResampler(const Format& format) {
  const AVSampleFormat sampleFormat = sampleFormatOf(format.tag, format.bitsPerSample);
  if (sampleFormat == AV_SAMPLE_FMT_NONE || format.channels == 0 ||
      format.channels > kMaxChannels || format.sampleRate < kMinInputRate ||
      format.sampleRate > kMaxInputRate) {
    return false;
  }
  AVChannelLayout inLayout;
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
  inputFrameBytes_ = format.channels * format.bitsPerSample / 8;
  input_.resize(kInputFramesPerRead * inputFrameBytes_);
  return true;
}

bool WavFrameReader::readFrame(int16_t (&frame)[kFrameSamples]) {
  if (direct_) return std::fread(frame, sizeof frame[0], kFrameSamples, file_) == kFrameSamples;
  return readResampled(frame);
}

bool WavFrameReader::readResampled(int16_t (&frame)[kFrameSamples]) {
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
    frames = std::fread(input_.data(), inputFrameBytes_, kInputFramesPerRead, file_);
    flushing_ = frames == 0;
  }
  const int bound = swr_get_out_samples(swr_, static_cast<int>(frames));
  if (bound < 0) return false;
  std::copy(output_.begin() + pendingBegin_, output_.begin() + pendingEnd_, output_.begin());
  pendingEnd_ -= pendingBegin_;
  pendingBegin_ = 0;
  if (output_.size() < pendingEnd_ + bound) output_.resize(pendingEnd_ + bound);

  auto* out = reinterpret_cast<uint8_t*>(output_.data() + pendingEnd_);
  const uint8_t* in = input_.data();
  const int produced =
      swr_convert(swr_, &out, bound, flushing_ ? nullptr : &in, static_cast<int>(frames));
  if (produced < 0) return false;
  if (flushing_ && produced == 0) drained_ = true;
  pendingEnd_ += produced;
  return true;
}
