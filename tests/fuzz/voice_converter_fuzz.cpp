// libFuzzer target over the WAV and AMR readers of VoiceConverter. The first byte of an input picks
// how the rest becomes the converted file:
//   bit 0 clear: a WAV; with bit 1 set, the next 4 bytes choose a format (tag, bits, channels,
//                rate) among those of real files, put into "fmt " and "data" chunks, the rest
//                being the samples, so that every sample format and the resampler are reached
//                without a seed corpus;
//   bit 0 set:   an AMR file; with bit 1 set, the magic is put in front.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "plugins/audio/VoiceConverter.h"

namespace {

// In-memory files, reached by path like the files of the app.
std::string memoryFile(const char* name) {
  const int fd = memfd_create(name, 0);
  if (fd < 0) std::abort();
  return "/proc/self/fd/" + std::to_string(fd);
}

std::string le32(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
  return out;
}

std::string le16(uint16_t value) { return le32(value).substr(0, 2); }

// A WAV whose format is chosen by 4 bytes, with the samples that follow them.
std::string structuredWav(const uint8_t* choice, const uint8_t* samples, size_t size) {
  static const uint16_t tags[] = {1, 3, 6};
  static const uint16_t bits[] = {8, 16, 24, 32, 64};
  static const uint32_t rates[] = {8000, 11025, 16000, 22050, 44100, 48000, 1000, 768000};
  const uint16_t tag = tags[choice[0] % std::size(tags)];
  const uint16_t bitsPerSample = bits[choice[1] % std::size(bits)];
  const uint16_t channels = 1 + choice[2] % 8;
  const uint32_t rate = rates[choice[3] % std::size(rates)];
  const uint16_t blockAlign = channels * bitsPerSample / 8;
  const std::string fmt = le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) +
                          le16(blockAlign) + le16(bitsPerSample);
  const std::string data(reinterpret_cast<const char*>(samples), size);
  return "RIFF" + le32(36 + size) + "WAVEfmt " + le32(16) + fmt + "data" + le32(size) + data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const bool toWav = selector & 1;
  std::string bytes;
  if (!toWav && (selector & 2)) {
    if (size < 5) return 0;
    bytes = structuredWav(data + 1, data + 5, size - 5);
  } else {
    if (toWav && (selector & 2)) bytes = "#!AMR\n";
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  static const std::string input = memoryFile("input");
  static const std::string output = memoryFile("output");
  std::FILE* file = std::fopen(input.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  if (toWav) {
    VoiceConverter::amrToWav(input, output);
  } else {
    VoiceConverter::wavToAmr(input, output);
  }
  return 0;
}
