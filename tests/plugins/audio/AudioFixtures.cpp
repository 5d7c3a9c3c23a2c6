/*
 * Builds audio inputs for the tests and reads back what they produce. speech samples a synthetic
 * voice and toPcm16 quantises it. fmtBody, samplesBody and riffFile assemble WAV files byte by
 * byte, including extended fmt chunks and several sample formats. On the way back, wavSamples
 * takes the samples after a fixed 48-byte header, spectralSimilarity scores them against the
 * reference by magnitude spectra, and probe asks libavformat for a file's container, codec, rate,
 * channels and length.
 */
#include "tests/plugins/audio/AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace audio_fixtures {
namespace {

// One speaker: base pitch in Hz, how far and how often it glides, syllables per second, and the
// frequency whose nearby harmonics are boosted.
struct Voice {
  double pitch;
  double glideDepth;
  double glideRate;
  double syllableRate;
  double formant;
};

constexpr Voice kVoices[] = {
    {120, 30, 0.8, 3.5, 700},
    {210, 40, 0.5, 4.5, 1100},
};

}  // namespace

double speechAt(double t, int voice) {
  const Voice& v = kVoices[voice % std::size(kVoices)];
  constexpr double kTwoPi = 2 * std::numbers::pi;
  // Phase of a pitch gliding as pitch + depth * sin(2 pi rate t), integrated in closed form so
  // that every sample rate sees the same sound.
  const double phase = kTwoPi * (v.pitch * t - v.glideDepth / (kTwoPi * v.glideRate) *
                                                   std::cos(kTwoPi * v.glideRate * t));
  // Harmonics up to about 3.4 kHz at the top of the glide: voice 0 peaks at 150 Hz and gets 22,
  // the highest at 3300 Hz.
  const int harmonics = static_cast<int>(3400 / (v.pitch + v.glideDepth));
  double sum = 0;
  double norm = 0;
  for (int k = 1; k <= harmonics; ++k) {
    const double detune = (k * v.pitch - v.formant) / 300;
    // Uses a 1 / k roll-off, raised up to three times near the formant with a 300 Hz width. For
    // voice 0, harmonic 6 at 720 Hz is 20 Hz off and gets about 3 / 6.
    const double amplitude = (1 + 2 * std::exp(-detune * detune)) / k;
    sum += amplitude * std::sin(k * phase);
    norm += amplitude;
  }
  const double syllable = std::pow(std::sin(std::numbers::pi * v.syllableRate * t), 2);
  // A pause of half a second in every 1.6 s, like breaths between phrases.
  const double inPhrase = std::fmod(t, 1.6);
  const double gate = inPhrase < 1.1 ? 1.0 : 0.0;
  // Dividing by the sum of the positive amplitudes keeps sum / norm within [-1, 1], so the output
  // stays within [-0.6, 0.6].
  return 0.6 * syllable * gate * sum / norm;
}

std::vector<double> speech(int sampleRate, size_t frames, int voice) {
  std::vector<double> out(frames);
  for (size_t i = 0; i < frames; ++i) out[i] = speechAt(static_cast<double>(i) / sampleRate, voice);
  return out;
}

std::vector<int16_t> toPcm16(const std::vector<double>& signal) {
  std::vector<int16_t> out(signal.size());
  std::transform(signal.begin(), signal.end(), out.begin(), [](double v) {
    // Clamps before scaling so out-of-range values saturate; -1 becomes -32767, not -32768.
    return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
  });
  return out;
}

std::string le16(uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string le32(uint32_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }

std::string fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int size) {
  const uint16_t blockAlign = channels * bits / 8;
  // The 40-byte form writes 0xFFFE as the format tag and carries the real tag in the extension; 18
  // adds only a zero extension size.
  std::string body = le16(size == 40 ? 0xFFFE : tag) + le16(channels) + le32(rate) +
                     le32(rate * blockAlign) + le16(blockAlign) + le16(bits);
  if (size == 18) body += le16(0);
  if (size == 40) {
    body += le16(22) + le16(bits) + le32(0);
    // Writes extension size 22, valid bits, zero channel mask, then the sub-format: the tag
    // widened to 32 bits followed by fixed bytes. The length is given so the zero bytes survive.
    body += le32(tag) + le16(0) + le16(0x10) + std::string("\x80\x00\x00\xaa\x00\x38\x9b\x71", 8);
  }
  return body;
}

std::string samplesBody(const std::vector<std::vector<double>>& channels, uint16_t tag,
                        uint16_t bits) {
  std::string out;
  // The frame count comes from the first channel, so channels must not be empty and the others
  // must be at least as long.
  for (size_t i = 0; i < channels.front().size(); ++i) {
    for (const auto& channel : channels) {
      const double v = std::clamp(channel[i], -1.0, 1.0);
      if (tag == 1 && bits == 8) {
        // 8-bit PCM is unsigned around 128: 0 gives 128, 1 gives 255, -1 gives 1.
        out += static_cast<char>(std::lround(v * 127 + 128));
      } else if (tag == 1 && bits == 16) {
        out += le16(static_cast<uint16_t>(std::lround(v * 32767)));
      } else if (tag == 1 && bits == 24) {
        // Keeps the low three bytes of the little-endian 32-bit value, which form the two's
        // complement 24-bit sample.
        out += le32(static_cast<uint32_t>(std::lround(v * 8388607))).substr(0, 3);
      } else if (tag == 1 && bits == 32) {
        out += le32(static_cast<uint32_t>(std::llround(v * 2147483647.0)));
      } else if (tag == 3 && bits == 32) {
        const float f = static_cast<float>(v);
        out.append(reinterpret_cast<const char*>(&f), 4);
      } else if (tag == 3 && bits == 64) {
        out.append(reinterpret_cast<const char*>(&v), 8);
      } else {
        out.append(bits / 8, '\0');
      }
    }
  }
  return out;
}

