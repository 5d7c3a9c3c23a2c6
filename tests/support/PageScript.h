#pragma once

// The one page-script builder of the end-to-end tests: lines of any feature's calls, waits and
// user acts, played in hostapp by the shared runner, the output lines handed back parsed.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"

namespace omvi::testing {

// How a script is played. Empty paths take the running test's sandbox.
struct PlayOptions {
  // The program; empty: the hostapp built with the tests.
  std::string hostapp{};
  // The data folder; empty: "data" in the sandbox.
  std::filesystem::path data{};
  // Where the script, the device profile and standard error are kept; empty: the sandbox.
  std::filesystem::path work{};
  // Time moves only by the script's "advance" lines.
  bool manualClock = true;
  // The device profile; null: the default device.
  Json device = nullptr;
  // Further command-line arguments, already quoted for the shell.
  std::string arguments{};
  // Runs before hostapp in the same shell (limits, traps).
  std::string shellPrefix{};
  // Ends the script with a wait until nothing is left to run.
  bool waitForIdle = true;
};

class PageScript {
 public:
  PageScript() = default;
  // The commands, a line each.
  explicit PageScript(const std::vector<Json>& commands) {
    for (const Json& command : commands) line(command);
  }

  // Any command, as a JSON object.
  PageScript& line(const Json& command);
  // A line put in the script as it stands (for lines that are not valid commands).
  PageScript& raw(const std::string& text);
  // Merges `fields` into the last line ("page", "thread", "timeout" ...).
  PageScript& with(const Json& fields);

  // A call of `action` of `feature` with `args`.
  PageScript& exec(const std::string& feature, const std::string& action, const Json& args);
  PageScript& execSync(const std::string& feature, const std::string& action, const Json& args);
  // A call whose arguments are [callback id, options], the ids numbered "cb1", "cb2" ... in this
  // script, then a wait for its answer. Answers the id.
  std::string call(const std::string& feature, const std::string& action, const Json& options,
                   double timeout = 0);
  // Waits for an answer to `callbackId`; a timeout of 0 keeps hostapp's.
  PageScript& wait(const std::string& callbackId, double timeout = 0);
  // Waits until nothing is left to run.
  PageScript& waitIdle();
  // A tap on a text, a point or a view found by class, tag or text.
  PageScript& tap(const Json& target);
  // Moves the manual clock.
  PageScript& advance(double seconds);
  PageScript& screenshot(const std::filesystem::path& path);
  PageScript& find(const Json& what);
  // A simulated device's event: {"event": name, ...fields}.
  PageScript& event(const std::string& name, const Json& fields = Json::object());

  PageScript& operator+=(const PageScript& more);
  friend PageScript operator+(PageScript script, const PageScript& more) {
    script += more;
    return script;
  }

  // The script, a command a line.
  const std::string& text() const { return text_; }
  // The number the next line gets (lines count from 1).
  int nextLine() const {
    return static_cast<int>(std::count(text_.begin(), text_.end(), '\n')) + 1;
  }
  bool empty() const { return text_.empty(); }

  // Plays the script in hostapp.
  HostRun play(const PlayOptions& options = {}) const;

 private:
  std::string text_;
  // Where the last line starts in `text_`.
  std::size_t last_ = 0;
  // The numbered calls so far.
  int calls_ = 0;
};

class ScriptPipe;

// A run fed its script a phase at a time (playInPhases). While hostapp waits for the next phase,
// a test can look at its process.
class ScriptPhases {
 public:
  explicit ScriptPhases(ScriptPipe& pipe) : pipe_(pipe) {}
  // hostapp's process id.
  int pid() const { return pid_; }
  void write(const PageScript& phase);
  // Ends the script: hostapp runs what it has and exits.
  void finish();

 private:
  friend HostRun playInPhases(const PageScript&, const PlayOptions&,
                              const std::function<void(const Json&, ScriptPhases&)>&);
  ScriptPipe& pipe_;
  int pid_ = -1;
};

// Plays `first` in hostapp through a named pipe; `heard` hears each output line as it comes and
// writes the next phase or ends the script. A line that is not a JSON object, a failed line or a
// refused call ends the script before it is heard. No wait is added at the end.
HostRun playInPhases(const PageScript& first, const PlayOptions& options,
                     const std::function<void(const Json& line, ScriptPhases& phases)>& heard);

// Scripts of one line, to be joined with +.
inline PageScript line(const Json& command) { return PageScript().line(command); }
inline PageScript exec(const std::string& feature, const std::string& action, const Json& args) {
  return PageScript().exec(feature, action, args);
}
inline PageScript execSync(const std::string& feature, const std::string& action,
                           const Json& args) {
  return PageScript().execSync(feature, action, args);
}
inline PageScript waitFor(const std::string& callbackId, double timeout = 0) {
  return PageScript().wait(callbackId, timeout);
}

}  // namespace omvi::testing
