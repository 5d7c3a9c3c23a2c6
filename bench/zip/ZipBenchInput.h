#pragma once

// Seeded inputs of the zip feature's benchmarks: a folder tree of text, binary and tiny files,
// and a video clip with sound.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "testing/ExportClip.h"

namespace zip_bench {

namespace fs = std::filesystem;

// Words drawn from a small vocabulary: compresses like source code and documents.
inline std::string textOf(std::mt19937& random, std::size_t bytes) {
  static const char* kWords[] = {"the",   "zip",    "archive", "page",  "runtime", "plugin",
                                 "image", "return", "const",   "value", "folder",  "entry",
                                 "{",     "}",      "(",       ");",    "\n",      "    "};
  std::string out;
  out.reserve(bytes + 16);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  while (out.size() < bytes) {
    out += kWords[pick(random)];
    out += ' ';
  }
  out.resize(bytes);
  return out;
}

inline int makeTree(const fs::path& root, double megabytes) {
  std::mt19937 random(2024);
  const std::size_t total = static_cast<std::size_t>(megabytes * 1024 * 1024);
  std::size_t written = 0;
  for (int n = 0; written < total; ++n) {
    fs::path folder = root / ("dir" + std::to_string(n % 40)) / ("sub" + std::to_string(n % 7));
    fs::create_directories(folder);
    std::string data;
    switch (n % 10) {
      case 0:
      case 1:
      case 2:
      case 3:  // text, 4 KB to 300 KB
        data = textOf(random, 4000 + random() % 300000);
        break;
      case 4:
      case 5:
      case 6: {  // already compressed media, 20 KB to 600 KB
        data.resize(20000 + random() % 600000);
        for (char& c : data) c = static_cast<char>(random());
        break;
      }
      default:  // small files
        data = textOf(random, 100 + random() % 4000);
        break;
    }
    std::ofstream(folder / ("file" + std::to_string(n) + ".dat"), std::ios::binary) << data;
    written += data.size();
  }
  return 0;
}

// One file of text and already compressed data in the tree's proportions, a megabyte at a time.
inline int makeFile(const fs::path& path, double megabytes) {
  std::mt19937 random(2025);
  std::ofstream out(path, std::ios::binary);
  const auto blocks = static_cast<std::size_t>(megabytes);
  std::string data;
  for (std::size_t n = 0; n < blocks && out; ++n) {
    if (n % 10 < 6) {
      data = textOf(random, 1u << 20);
    } else {
      data.resize(1u << 20);
      for (char& c : data) c = static_cast<char>(random());
    }
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  return out ? 0 : 1;
}

// A clip of noisy frames at a high bit rate with a stereo tone, from the shared media-clip writer.
inline int makeVideo(const fs::path& path, int width, int height, int fps, double seconds) {
  omvi::testing::clip::ClipOptions options;
  options.width = width;
  options.height = height;
  options.fps = fps;
  options.frames = static_cast<int>(seconds * fps);
  options.withAudio = true;
  try {
    omvi::testing::clip::writeClip(path, options);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make-video: %s\n", failure.what());
    return 1;
  }
  return 0;
}

}  // namespace zip_bench
