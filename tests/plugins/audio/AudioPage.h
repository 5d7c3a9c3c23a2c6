#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "testing/CommandOutput.h"
#include "testing/MediaProbe.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

// Page scripts of the "Audio" feature for hostapp on the manual clock, and what the tests read
// back: media facts from ffprobe, samples decoded by ffmpeg, the spans where sound is heard.
namespace audio_page {

namespace fs = std::filesystem;

// The shared builder with the feature's calls; waits give up after 30 seconds unless told.
class Script : public omvi::testing::PageScript {
 public:
  Script& line(const Json& json) {
    PageScript::line(json);
    return *this;
  }
  Script& record(const std::string& id, const std::string& cb, const Json& options) {
    return recorder("record", Json::array({id, cb, options}));
  }
  Script& recorder(const std::string& op, const Json& args) {
    exec("Audio", "RecorderExecMethod", {op, args});
    return *this;
  }
  Script& player(const std::string& op, const Json& args) {
    exec("Audio", "AudioExecMethod", {op, args});
    return *this;
  }
  Script& sync(const std::string& op, const Json& args) {
    execSync("Audio", "AudioSyncExecMethod", {op, args});
    return *this;
  }
  Script& create(const std::string& id, const Json& options) {
    return sync("CreatePlayer", Json::array({id, options}));
  }
  // A player that hears `events` from the start: made without a source, listened to, then given
  // its source and options (an item may report before the next line of a script is read).
  Script& open(const std::string& id, const Json& options,
               std::initializer_list<const char*> events) {
    create(id, Json::object());
    listen(id, events);
    return player("setStyles", Json::array({id, options}));
  }
  // Listeners answer "<id>-<event>".
  Script& listen(const std::string& id, std::initializer_list<const char*> events) {
    for (const char* event : events) {
      player("addEventListener", Json::array({id, event, id + "-" + event}));
    }
    return *this;
  }
  Script& advance(double seconds) {
    PageScript::advance(seconds);
    return *this;
  }
  Script& wait(const std::string& cb, double timeout = 30) {
    PageScript::wait(cb, timeout);
    return *this;
  }
  Script& event(const Json& json) { return line(json); }
};

inline fs::path workFolder() { return omvi::testing::sandbox(); }
inline fs::path dataFolder() { return workFolder() / "data"; }
inline fs::path docFolder() { return dataFolder() / "apps" / "omviapp" / "doc"; }

// Plays the script in hostapp on the manual clock, with a device profile when given.
inline omvi::testing::HostRun play(const Script& script, const Json& profile = Json()) {
  return script.play({.data = dataFolder(), .work = workFolder(), .device = profile});
}

// {"codec", "rate", "channels", "duration"} of the first audio stream, as ffprobe reads the file.
inline Json probe(const fs::path& path) {
  const auto media = omvi::testing::MediaProbe::of(path);
  if (!media.read || media.count("audio") == 0) return Json();
  const auto audio = media.first("audio");
  return Json{{"codec", audio.codec},
              {"rate", audio.sampleRate},
              {"channels", audio.channels},
              {"duration", media.duration}};
}

// The file's sound mixed to mono floats at `rate`, decoded by ffmpeg.
struct Pcm {
  int rate = 0;
  std::vector<float> samples;
  double seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
};
inline Pcm decode(const fs::path& path, int rate = 48000) {
  const std::string raw =
      omvi::testing::commandOutput("ffmpeg -v error -i '" + path.string() +
                                   "' -f f32le -ac 1 -ar " + std::to_string(rate) + " -");
  Pcm pcm;
  pcm.rate = rate;
  pcm.samples.resize(raw.size() / sizeof(float));
  std::memcpy(pcm.samples.data(), raw.data(), pcm.samples.size() * sizeof(float));
  return pcm;
}

inline float peak(const Pcm& pcm) {
  float top = 0;
  for (float s : pcm.samples) top = std::max(top, std::abs(s));
  return top;
}

// Where sound is heard: 10 ms windows above `threshold` RMS, gaps under 40 ms closed.
inline std::vector<std::pair<double, double>> soundSpans(const Pcm& pcm, double threshold = 0.01) {
  const std::size_t window = static_cast<std::size_t>(pcm.rate / 100);
  std::vector<std::pair<double, double>> spans;
  for (std::size_t at = 0; at + window <= pcm.samples.size(); at += window) {
    double sum = 0;
    for (std::size_t i = at; i < at + window; ++i) sum += pcm.samples[i] * pcm.samples[i];
    if (std::sqrt(sum / window) < threshold) continue;
    const double begin = static_cast<double>(at) / pcm.rate;
    const double end = static_cast<double>(at + window) / pcm.rate;
    if (!spans.empty() && begin - spans.back().second < 0.04) {
      spans.back().second = end;
    } else {
      spans.emplace_back(begin, end);
    }
  }
  return spans;
}

inline double soundSeconds(const Pcm& pcm) {
  double total = 0;
  for (const auto& [begin, end] : soundSpans(pcm)) total += end - begin;
  return total;
}

// The frequency of a tone between two moments, from its zero crossings.
inline double frequency(const Pcm& pcm, double begin, double end) {
  const std::size_t from = static_cast<std::size_t>(begin * pcm.rate);
  const std::size_t to = std::min(pcm.samples.size(), static_cast<std::size_t>(end * pcm.rate));
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if ((pcm.samples[i - 1] < 0) != (pcm.samples[i] < 0)) ++crossings;
  }
  return crossings / 2.0 / (static_cast<double>(to - from) / pcm.rate);
}

// A 16-bit WAV of a sine tone.
inline void writeToneWav(const fs::path& path, double hertz, double seconds, int rate = 44100,
                         int channels = 1, double amplitude = 0.5) {
  fs::create_directories(path.parent_path());
  const std::uint32_t frames = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t bytes = frames * channels * 2;
  std::ofstream out(path, std::ios::binary);
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  out << "RIFF";
  put(36 + bytes, 4);
  out << "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * 2, 4);
  put(channels * 2, 2);
  put(16, 2);
  out << "data";
  put(bytes, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(
        std::lrint(amplitude * 32767 * std::sin(2 * M_PI * hertz * i / rate)));
    for (int c = 0; c < channels; ++c) put(static_cast<std::uint16_t>(v), 2);
  }
}

}  // namespace audio_page
