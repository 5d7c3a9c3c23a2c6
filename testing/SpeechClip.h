#pragma once

// Spoken test phrases: synthesised with flite (its voices "slt", "rms", "awb") into WAV files,
// joined with silence between them by ffmpeg, and a loose comparison of what a recogniser heard
// with what was said. Header-only; for tests and benchmarks.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace omvi::testing::speech {

inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Says `phrase` in `voice` into the WAV `path`; false when flite failed.
inline bool synthesize(const std::string& phrase, const std::filesystem::path& path,
                       const std::string& voice = "slt") {
  const std::string command = "flite -voice " + shellQuoted(voice) + " -t " + shellQuoted(phrase) +
                              " -o " + shellQuoted(path.string()) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

// The clips one after the other with `gapSeconds` of silence after each (the last included), as
// 16 kHz mono WAV; false when ffmpeg failed.
inline bool join(const std::vector<std::filesystem::path>& clips, double gapSeconds,
                 const std::filesystem::path& path) {
  std::string inputs, filter;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    inputs += " -i " + shellQuoted(clips[i].string());
    filter += "[" + std::to_string(i) +
              ":a]aresample=16000,apad=pad_dur=" + std::to_string(gapSeconds) + "[a" +
              std::to_string(i) + "];";
  }
  for (std::size_t i = 0; i < clips.size(); ++i) filter += "[a" + std::to_string(i) + "]";
  filter += "concat=n=" + std::to_string(clips.size()) + ":v=0:a=1[out]";
  const std::string command = "ffmpeg -nostdin -loglevel error -y" + inputs + " -filter_complex " +
                              shellQuoted(filter) + " -map '[out]' -ac 1 " +
                              shellQuoted(path.string());
  return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

// Lower-case words without punctuation.
inline std::vector<std::string> words(const std::string& text) {
  std::string clean;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    clean += std::isalnum(u) || c == '\'' ? static_cast<char>(std::tolower(u)) : ' ';
  }
  std::istringstream in(clean);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The share of the phrase's words found in the heard text (0 to 1).
inline double wordOverlap(const std::string& phrase, const std::string& heard) {
  const auto said = words(phrase);
  if (said.empty()) return 0;
  const auto got = words(heard);
  const std::set<std::string> heardSet(got.begin(), got.end());
  const auto found = std::count_if(said.begin(), said.end(),
                                   [&](const std::string& w) { return heardSet.count(w) > 0; });
  return double(found) / double(said.size());
}

}  // namespace omvi::testing::speech
