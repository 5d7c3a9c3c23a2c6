/*
 * Reads a WAV header by bounding every read with the file size found by seeking to the end. It
 * checks the RIFF/WAVE tags, then walks the chunks by their declared sizes, recording each format
 * chunk, until it reaches "data". The walk ends either at "data" or with an error that names the
 * problem.
 */
#include "platform/avfoundation/WavHeader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/avfoundation/ErrorCodes.h"
#include "platform/foundation/Json.h"

namespace av {
namespace {

constexpr std::uint16_t kWavHeaderTagExtensible = 0xFFFE;
// The plain format's fields, and the extensible format's with its sub-format.
constexpr std::int64_t kWavHeaderPlainFormatBytes = 16;
constexpr std::int64_t kWavHeaderExtensibleFormatBytes = 40;

// Assembles a little-endian value, most significant byte first; the bytes 0x10, 0x00 give 16.
std::uint32_t wavHeaderLE(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

ns::Error notReadableWav(const std::string& why) {
  return ns::Error(kAVFoundationErrorDomain, kAVErrorFileFormatNotRecognized,
                   Json{{ns::kLocalizedDescriptionKey, "not a readable WAV file: " + why}});
}

}  // namespace

ns::Result<WavHeader> WavHeader::read(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return notReadableWav("the file cannot be read");
  const std::int64_t fileSize = ftello(file);
  if (fileSize < 0 || fseeko(file, 0, SEEK_SET) != 0) {
    return notReadableWav("the file cannot be read");
  }
  std::uint8_t riff[12];
  if (std::fread(riff, 1, sizeof riff, file) != sizeof riff) {
    return notReadableWav("the RIFF header is cut short");
  }
  // Bytes 4 to 7, the RIFF size, are not used; the file size bounds the walk instead.
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return notReadableWav("no RIFF WAVE header");
  }
  WavHeader header;
  // Every step moves forward and stays inside the file, so no header can make the walk loop or
  // read outside it.
  std::int64_t at = sizeof riff;
  while (true) {
    std::uint8_t chunk[8];
    if (at + 8 > fileSize || fseeko(file, at, SEEK_SET) != 0 ||
        std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk) {
      return notReadableWav("no \"data\" chunk within the file");
    }
    const std::string name(reinterpret_cast<const char*>(chunk), 4);
    // The size is an unsigned 32-bit value held in 64 bits, so body + size cannot overflow.
    const std::int64_t size = wavHeaderLE(chunk + 4, 4);
    const std::int64_t body = at + 8;
    if (name == "data") {
      // A file with no format chunk is accepted here, and its format is left empty.
      if (header.format && header.format->tag != kTagPcm && header.format->tag != kTagFloat) {
        return notReadableWav("format " + std::to_string(header.format->tag) +
                              " is neither PCM nor float");
      }
      header.dataOffset = body;
      // A declared size of 1000 with 800 bytes left gives 800. The file position is already at
      // body, because the chunk header was just read.
      header.dataSize = fileSize - body;
      if (size != 0 && size != 0xFFFFFFFF) header.dataSize = std::min(header.dataSize, size);
      return header;
    }
    // Only chunks before "data" must end inside the file.
    if (body + size > fileSize) {
      return notReadableWav("chunk \"" + name + "\" of " + std::to_string(size) +
                            " bytes reaches past the end of the file");
    }
    if (name == "fmt ") {
      if (size < kWavHeaderPlainFormatBytes) {
        return notReadableWav("a format chunk of " + std::to_string(size) + " bytes");
      }
      // Zero-filled, and at most 40 bytes are read; any longer tail is skipped when `at` moves on.
      std::uint8_t fmt[kWavHeaderExtensibleFormatBytes] = {};
      const auto wanted = static_cast<std::size_t>(std::min(size, kWavHeaderExtensibleFormatBytes));
      if (std::fread(fmt, 1, wanted, file) != wanted) {
        return notReadableWav("the format chunk cannot be read");
      }
      Format format;
      format.tag = static_cast<std::uint16_t>(wavHeaderLE(fmt, 2));
      format.channels = static_cast<std::uint16_t>(wavHeaderLE(fmt + 2, 2));
      format.sampleRate = wavHeaderLE(fmt + 4, 4);
      // Bytes 8 to 11, the byte rate, are not read.
      format.blockAlign = static_cast<std::uint16_t>(wavHeaderLE(fmt + 12, 2));
      format.bitsPerSample = static_cast<std::uint16_t>(wavHeaderLE(fmt + 14, 2));
      if (format.tag == kWavHeaderTagExtensible) {
        if (size < kWavHeaderExtensibleFormatBytes) {
          return notReadableWav("an extensible format chunk of " + std::to_string(size) + " bytes");
        }
        // The sub-format's first two bytes hold the plain tag.
        format.tag = static_cast<std::uint16_t>(wavHeaderLE(fmt + 24, 2));
      }
      // A later format chunk replaces an earlier one.
      header.format = format;
    }
    // An odd size skips its pad byte: a size of 17 puts the next chunk at body + 18.
    at = body + size + (size & 1);
  }
}

}  // namespace av
