#pragma once

// Files and folder trees for tests: write and read whole files, seeded random contents, a
// snapshot of a tree to compare two trees in one assertion, and the first word a tool prints.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "testing/CommandOutput.h"

namespace omvi::testing {

inline void writeFile(const std::filesystem::path& path, const std::string& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// Whole files in one read (an iterator call per byte is slow for camera-size files in a sanitized
// debug build); empty when the file cannot be read.
template <typename Bytes>
Bytes readWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return {};
  std::ifstream in(path, std::ios::binary);
  Bytes data(static_cast<std::size_t>(size), 0);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

inline std::string readFile(const std::filesystem::path& path) {
  return readWholeFile<std::string>(path);
}

inline std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
  return readWholeFile<std::vector<std::uint8_t>>(path);
}

inline std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xff);
  return out;
}

// Relative path -> contents ("/" for folders, "->target" for links) of everything under `root`.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      out[rel] = "->" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "/";
    } else {
      out[rel] = readFile(it->path());
    }
  }
  return out;
}

// The first word that the shell command `command` prints ("md5sum 'a'" -> the digest).
inline std::string firstWordOf(const std::string& command) {
  const std::string out = commandOutput(command);
  return out.substr(0, out.find_first_of(" \n"));
}

}  // namespace omvi::testing
