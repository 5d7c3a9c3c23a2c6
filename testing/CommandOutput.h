#pragma once

#include <cstdio>
#include <string>

namespace omvi::testing {

// What a shell command printed on standard output (the platform's tools: readelf, nm, objdump,
// ffprobe).
inline std::string commandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

}  // namespace omvi::testing
