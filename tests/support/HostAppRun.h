#pragma once

// The one runner of hostapp for end-to-end tests: a whole page script at once (runHostApp), or a
// page that collects calls and plays them in runs (HostAppPage), both on one process runner.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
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
  // Every result a callback id was answered with, in order.
  std::vector<Json> answers(const std::string& callbackId) const {
    std::vector<Json> out;
    for (const auto& line : lines) {
      if (line.value("callback", "") == callbackId) out.push_back(line["result"]);
    }
    return out;
  }
  // The message of the first answer to a callback id; null when there was none.
  Json message(const std::string& callbackId) const {
    const Json result = answer(callbackId);
    return result.is_object() ? result.value("message", Json()) : Json();
  }
  // The answer of the `index`th synchronous call, as it came; null when there was none.
  Json sync(std::size_t index) const {
    for (const auto& line : lines) {
      if (line.contains("sync") && index-- == 0) return line["sync"];
    }
    return nullptr;
  }
  // `key` of each output line that has it, in order ("found", "dump" ...).
  std::vector<Json> values(const std::string& key) const {
    std::vector<Json> out;
    for (const auto& line : lines) {
      if (line.contains(key)) out.push_back(line[key]);
    }
    return out;
  }
  // What hostapp printed, a line each, for failure messages.
  std::string output() const {
    std::string text;
    for (const auto& line : lines) text.append(line.dump()).push_back('\n');
    for (const auto& line : unparsed) text.append(line).push_back('\n');
    return text;
  }
  // The lines of standard error about script line `line` (each "line N: ..."), in order.
  std::vector<std::string> errorsOfLine(int line) const {
    std::vector<std::string> out;
    const std::string mark = "line " + std::to_string(line) + ": ";
    std::size_t start = 0;
    while (start < errors.size()) {
      std::size_t end = errors.find('\n', start);
      if (end == std::string::npos) end = errors.size();
      const std::string text = errors.substr(start, end - start);
      if (auto at = text.find(mark); at != std::string::npos) out.push_back(text.substr(at));
      start = end + 1;
    }
    return out;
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

// Expects the run to have ended well with `warning` as the end of a line of its standard error,
// or, for nullptr, with no warning at all.
void expectWarning(const HostRun& run, const char* warning);

struct HostAppOptions {
  // Appends a wait until nothing is left to run.
  bool waitForIdle = true;
  // Further command-line arguments, already quoted for the shell.
  std::string extraArguments{};
  // Runs before hostapp in the same shell (limits, traps).
  std::string shellPrefix{};
};

// Runs hostapp at `hostapp` on the page script file `script` with the data folder `data`,
// standard error to `errors`. `started` hears the process id before the first line; `line` hears
// every output line as it comes. With `peakResidentBytes`, hostapp runs under a watcher that
// takes its peak resident memory from its exit statistics (`started` then hears the watcher's
// id). The exit status; -1 when it did not exit normally.
int streamHostApp(const std::string& hostapp, const std::filesystem::path& data,
                  const std::filesystem::path& script, const std::filesystem::path& errors,
                  const HostAppOptions& options, const std::function<void(int pid)>& started,
                  const std::function<void(const std::string& line)>& line,
                  std::uint64_t* peakResidentBytes = nullptr);

// Plays `script` in the hostapp at `hostapp` with the data folder `data`; the script and standard
// error are kept in `workFolder`.
HostRun runHostApp(const std::string& hostapp, const std::string& script,
                   const std::filesystem::path& data, const std::filesystem::path& workFolder,
                   HostAppOptions options = {});

// Plays the "File" feature of a page through the real hostapp program: calls are collected into a
// page script (each asynchronous call followed by a wait for its callback), hostapp runs it as a
// subprocess on a data folder, and the answers are read back from its output lines.
class HostAppPage {
 public:
  HostAppPage(std::filesystem::path hostapp, std::filesystem::path data)
      : hostapp_(std::move(hostapp)), data_(std::move(data)) {}

  // Learns the four roots' paths by a first run; false (with the reason) when it fails.
  bool start(std::string& reason);

  const std::string& www() { return roots_[1]; }
  const std::string& doc() { return roots_[2]; }
  const std::string& documents() { return roots_[3]; }
  const std::string& downloads() { return roots_[4]; }

  // An asynchronous call with `params` as argument 1; answers the callback id it uses.
  std::string call(const std::string& action, const Json& params) {
    return callWith(action, Json::array({"cb" + std::to_string(++calls_), params}));
  }

  // An asynchronous call with these arguments; argument 0 is the callback id.
  std::string callWith(const std::string& action, const Json& args) {
    const std::string cb = args.at(0).get<std::string>();
    script_.push_back(Json{{"exec", "File"}, {"action", action}, {"args", args}}.dump());
    script_.push_back(Json{{"wait", "callback"}, {"callback", cb}, {"timeout", 60}}.dump());
    return cb;
  }

  // A synchronous call; answers the index of its answer.
  std::size_t sync(const std::string& action, const Json& args) {
    script_.push_back(Json{{"execSync", "File"}, {"action", action}, {"args", args}}.dump());
    return syncCount_++;
  }

  // Plays the script collected since the last run; `shellPrefix` runs before hostapp in the same
  // shell (limits, traps). False when hostapp reports a failed line or exits badly.
  bool run(const std::string& shellPrefix = "") { return run(shellPrefix, nullptr, nullptr); }

  // The same with lines written by `more` after the collected ones, and every output line handed
  // to `take` first: a line it takes is not kept. For scripts and answers too large to hold.
  bool run(const std::string& shellPrefix, const std::function<void(std::ostream&)>& more,
           const std::function<bool(const Json&)>& take);

  // The answer to a callback of the last run: {"status", "message", "keepCallback"}.
  Json result(const std::string& cb) const {
    auto it = answers_.find(cb);
    return it == answers_.end() ? Json() : it->second;
  }
  Json message(const std::string& cb) const { return result(cb).value("message", Json()); }
  Json syncAnswer(std::size_t index) const {
    return index < syncAnswers_.size() ? syncAnswers_[index] : Json("<no answer>");
  }
  const std::vector<Json>& lines() const { return lines_; }
  // The highest resident memory hostapp had in the last run, whenever it came; 0 when unknown.
  std::uint64_t peakResidentBytes() const { return peakResident_; }
  const std::string& errors() const { return stderr_; }

  // GoogleTest expectations on an answer of the last run.
  void expectError(const std::string& cb, long code, const std::string& text) const;
  void expectOK(const std::string& cb) const;

 private:
  std::filesystem::path hostapp_;
  std::filesystem::path data_;
  std::map<int, std::string> roots_;
  std::vector<std::string> script_;
  std::size_t syncCount_ = 0;
  int calls_ = 0;
  std::vector<Json> lines_;
  std::map<std::string, Json> answers_;
  std::vector<Json> syncAnswers_;
  std::string stderr_;
  std::uint64_t peakResident_ = 0;
};

}  // namespace omvi::testing
