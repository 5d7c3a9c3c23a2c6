#include "platform/avfoundation/PcmWavReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace av {
namespace {

constexpr std::uint16_t kWavTagPcm = 1;
constexpr std::uint16_t kWavTagFloat = 3;
constexpr std::uint16_t kWavTagExtensible = 0xFFFE;
constexpr std::size_t kWavReadFrames = 4096;

std::uint32_t wavLE(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::unique_ptr<PcmWavReader> PcmWavReader::open(const std::filesystem::path& path,
                                                 const PCMFormat& format) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  auto fail = [&]() -> std::unique_ptr<PcmWavReader> {
    std::fclose(file);
    return nullptr;
  };
  std::uint8_t head[12];
  if (std::fread(head, 1, 12, file) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    return fail();
  }
  if (std::fseek(file, 0, SEEK_END) != 0) return fail();
  const std::int64_t fileSize = ftello(file);
  std::int64_t at = 12;
  bool haveFormat = false;
  std::uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
  std::uint32_t rate = 0;
  while (at + 8 <= fileSize) {
    std::uint8_t chunk[8];
    if (fseeko(file, at, SEEK_SET) != 0 || std::fread(chunk, 1, 8, file) != 8) return fail();
    const std::int64_t size = wavLE(chunk + 4, 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      std::uint8_t fmt[40] = {};
      if (size < 16 ||
          std::fread(fmt, 1, static_cast<std::size_t>(std::min<std::int64_t>(size, 40)), file) !=
              static_cast<std::size_t>(std::min<std::int64_t>(size, 40))) {
        return fail();
      }
      tag = static_cast<std::uint16_t>(wavLE(fmt, 2));
      channels = static_cast<std::uint16_t>(wavLE(fmt + 2, 2));
      rate = wavLE(fmt + 4, 4);
      blockAlign = static_cast<std::uint16_t>(wavLE(fmt + 12, 2));
      bits = static_cast<std::uint16_t>(wavLE(fmt + 14, 2));
      // The sub-format's first two bytes hold the plain tag.
      if (tag == kWavTagExtensible)
        tag = size >= 40 ? static_cast<std::uint16_t>(wavLE(fmt + 24, 2)) : 0;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return fail();
      const bool isFloat = tag == kWavTagFloat && bits == 32;
      if (!(tag == kWavTagPcm && bits == 16) && !isFloat) return fail();
      if (channels != format.channels || static_cast<int>(rate) != format.sampleRate ||
          blockAlign != channels * bits / 8) {
        return fail();
      }
      // A writer that never came back to the size leaves 0 or the largest value: the samples
      // then run to the end of the file.
      const std::int64_t start = at + 8;
      std::int64_t bytes = fileSize - start;
      if (size != 0 && size != 0xFFFFFFFF) bytes = std::min(bytes, size);
      if (fseeko(file, start, SEEK_SET) != 0) return fail();
      return std::unique_ptr<PcmWavReader>(
          new PcmWavReader(file, channels, static_cast<int>(rate), isFloat, start,
                           std::max<std::int64_t>(0, bytes) / blockAlign));
    }
    at += 8 + size + (size & 1);
  }
  return fail();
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
    const std::size_t want = std::min<std::size_t>(
        {frames - done, kWavReadFrames, static_cast<std::size_t>(frames_ - position_)});
    raw_.resize(want * frameBytes);
    const std::size_t got = std::fread(raw_.data(), frameBytes, want, file_);
    const std::size_t samples = got * static_cast<std::size_t>(channels_);
    float* dst = out + done * static_cast<std::size_t>(channels_);
    const std::uint8_t* src = raw_.data();
    for (std::size_t i = 0; i < samples; ++i, src += sampleBytes) {
      if (isFloat_) {
        const std::uint32_t bitsValue = wavLE(src, 4);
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
      position_ = frames_;
      break;
    }
  }
  return done;
}

void PcmWavReader::seek(double seconds) {
  const double frame = std::floor(std::max(0.0, seconds) * sampleRate_ + 0.5);
  position_ = frame >= static_cast<double>(frames_) ? frames_ : static_cast<std::int64_t>(frame);
  const std::int64_t frameBytes = static_cast<std::int64_t>(channels_) * (isFloat_ ? 4 : 2);
  if (fseeko(file_, dataStart_ + position_ * frameBytes, SEEK_SET) != 0) position_ = frames_;
}

}  // namespace av
