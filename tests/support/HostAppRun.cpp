/*
 * Drives the hostapp binary as a shell subprocess and turns its output lines into JSON for tests.
 * streamHostApp is the single runner: it builds the shell command, reads lines through popen and
 * hands each one to a callback. runHostApp and HostAppPage::run each write a script file, call
 * that runner and collect the parsed lines. HostAppPage::start uses run once to learn the four
 * file-system roots before later calls are collected, and the expect helpers turn collected
 * answers into GoogleTest expectations.
 */
#include "tests/support/HostAppRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

namespace omvi::testing {

int streamHostApp(const std::string& hostapp, const std::filesystem::path& data,
                  const std::filesystem::path& script, const std::filesystem::path& errors,
                  const HostAppOptions& options, const std::function<void(int pid)>& started,
                  const std::function<void(const std::string& line)>& line,
                  std::uint64_t* peakResidentBytes) {
  const std::filesystem::path peakFile = errors.string() + ".peak";
  std::string watcher;
  if (peakResidentBytes) {
    *peakResidentBytes = 0;
    // Removed first so a value left by an earlier run is never read back; if the watcher writes
    // nothing, the read below yields 0.
    std::filesystem::remove(peakFile);
    watcher = "'" OMVI_PEAK_MEMORY_PATH "' '" + peakFile.string() + "' ";
  }
  // The shell names its process first: what it runs keeps it (exec), so it can be signalled.
  const std::string command = options.shellPrefix + "echo '{\"hostappPid\": '$$'}'; exec " +
                              watcher + "'" + hostapp + "' --data '" + data.string() + "' " +
                              options.extraArguments + " '" + script.string() + "' 2>'" +
                              errors.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  bool first = true;
  std::string text;
  char buffer[4096];
  // fgets hands back a long line in pieces of at most 4095 bytes; pieces gather in text until one
  // ends in a newline, so callbacks see whole lines without it.
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    text += buffer;
    if (text.back() != '\n') continue;
    text.pop_back();
    // Only the very first line is tried as the shell's pid announcement; anything else there goes
    // to `line` like any other output.
    if (first) {
      first = false;
      const Json pid = Json::parse(text, nullptr, false);
      if (pid.is_object() && pid.contains("hostappPid")) {
        if (started) started(pid["hostappPid"].get<int>());
        text.clear();
        continue;
      }
    }
    if (line) line(text);
    text.clear();
  }
  // A last line with no trailing newline is still delivered.
  if (!text.empty() && line) line(text);
  const int status = ::pclose(pipe);
  if (peakResidentBytes) {
    std::ifstream peak(peakFile);
    if (!(peak >> *peakResidentBytes)) *peakResidentBytes = 0;
  }
  // A process killed by a signal gives -1, the same as a failed popen above.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HostRun runHostApp(const std::string& hostapp, const std::string& script,
                   const std::filesystem::path& data, const std::filesystem::path& workFolder,
                   HostAppOptions options) {
  const auto scriptPath = workFolder / "script.jsonl";
  const auto errorsPath = workFolder / "stderr.txt";
  // The idle wait is appended straight after the script, so the script must end in a newline for
  // the wait to stand on a line of its own.
  std::ofstream(scriptPath) << script << (options.waitForIdle ? "{\"wait\": \"idle\"}\n" : "");
  HostRun run;
  run.status = streamHostApp(hostapp, data, scriptPath, errorsPath, options, nullptr,
                             [&run](const std::string& line) {
                               // Parsing without exceptions: a non-JSON line becomes a discarded
                               // value and is kept as raw text instead.
                               Json json = Json::parse(line, nullptr, false);
                               if (json.is_discarded()) {
                                 run.unparsed.push_back(line);
                               } else {
                                 run.lines.push_back(std::move(json));
                               }
                             });
  std::ifstream errors(errorsPath);
  run.errors.assign(std::istreambuf_iterator<char>(errors), {});
  return run;
}

bool HostAppPage::start(std::string& reason) {
  // Answered at once: no waits, so a failing hostapp fails fast.
  for (int type = 1; type <= 4; ++type) {
    // Callback ids fs1 to fs4, one per root type, read back by the loop below.
    script_.push_back(Json{{"exec", "File"},
                           {"action", "requestFileSystem"},
                           {"args", {"fs" + std::to_string(type), {type}}}}
                          .dump());
  }
  if (!run()) {
    reason = "hostapp failed: " + stderr_;
    return false;
  }
  for (int type = 1; type <= 4; ++type) {
    const Json answer = result("fs" + std::to_string(type));
    if (answer.value("status", 0) != 1) {
      reason = "requestFileSystem " + std::to_string(type) + " answered " + answer.dump();
      return false;
    }
    std::string root = answer["message"]["root"]["fullPath"].get<std::string>();
    // The reported fullPath ends in a slash, which is dropped, so "/docs/" is stored as "/docs".
    root.pop_back();
    roots_[type] = root;
  }
  script_.clear();
  return true;
}

bool HostAppPage::run(const std::string& shellPrefix,
                      const std::function<void(std::ostream&)>& more,
                      const std::function<bool(const Json&)>& take) {
  // Both files sit in the data folder's parent, so each run overwrites the previous run's files.
  const std::filesystem::path script = data_.parent_path() / "page-script.jsonl";
  {
    // Scoped so the stream is flushed and closed before hostapp reads the file.
    std::ofstream out(script);
    for (const auto& line : script_) out << line << '\n';
    if (more) more(out);
  }
  const std::filesystem::path errors = data_.parent_path() / "hostapp-stderr.txt";
  // Results of the previous run are dropped first, so result() and syncAnswer() only ever see the
  // last run.
  lines_.clear();
  answers_.clear();
  syncAnswers_.clear();
  HostAppOptions options;
  options.shellPrefix = shellPrefix;
  const int status = streamHostApp(
      hostapp_.string(), data_, script, errors, options, nullptr,
      [this, &take](const std::string& line) {
        Json json = Json::parse(line, nullptr, false);
        if (json.is_discarded()) return;
        if (take && take(json)) return;
        if (json.contains("callback"))
          answers_[json["callback"].get<std::string>()] = json["result"];
        if (json.contains("sync")) syncAnswers_.push_back(json["sync"]);
        lines_.push_back(std::move(json));
      },
      &peakResident_);
  std::ifstream in(errors);
  stderr_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  script_.clear();
  // Sync indices restart at 0 for the next batch, matching syncAnswers_, which was just refilled.
  syncCount_ = 0;
  return status == 0;
}

void expectWarning(const HostRun& run, const char* warning) {
  EXPECT_EQ(run.status, 0) << run.errors;
  if (warning) {
    EXPECT_NE(run.errors.find(std::string(warning) + "\n"), std::string::npos) << run.errors;
  } else {
    // With no warning named, any "warning: " text anywhere in standard error fails the check.
    EXPECT_EQ(run.errors.find("warning: "), std::string::npos) << run.errors;
  }
}

void HostAppPage::expectError(const std::string& cb, long code, const std::string& text) const {
  const Json answer = result(cb);
  EXPECT_EQ(answer.value("status", 0), 2) << cb << ": " << answer.dump();
  EXPECT_EQ(answer["message"].value("code", 0L), code) << cb << ": " << answer.dump();
  EXPECT_EQ(answer["message"].value("message", std::string()), text) << cb << ": " << answer.dump();
}

void HostAppPage::expectOK(const std::string& cb) const {
  EXPECT_EQ(result(cb).value("status", 0), 1) << cb << ": " << result(cb).dump();
}

}  // namespace omvi::testing
