/*
 * Reads WAV files holding 16-bit integer or 32-bit float PCM whose rate and channel count match
 * the caller's format exactly, and returns samples as floats. open parses the header with
 * WavHeader and answers nullptr for anything else, leaving the caller to use a decoder. The reader
 * owns the FILE it opened. position_ counts frames within the data chunk and moves together with
 * the file offset in read and seek.
 */
#include "platform/avfoundation/PcmWavReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/avfoundation/WavHeader.h"

namespace av {
namespace {

constexpr std::size_t kWavReadFrames = 4096;

std::uint32_t wavLE(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  // Bytes are assembled from last to first, so 0x34 0x12 gives 0x1234 whatever the host byte
  // order.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::unique_ptr<PcmWavReader> PcmWavReader::open(const std::filesystem::path& path,
                                                 const PCMFormat& format) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  auto header = WavHeader::read(file);
  // shape stays null without a header or format, and the || in the check below then stops before
  // shape is dereferenced.
  const WavHeader::Format* shape = header && header->format ? &*header->format : nullptr;
  const bool isFloat = shape && shape->tag == WavHeader::kTagFloat && shape->bitsPerSample == 32;
  const bool isShort = shape && shape->tag == WavHeader::kTagPcm && shape->bitsPerSample == 16;
  if ((!isFloat && !isShort) || shape->channels != format.channels ||
      static_cast<int>(shape->sampleRate) != format.sampleRate ||
      shape->blockAlign != shape->channels * shape->bitsPerSample / 8) {
    std::fclose(file);
    return nullptr;
  }
  return std::unique_ptr<PcmWavReader>(
      new PcmWavReader(file, shape->channels, static_cast<int>(shape->sampleRate), isFloat,
                       header->dataOffset, header->dataSize / shape->blockAlign));
}

PcmWavReader::PcmWavReader(std::FILE* file, int channels, int sampleRate, bool isFloat,
                           std::int64_t dataStart, std::int64_t frames)
    : file_(file),
      channels_(channels),
      sampleRate_(sampleRate),
      isFloat_(isFloat),
      dataStart_(dataStart),
      frames_(frames) {}

PcmWavReader::~PcmWavReader() { std::fclose(file_); }

std::size_t PcmWavReader::read(float* out, std::size_t frames) {
  const std::size_t sampleBytes = isFloat_ ? 4 : 2;
  const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(channels_);
  std::size_t done = 0;
  while (done < frames && position_ < frames_) {
    // The smallest of what is still asked for, one chunk, and what the data chunk still holds. For
    // example, asking 10000 with 3000 left reads 3000.
    const std::size_t want = std::min<std::size_t>(
        {frames - done, kWavReadFrames, static_cast<std::size_t>(frames_ - position_)});
    raw_.resize(want * frameBytes);
    // fread counts whole frames only, so a partial frame at the end of the file is not returned.
    const std::size_t got = std::fread(raw_.data(), frameBytes, want, file_);
    const std::size_t samples = got * static_cast<std::size_t>(channels_);
    float* dst = out + done * static_cast<std::size_t>(channels_);
    const std::uint8_t* src = raw_.data();
    for (std::size_t i = 0; i < samples; ++i, src += sampleBytes) {
      if (isFloat_) {
        const std::uint32_t bitsValue = wavLE(src, 4);
        // The little-endian bits are copied into the float rather than converted, keeping its
        // exact value.
        std::memcpy(&dst[i], &bitsValue, 4);
      } else {
        // The scale FFmpeg's conversion uses, so a file sounds the same on either road.
        dst[i] = static_cast<float>(static_cast<std::int16_t>(wavLE(src, 2))) * (1.0f / 32768.0f);
      }
    }
    done += got;
    position_ += static_cast<std::int64_t>(got);
    // A file cut short ends the samples where it ends.
    if (got < want) {
      // Marks the data as used up, so later reads return 0 at once.
      position_ = frames_;
      break;
    }
  }
  return done;
}

void PcmWavReader::seek(double seconds) {
  // Rounded to the nearest frame, with negatives clamped to 0. For example, 1.25 s at 44100 Hz is
  // frame 55125.
  const double frame = std::floor(std::max(0.0, seconds) * sampleRate_ + 0.5);
  position_ = frame >= static_cast<double>(frames_) ? frames_ : static_cast<std::int64_t>(frame);
  const std::int64_t frameBytes = static_cast<std::int64_t>(channels_) * (isFloat_ ? 4 : 2);
  // If repositioning fails, the position goes to the end so reads return nothing rather than read
  // from the wrong place.
  if (fseeko(file_, dataStart_ + position_ * frameBytes, SEEK_SET) != 0) position_ = frames_;
}

}  // namespace av
