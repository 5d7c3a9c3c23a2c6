#pragma once

#include <cstdio>
#include <string>

namespace omvi::testing {

struct CommandRun {
  std::string output;
  int status = -1;  // as pclose gives it (WIFEXITED, WEXITSTATUS); -1 when it could not start
};

// What a shell command printed on standard output, and how it ended.
inline CommandRun runCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096] = {};
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  run.status = ::pclose(pipe);
  return run;
}

// What a shell command printed on standard output (the platform's tools: readelf, nm, objdump,
// ffprobe).
inline std::string commandOutput(const std::string& command) { return runCommand(command).output; }

}  // namespace omvi::testing
