/*
 * Converts whole files between AMR narrow-band and WAV with the opencore codec. Decoding writes a
 * WAV header for zero frames, appends each decoded frame, then seeks back and rewrites the header
 * with the real count. Encoding writes the AMR magic and then one 12.2 kbit/s frame per block of
 * samples from WavFrameReader. Both return the number of frames written, 0 on failure, and close
 * the output explicitly so a failed flush counts as failure.
 */
#include "plugins/audio/VoiceConverter.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

#include "platform/base/Log.h"
#include "platform/base/StdioFile.h"
#include "plugins/audio/WavFrameReader.h"

using omvi::audio::WavFrameReader;

namespace {

constexpr char kAmrMagic[] = "#!AMR\n";
// The magic without the string's terminating null: 6 bytes.
constexpr size_t kAmrMagicSize = sizeof kAmrMagic - 1;
constexpr int kFrameSamples = WavFrameReader::kFrameSamples;
// Two bytes per 16-bit sample.
constexpr uint32_t kFrameBytes = kFrameSamples * 2;
constexpr size_t kMaxAmrFrameBytes = 32;
// A 12-byte RIFF header, an 8-byte fmt chunk header with 20 bytes of format, and the 8-byte data
// header: 12 + 28 + 8 = 48.
constexpr uint32_t kWavHeaderBytes = 48;
// Frame sizes with the header byte, by mode: modes 0 to 7 from their bit rates, 8 the
// comfort-noise frame, 15 the no-data frame; 0 where a mode has no frames.
constexpr std::array<uint8_t, 16> kAmrFrameSizes = {13, 14, 16, 18, 20, 21, 27, 32,
                                                    6,  0,  0,  0,  0,  0,  0,  1};
// The data size must fit the header's 32-bit fields.
constexpr uint32_t kMaxWavFrames = (UINT32_MAX - (kWavHeaderBytes - 8)) / kFrameBytes;

using File = base::StdioFile;

struct EncoderCloser {
  void operator()(void* state) const { Encoder_Interface_exit(state); }
};
struct DecoderCloser {
  void operator()(void* state) const { Decoder_Interface_exit(state); }
};

// Larger than stdio's default: long recordings stream in fewer system calls.
constexpr size_t kFileBufferBytes = 64 * 1024;

File openFile(const std::string& path, const char* mode) {
  File file(std::fopen(path.c_str(), mode));
  if (file) std::setvbuf(file.get(), nullptr, _IOFBF, kFileBufferBytes);
  return file;
}

void put16(uint8_t* p, uint16_t value) {
  p[0] = value & 0xFF;
  p[1] = value >> 8;
}

void put32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = (value >> (8 * i)) & 0xFF;
}

// The RIFF size counts all after its first 8 bytes, hence 40 plus the data. PCM, one channel, 8000
// Hz, 16000 bytes a second, 2-byte sample frames of 16 bits; bytes 36 to 39 stay zero.
bool writeWavHeader(std::FILE* file, uint32_t frames) {
  uint8_t header[kWavHeaderBytes] = {};
  const uint32_t dataBytes = frames * kFrameBytes;
  std::memcpy(header, "RIFF", 4);
  put32(header + 4, kWavHeaderBytes - 8 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(header + 16, 20);
  put16(header + 20, 1);
  put16(header + 22, 1);
  put32(header + 24, 8000);
  put32(header + 28, 16000);
  put16(header + 32, 2);
  put16(header + 34, 16);
  std::memcpy(header + 40, "data", 4);
  put32(header + 44, dataBytes);
  return std::fwrite(header, 1, sizeof header, file) == sizeof header;
}

uint32_t decodeAmr(const std::string& amrPath, const std::string& wavSavePath) {
  File amr = openFile(amrPath, "rb");
  if (!amr) return 0;
  char magic[kAmrMagicSize];
  if (std::fread(magic, 1, kAmrMagicSize, amr.get()) != kAmrMagicSize ||
      std::memcmp(magic, kAmrMagic, kAmrMagicSize) != 0) {
    return 0;
  }
  File wav = openFile(wavSavePath, "wb");
  // The placeholder puts the samples at byte 48; the real count is written at the end.
  if (!wav || !writeWavHeader(wav.get(), 0)) return 0;

  std::unique_ptr<void, DecoderCloser> decoder(Decoder_Interface_init());
  if (!decoder) return 0;
  uint32_t frames = 0;
  // Each frame's own header byte gives its size, so mode changes and silence frames decode in
  // place; the decoder always sees a whole zero-padded buffer, never bytes past it.
  uint8_t frame[kMaxAmrFrameBytes];
  short samples[kFrameSamples];
  while (frames < kMaxWavFrames) {
    const int header = std::fgetc(amr.get());
    if (header == EOF) break;
    // Bits 3 to 6 of the header byte give the mode: 0x3C is mode 7, a 32-byte frame, so 31 more
    // bytes are read. A mode without frames, or a frame cut short at the end of the file, ends
    // decoding.
    const size_t size = kAmrFrameSizes[(header >> 3) & 0x0F];
    if (size == 0) break;
    std::memset(frame, 0, sizeof frame);
    frame[0] = static_cast<uint8_t>(header);
    if (std::fread(frame + 1, 1, size - 1, amr.get()) != size - 1) break;
    Decoder_Interface_Decode(decoder.get(), frame, samples, 0);
    // A refused write (a full disk) fails the conversion: a cut file is no conversion.
    if (std::fwrite(samples, sizeof samples[0], kFrameSamples, wav.get()) != kFrameSamples)
      return 0;
    ++frames;
  }
  base::log(base::LogLevel::kInfo, "frame = " + std::to_string(frames));
  decoder.reset();
  if (std::fseek(wav.get(), 0, SEEK_SET) != 0 || !writeWavHeader(wav.get(), frames)) return 0;
  // Closing through release lets a failed final flush fail the conversion.
  if (std::fclose(wav.release()) != 0) return 0;
  return frames;
}

uint32_t encodeWav(const std::string& wavPath, const std::string& amrSavePath) {
  File wav = openFile(wavPath, "rb");
  if (!wav) return 0;
  File amr = openFile(amrSavePath, "wb");
  if (!amr) return 0;
  if (std::fwrite(kAmrMagic, 1, kAmrMagicSize, amr.get()) != kAmrMagicSize) return 0;

  WavFrameReader reader(wav.get());
  if (!reader.open()) return 0;
  std::unique_ptr<void, EncoderCloser> encoder(Encoder_Interface_init(0));
  if (!encoder) return 0;
  uint32_t frames = 0;
  int16_t samples[kFrameSamples];
  uint8_t frame[kMaxAmrFrameBytes];
  // Stops when the reader has no whole frame left, so trailing samples short of a frame are
  // dropped.
  while (reader.readFrame(samples)) {
    const int size = Encoder_Interface_Encode(encoder.get(), MR122, samples, frame, 0);
    // A size outside the buffer ends encoding, keeping the frames already written.
    if (size <= 0 || static_cast<size_t>(size) > sizeof frame) break;
    if (std::fwrite(frame, 1, size, amr.get()) != static_cast<size_t>(size)) return 0;
    ++frames;
  }
  if (std::fclose(amr.release()) != 0) return 0;
  return frames;
}

}  // namespace

bool VoiceConverter::amrToWav(const std::string& amrPath, const std::string& wavSavePath) {
  return decodeAmr(amrPath, wavSavePath) > 0;
}

bool VoiceConverter::wavToAmr(const std::string& wavPath, const std::string& amrSavePath) {
  return encodeWav(wavPath, amrSavePath) > 0;
}
