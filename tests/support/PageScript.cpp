/*
 * Builds page scripts as newline-separated JSON commands and plays them in hostapp, either whole
 * through runHostApp or a phase at a time through a named pipe. PageScript keeps the text, the
 * offset where its last line starts (used by with() to rewrite that line) and a counter that
 * call() uses to number callback ids. PlayOptions become runner options, and empty paths fall back
 * to the current test's sandbox.
 */
#include "tests/support/PageScript.h"

#include <fstream>
#include <iterator>

#include "tests/support/ScriptPipe.h"
#include "tests/support/TestSandbox.h"

namespace omvi::testing {

PageScript& PageScript::line(const Json& command) { return raw(command.dump()); }

PageScript& PageScript::raw(const std::string& text) {
  // Records where this line starts before appending it, so that with() can find and replace it.
  last_ = text_.size();
  text_ += text;
  text_ += '\n';
  return *this;
}

PageScript& PageScript::with(const Json& fields) {
  // Parses without throwing, so a last line that is not a JSON object (a raw() line, or an empty
  // script) is left as it is.
  Json last = Json::parse(text_.substr(last_), nullptr, false);
  if (!last.is_object()) return *this;
  // update overwrites existing keys: with({"page": 2}) on {"exec": "a", "page": 1} gives page 2.
  last.update(fields);
  // Truncating to the line's start and adding the line again through line() keeps `last_` on the
  // rewritten line.
  text_.resize(last_);
  return line(last);
}

PageScript& PageScript::exec(const std::string& feature, const std::string& action,
                             const Json& args) {
  return line({{"exec", feature}, {"action", action}, {"args", args}});
}

PageScript& PageScript::execSync(const std::string& feature, const std::string& action,
                                 const Json& args) {
  return line({{"execSync", feature}, {"action", action}, {"args", args}});
}

std::string PageScript::call(const std::string& feature, const std::string& action,
                             const Json& options, double timeout) {
  // The pre-increment makes the first id "cb1".
  const std::string id = "cb" + std::to_string(++calls_);
  exec(feature, action, Json::array({id, options}));
  wait(id, timeout);
  return id;
}

PageScript& PageScript::wait(const std::string& callbackId, double timeout) {
  Json command{{"wait", "callback"}, {"callback", callbackId}};
  // A timeout of 0 or less adds no key, so hostapp keeps its own timeout.
  if (timeout > 0) command["timeout"] = timeout;
  return line(command);
}

PageScript& PageScript::waitIdle() { return line({{"wait", "idle"}}); }

PageScript& PageScript::tap(const Json& target) { return line({{"tap", target}}); }

PageScript& PageScript::advance(double seconds) { return line({{"advance", seconds}}); }

PageScript& PageScript::screenshot(const std::filesystem::path& path) {
  return line({{"screenshot", path.string()}});
}

PageScript& PageScript::find(const Json& what) { return line({{"find", what}}); }

PageScript& PageScript::event(const std::string& name, const Json& fields) {
  Json command{{"event", name}};
  command.update(fields);
  return line(command);
}

PageScript& PageScript::operator+=(const PageScript& more) {
  // An empty script is skipped so that `last_` stays on this script's last line instead of moving
  // past the end.
  if (more.text_.empty()) return *this;
  // Shifts the other script's offset by this text's length: a 10-byte script joined with one whose
  // last line starts at 4 puts `last_` at 14.
  last_ = text_.size() + more.last_;
  text_ += more.text_;
  // Adds the other script's count so that later call() ids continue after both scripts.
  calls_ += more.calls_;
  return *this;
}

namespace {

// The runner's options for a play in `work`, where the device profile is written.
HostAppOptions runOptionsOf(const PlayOptions& options, const std::filesystem::path& work) {
  HostAppOptions run;
  run.waitForIdle = options.waitForIdle;
  run.shellPrefix = options.shellPrefix;
  // The clock flag is assigned rather than appended, so it starts the argument string. The device
  // profile goes to a file in `work` and is passed by path in single quotes.
  if (options.manualClock) run.extraArguments = "--manual-clock";
  if (!options.device.is_null()) {
    const std::filesystem::path profile = work / "device.json";
    std::ofstream(profile) << options.device.dump();
    run.extraArguments += " --device '" + profile.string() + "'";
  }
  if (!options.arguments.empty()) run.extraArguments += " " + options.arguments;
  return run;
}

std::filesystem::path workOf(const PlayOptions& options) {
  return options.work.empty() ? sandbox() : options.work;
}

std::filesystem::path dataOf(const PlayOptions& options) {
  return options.data.empty() ? sandbox() / "data" : options.data;
}

std::string hostAppOf(const PlayOptions& options) {
  return options.hostapp.empty() ? OMVI_DEFAULT_HOSTAPP : options.hostapp;
}

}  // namespace

HostRun PageScript::play(const PlayOptions& options) const {
  // One folder is worked out once and serves both the device profile and the run.
  const std::filesystem::path work = workOf(options);
  return runHostApp(hostAppOf(options), text_, dataOf(options), work, runOptionsOf(options, work));
}

void ScriptPhases::write(const PageScript& phase) { pipe_.write(phase.text()); }

void ScriptPhases::finish() { pipe_.finish(); }

HostRun playInPhases(const PageScript& first, const PlayOptions& options,
                     const std::function<void(const Json& line, ScriptPhases& phases)>& heard) {
  const std::filesystem::path work = workOf(options);
  HostAppOptions runOptions = runOptionsOf(options, work);
  // A phased run must not end with an idle wait, because its script ends only when the pipe is
  // finished.
  runOptions.waitForIdle = false;
  HostRun run;
  // The pipe is opened only if mkfifo succeeds, so an existing file at this path leaves the pipe
  // closed and the run fails below.
  ScriptPipe pipe(work / "script.fifo");
  if (!pipe.isOpen()) {
    ADD_FAILURE() << "no named pipe in " << work;
    return run;
  }
  ScriptPhases phases(pipe);
  phases.write(first);
  const std::filesystem::path errors = work / "stderr.txt";
  // The first callback stores hostapp's pid in the phases handle, which playInPhases can write to
  // as a friend, so that `heard` can look at the process.
  run.status = streamHostApp(
      hostAppOf(options), dataOf(options), pipe.path(), errors, runOptions,
      [&phases](int pid) { phases.pid_ = pid; },
      [&](const std::string& text) {
        Json line = Json::parse(text, nullptr, false);
        // Text that is not JSON is kept apart and ends the script, because closing the pipe lets
        // hostapp reach the end of its input.
        if (line.is_discarded()) {
          run.unparsed.push_back(text);
          pipe.finish();
          return;
        }
        run.lines.push_back(std::move(line));
        // This reference stays valid while `heard` runs, because nothing else is pushed to
        // run.lines until `heard` returns.
        const Json& heardLine = run.lines.back();
        // Non-objects, and lines carrying "error" or "line", end the script before `heard` sees
        // them.
        if (!heardLine.is_object() || heardLine.contains("error") || heardLine.contains("line")) {
          pipe.finish();
          return;
        }
        heard(heardLine, phases);
      });
  // Finishing again is harmless, because finish closes only a descriptor that is still open.
  pipe.finish();
  std::ifstream in(errors);
  // hostapp's standard error went to stderr.txt in the work folder and is read back once the run
  // has ended.
  run.errors.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

}  // namespace omvi::testing