std::string riffFile(const std::vector<Chunk>& chunks) {
  std::string body = "WAVE";
  for (const auto& chunk : chunks) {
    // The chunk size excludes its pad byte; the pad keeps the next chunk on an even offset.
    body += chunk.id + le32(static_cast<uint32_t>(chunk.body.size())) + chunk.body;
    if (chunk.body.size() % 2) body += '\0';
  }
  // The RIFF size counts "WAVE" and every chunk with its pads, but not the 8 bytes before it.
  return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

std::string wav8k(const std::vector<int16_t>& samples) {
  std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  return riffFile({{"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", data}});
}

std::vector<int16_t> wavSamples(const std::string& wav) {
  // Shorter input gives nothing; an odd trailing byte is dropped by the halving.
  if (wav.size() < 48) return {};
  std::vector<int16_t> out((wav.size() - 48) / 2);
  std::copy_n(wav.data() + 48, out.size() * 2, reinterpret_cast<char*>(out.data()));
  return out;
}

namespace {

constexpr int kWindow = 256;

// Splits the signal into Hann-windowed, non-overlapping 256-sample frames starting at delay,
// dropping a trailing partial frame. Each frame is reduced to the magnitudes of DFT bins 0 to 128
// by a direct sum. Indexing the shared cos and sin table by k * i mod 256 gives every needed
// angle.
std::vector<double> spectrogram(const std::vector<int16_t>& signal, size_t delay) {
  static const auto twiddles = [] {
    std::vector<std::vector<double>> table(2, std::vector<double>(kWindow));
    for (int i = 0; i < kWindow; ++i) {
      table[0][i] = std::cos(2 * std::numbers::pi * i / kWindow);
      table[1][i] = std::sin(2 * std::numbers::pi * i / kWindow);
    }
    return table;
  }();
  std::vector<double> out;
  double windowed[kWindow];
  for (size_t start = delay; start + kWindow <= signal.size(); start += kWindow) {
    for (int i = 0; i < kWindow; ++i)
      windowed[i] = signal[start + i] * (0.5 - 0.5 * twiddles[0][i]);
    for (int k = 0; k <= kWindow / 2; ++k) {
      double re = 0, im = 0;
      for (int i = 0; i < kWindow; ++i) {
        const int t = (k * i) % kWindow;
        re += windowed[i] * twiddles[0][t];
        im -= windowed[i] * twiddles[1][t];
      }
      out.push_back(std::hypot(re, im));
    }
  }
  return out;
}

}  // namespace

double spectralSimilarity(const std::vector<int16_t>& reference,
                          const std::vector<int16_t>& decoded) {
  const std::vector<double> a = spectrogram(reference, 0);
  double best = 0;
  // Tries delays 0, 16, 32, 48 and 64 and keeps the best. Frames past the shorter spectrogram are
  // ignored, and a silent input leaves 0.
  for (size_t delay = 0; delay <= 64; delay += 16) {
    const std::vector<double> b = spectrogram(decoded, delay);
    double cross = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      cross += a[i] * b[i];
      aa += a[i] * a[i];
      bb += b[i] * b[i];
    }
    if (aa > 0 && bb > 0) best = std::max(best, cross / std::sqrt(aa * bb));
  }
  return best;
}

std::optional<Probe> probe(const std::filesystem::path& path) {
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  // avformat_close_input takes a pointer to the pointer, hence the wrapper; the guard closes the
  // input on every return after a successful open.
  auto closer = [](AVFormatContext* c) { avformat_close_input(&c); };
  std::unique_ptr<AVFormatContext, decltype(closer)> context(raw, closer);
  if (avformat_find_stream_info(raw, nullptr) < 0 || raw->nb_streams < 1) return std::nullopt;
  const AVStream* stream = raw->streams[0];
  const AVCodecParameters* codec = stream->codecpar;
  Probe result;
  result.format = raw->iformat->name;
  result.codec = avcodec_get_name(codec->codec_id);
  result.sampleRate = codec->sample_rate;
  result.channels = codec->ch_layout.nb_channels;
  AVPacket* packet = av_packet_alloc();
  int64_t ticks = 0;
  while (av_read_frame(raw, packet) >= 0) {
    if (packet->stream_index == 0) ticks += packet->duration;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // Packet durations are in the stream's time-base ticks: 16000 ticks at 1/8000 give 2 seconds.
  result.seconds = static_cast<double>(ticks) * av_q2d(stream->time_base);
  return result;
}

}  // namespace audio_fixtures
