#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace omvi::testing {

// What one hostapp run printed: its exit status, its JSON lines and its standard error.
struct HostRun {
  int status = -1;
  std::vector<Json> lines;
  std::string errors;
  // Output lines that were not JSON (hostapp prints none).
  std::vector<std::string> unparsed;

  // The output lines that have `key`.
  std::vector<Json> with(const std::string& key) const {
    std::vector<Json> out;
    for (const auto& line : lines) {
      if (line.contains(key)) out.push_back(line);
    }
    return out;
  }

  // The synchronous answers in order ("<nil>" for none).
  std::vector<std::string> syncAnswers() const {
    std::vector<std::string> out;
    for (const auto& line : lines) {
      if (!line.contains("sync")) continue;
      out.push_back(line["sync"].is_string() ? line["sync"].get<std::string>() : "<nil>");
    }
    return out;
  }
  // The first answer to a callback id; null when there was none.
  Json answer(const std::string& callbackId) const {
    for (const auto& line : lines) {
      if (line.value("callback", "") == callbackId) return line["result"];
    }
    return nullptr;
  }
  // The last result each callback id was answered with.
  std::map<std::string, Json> callbacks() const {
    std::map<std::string, Json> out;
    for (const auto& line : lines) {
      if (line.contains("callback")) out[line["callback"].get<std::string>()] = line["result"];
    }
    return out;
  }
};

inline std::string execLine(const std::string& feature, const std::string& action,
                            const Json& args) {
  return Json{{"exec", feature}, {"action", action}, {"args", args}}.dump() + "\n";
}

inline std::string execSyncLine(const std::string& feature, const std::string& action,
                                const Json& args) {
  return Json{{"execSync", feature}, {"action", action}, {"args", args}}.dump() + "\n";
}

struct HostAppOptions {
  // Appends a wait until nothing is left to run.
  bool waitForIdle = true;
  // Further command-line arguments, already quoted for the shell.
  std::string extraArguments;
};

// Plays `script` in the hostapp at `hostapp` with the data folder `data`; the script and standard
// error are kept in `workFolder`.
inline HostRun runHostApp(const std::string& hostapp, const std::string& script,
                          const std::filesystem::path& data,
                          const std::filesystem::path& workFolder, HostAppOptions options = {}) {
  const auto scriptPath = workFolder / "script.jsonl";
  const auto errorsPath = workFolder / "stderr.txt";
  std::ofstream(scriptPath) << script << (options.waitForIdle ? "{\"wait\": \"idle\"}\n" : "");
  const std::string command = "'" + hostapp + "' --data '" + data.string() + "' " +
                              options.extraArguments + " '" + scriptPath.string() + "' 2>'" +
                              errorsPath.string() + "'";
  HostRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded()) {
      run.unparsed.push_back(line);
    } else {
      run.lines.push_back(json);
    }
  }
  std::ifstream errors(errorsPath);
  run.errors.assign(std::istreambuf_iterator<char>(errors), {});
  return run;
}

}  // namespace omvi::testing
