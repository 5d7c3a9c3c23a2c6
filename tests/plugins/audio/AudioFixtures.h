#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/FileTree.h"

// Audio inputs built in code and readers for what the converter writes.
namespace audio_fixtures {

// A voice-like signal in [-1, 1]: harmonics of a gliding pitch under a syllable envelope, with
// pauses. Band-limited below 3.5 kHz, so any rate from 8000 Hz up samples the same sound.
// `voice` picks one of several speakers (pitch and syllable rate).
double speechAt(double seconds, int voice = 0);
std::vector<double> speech(int sampleRate, size_t frames, int voice = 0);
std::vector<int16_t> toPcm16(const std::vector<double>& signal);

std::string le16(uint16_t value);
std::string le32(uint32_t value);

struct Chunk {
  std::string id;
  std::string body;
};
// The body of a "fmt " chunk; `size` 16, 18 (empty extension) or 40 (extensible format).
std::string fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int size = 16);
// Interleaves channels and encodes them in the sample format of `tag` and `bits`.
std::string samplesBody(const std::vector<std::vector<double>>& channels, uint16_t tag,
                        uint16_t bits);
// A RIFF file of the chunks, each odd-sized one followed by its pad byte.
std::string riffFile(const std::vector<Chunk>& chunks);
// A 16-bit mono 8000 Hz WAV of the samples.
std::string wav8k(const std::vector<int16_t>& samples);

using omvi::testing::readFile;
using omvi::testing::writeFile;

// The samples of a WAV written by the converter (48-byte header).
std::vector<int16_t> wavSamples(const std::string& wav);

// How alike two signals sound: the cosine similarity of their magnitude spectrograms (frames of
// 256 samples), best over a few delays of `decoded` up to 64 samples, since codecs delay their
// output. Near 1 for the same sound; a speech codec shifts phases, so waveforms are not compared.
double spectralSimilarity(const std::vector<int16_t>& reference,
                          const std::vector<int16_t>& decoded);

// What libavformat reads from a file: container, first stream and its length from its packets.
struct Probe {
  std::string format;
  std::string codec;
  int sampleRate = 0;
  int channels = 0;
  double seconds = 0;
};
std::optional<Probe> probe(const std::filesystem::path& path);

}  // namespace audio_fixtures
