/*
 * Checks how WavHeader::read parses a WAV byte image: the format it finds, where the samples start
 * and how many bytes they span, or the error it refuses with. The helpers build little-endian
 * chunks and a RIFF wrapper, and each case is written to a temporary file that read is given. On
 * success the file must also be left at the first sample. On refusal the error code is
 * kAVErrorFileFormatNotRecognized, and its description must contain the expected words.
 */
#include "platform/avfoundation/WavHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/ErrorCodes.h"

namespace {

// The low bytes of value, least significant first: 0x1F40 in two bytes is 0x40, 0x1F.
std::string wavHeaderLe(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// A name, a size and the body, with a pad byte after an odd body that the size does not count;
// declared overrides the size to make headers that lie.
std::string chunkOf(const std::string& name, const std::string& body,
                    std::optional<std::uint32_t> declared = std::nullopt) {
  std::string out =
      name + wavHeaderLe(declared.value_or(static_cast<std::uint32_t>(body.size())), 4) + body;
  if (body.size() % 2) out.push_back('\0');
  return out;
}

// A format chunk's body: the plain 16 bytes, or the extensible 40 naming `tag` as its sub-format.
std::string formatBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                       std::uint16_t bits, bool extensible = false) {
  const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
  std::string body = wavHeaderLe(extensible ? 0xFFFE : tag, 2) + wavHeaderLe(channels, 2) +
                     wavHeaderLe(rate, 4) + wavHeaderLe(rate * align, 4) + wavHeaderLe(align, 2) +
                     wavHeaderLe(bits, 2);
  if (extensible) {
    // Grows the body from 16 to 40 bytes: extension size 22, valid bits, channel mask 3, then tag
    // followed by the 14 bytes that complete the sub-format.
    body += wavHeaderLe(22, 2) + wavHeaderLe(bits, 2) + wavHeaderLe(3, 4) + wavHeaderLe(tag, 2) +
            std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  return body;
}

std::string riffOf(const std::string& chunks) {
  // The RIFF size counts "WAVE" plus the chunks.
  return "RIFF" + wavHeaderLe(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

struct ClosingFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::unique_ptr<std::FILE, ClosingFile> fileHolding(const std::string& bytes) {
  std::unique_ptr<std::FILE, ClosingFile> file(std::tmpfile());
  // Writing leaves the position at the end, so the reader must seek to where it reads.
  if (file && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  return file;
}

// What a header reads as: the format (none when `hasFormat` is false), where the samples are, or
// the refusal's words.
struct WavHeaderCase {
  const char* name;
  std::string bytes;
  const char* refusal = nullptr;
  bool hasFormat = true;
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

TEST(WavHeaderTest, ReadsTheFormatAndWhereTheSamplesAreOrSaysWhyNot) {
  const std::string mono16 = chunkOf("fmt ", formatBody(1, 1, 8000, 16));
  const std::string samples(3200, '\x11');
  const std::string data = chunkOf("data", samples);
  // Offsets add up from 12 bytes of RIFF header, a 24-byte plain format chunk and 8 bytes of data
  // header: 12 + 24 + 8 = 44. A 5-byte LIST padded to 6 adds 14 (58), a 28-byte JUNK adds 36 (80),
  // and a 40-byte extensible format makes 12 + 48 + 8 = 68, as does a second plain format.
  // Declared sizes of 6400, 0 and 0xFFFFFFFF all come back as the 3200 bytes the file holds.
  const WavHeaderCase cases[] = {
      {"plain 16-bit mono", riffOf(mono16 + data), nullptr, true, 1, 1, 8000, 44, 3200},
      {"odd-sized unknown chunk and its pad byte", riffOf(mono16 + chunkOf("LIST", "INFOx") + data),
       nullptr, true, 1, 1, 8000, 58, 3200},
      {"unknown chunks before the format",
       riffOf(chunkOf("JUNK", std::string(28, '\0')) + mono16 + data), nullptr, true, 1, 1, 8000,
       80, 3200},
      {"extensible float stereo", riffOf(chunkOf("fmt ", formatBody(3, 2, 48000, 32, true)) + data),
       nullptr, true, 3, 2, 48000, 68, 3200},
      {"the last format before the samples",
       riffOf(chunkOf("fmt ", formatBody(1, 2, 44100, 16)) + mono16 + data), nullptr, true, 1, 1,
       8000, 68, 3200},
      {"samples cut short of their declared size", riffOf(mono16 + chunkOf("data", samples, 6400)),
       nullptr, true, 1, 1, 8000, 44, 3200},
      {"size never filled in", riffOf(mono16 + chunkOf("data", samples, 0)), nullptr, true, 1, 1,
       8000, 44, 3200},
      {"largest size", riffOf(mono16 + chunkOf("data", samples, 0xFFFFFFFF)), nullptr, true, 1, 1,
       8000, 44, 3200},
      {"a chunk after the samples",
       riffOf(mono16 + chunkOf("data", samples) + chunkOf("LIST", "INFOISFT")), nullptr, true, 1, 1,
       8000, 44, 3200},
      {"no format chunk", riffOf(data), nullptr, false, 0, 0, 0, 20, 3200},
      {"empty file", "", "RIFF header is cut short"},
      {"not RIFF", "RIFX" + wavHeaderLe(4, 4) + "WAVE" + mono16 + data, "no RIFF WAVE header"},
      {"not WAVE", "RIFF" + wavHeaderLe(4, 4) + "AVI " + mono16 + data, "no RIFF WAVE header"},
      {"no data chunk", riffOf(mono16), "no \"data\" chunk"},
      {"cut inside a chunk header", riffOf(mono16 + "da"), "no \"data\" chunk"},
      {"a chunk past the end", riffOf(mono16 + chunkOf("LIST", "INFO", 0xFFFFFFF0) + data),
       "reaches past the end"},
      {"a format past the end",
       riffOf(chunkOf("fmt ", formatBody(1, 1, 8000, 16), 0x7FFFFFFF) + data),
       "reaches past the end"},
      {"a format of 14 bytes",
       riffOf(chunkOf("fmt ", formatBody(1, 1, 8000, 16).substr(0, 14)) + data),
       "a format chunk of 14 bytes"},
      {"an extensible format cut short",
       riffOf(chunkOf("fmt ", formatBody(1, 1, 8000, 16, true).substr(0, 26)) + data),
       "an extensible format chunk of 26 bytes"},
      {"A-law", riffOf(chunkOf("fmt ", formatBody(6, 1, 8000, 8)) + data),
       "format 6 is neither PCM nor float"},
      {"MP3 in an extensible format",
       riffOf(chunkOf("fmt ", formatBody(0x55, 2, 44100, 16, true)) + data),
       "format 85 is neither PCM nor float"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = fileHolding(c.bytes);
    ASSERT_TRUE(file);
    auto header = av::WavHeader::read(file.get());
    if (c.refusal) {
      ASSERT_FALSE(header);
      EXPECT_EQ(header.error().code, av::kAVErrorFileFormatNotRecognized);
      EXPECT_NE(header.error().localizedDescription().find(c.refusal), std::string::npos)
          << header.error().localizedDescription();
      continue;
    }
    ASSERT_TRUE(header) << header.error().localizedDescription();
    // A missing format chunk is not an error: the header then has no format but still locates the
    // samples.
    ASSERT_EQ(header->format.has_value(), c.hasFormat);
    if (c.hasFormat) {
      EXPECT_EQ(header->format->tag, c.tag);
      EXPECT_EQ(header->format->channels, c.channels);
      EXPECT_EQ(header->format->sampleRate, c.rate);
      // blockAlign must equal a whole frame in bytes; for example, 1 channel of 16 bits is 2.
      EXPECT_EQ(header->format->blockAlign, c.channels * header->format->bitsPerSample / 8);
    }
    EXPECT_EQ(header->dataOffset, c.offset);
    EXPECT_EQ(header->dataSize, c.size);
    // The file is left at the first sample.
    EXPECT_EQ(ftello(file.get()), c.offset);
  }
}

}  // namespace
