#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace omvi::testing {

// Plays the "File" feature of a page through the real hostapp program: calls are collected into a
// page script (each asynchronous call followed by a wait for its callback), hostapp runs it as a
// subprocess on a data folder, and the answers are read back from its output lines.
class HostappPage {
 public:
  HostappPage(std::filesystem::path hostapp, std::filesystem::path data)
      : hostapp_(std::move(hostapp)), data_(std::move(data)) {}

  // Learns the four roots' paths by a first run; false (with the reason) when hostapp has no
  // file plug-in.
  bool start(std::string& reason) {
    // Answered at once: no waits, so a hostapp without the plug-in fails fast.
    for (int type = 1; type <= 4; ++type) {
      script_.push_back(Json{{"exec", "File"},
                             {"action", "requestFileSystem"},
                             {"args", {"fs" + std::to_string(type), {type}}}}
                            .dump());
    }
    if (!run()) {
      reason = "hostapp failed: " + stderr_;
      return false;
    }
    for (const auto& line : lines_) {
      if (line.contains("error") && line.value("exec", "") == "File") {
        reason = "hostapp has no file plug-in: " + line["error"].dump();
        return false;
      }
    }
    for (int type = 1; type <= 4; ++type) {
      const Json answer = result("fs" + std::to_string(type));
      if (answer.value("status", 0) != 1) {
        reason = "requestFileSystem " + std::to_string(type) + " answered " + answer.dump();
        return false;
      }
      std::string root = answer["message"]["root"]["fullPath"].get<std::string>();
      root.pop_back();
      roots_[type] = root;
    }
    script_.clear();
    return true;
  }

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
           const std::function<bool(const Json&)>& take) {
    const std::filesystem::path script = data_.parent_path() / "page-script.jsonl";
    {
      std::ofstream out(script);
      for (const auto& line : script_) out << line << '\n';
      if (more) more(out);
    }
    const std::filesystem::path errors = data_.parent_path() / "hostapp-stderr.txt";
    // The shell names its process first: hostapp keeps it, so its memory can be watched.
    const std::string command = shellPrefix + "echo '{\"hostappPid\": '$$'}'; exec '" +
                                hostapp_.string() + "' --data '" + data_.string() + "' '" +
                                script.string() + "' 2>'" + errors.string() + "'";
    lines_.clear();
    pid_ = 0;
    peakResident_ = 0;
    answers_.clear();
    syncAnswers_.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      line += buffer;
      if (line.empty() || line.back() != '\n') continue;
      Json json = Json::parse(line, nullptr, false);
      line.clear();
      if (json.is_discarded()) continue;
      if (json.contains("hostappPid")) {
        pid_ = json["hostappPid"].get<int>();
        continue;
      }
      samplePeak();
      if (take && take(json)) continue;
      if (json.contains("callback")) answers_[json["callback"].get<std::string>()] = json["result"];
      if (json.contains("sync")) syncAnswers_.push_back(json["sync"]);
      lines_.push_back(std::move(json));
    }
    const int status = ::pclose(pipe);
    std::ifstream in(errors);
    stderr_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    script_.clear();
    syncCount_ = 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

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
  // The highest resident memory hostapp had when it printed a line of the last run.
  std::uint64_t peakResidentBytes() const { return peakResident_; }
  const std::string& errors() const { return stderr_; }

  void expectError(const std::string& cb, long code, const std::string& text) const {
    const Json answer = result(cb);
    EXPECT_EQ(answer.value("status", 0), 2) << cb << ": " << answer.dump();
    EXPECT_EQ(answer["message"].value("code", 0L), code) << cb << ": " << answer.dump();
    EXPECT_EQ(answer["message"].value("message", std::string()), text)
        << cb << ": " << answer.dump();
  }
  void expectOK(const std::string& cb) const {
    EXPECT_EQ(result(cb).value("status", 0), 1) << cb << ": " << result(cb).dump();
  }

 private:
  // The kernel's high-water mark of hostapp's resident memory.
  void samplePeak() {
    if (pid_ <= 0) return;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string field; status >> field;) {
      if (field != "VmHWM:") continue;
      std::uint64_t kib = 0;
      status >> kib;
      peakResident_ = std::max(peakResident_, kib * 1024);
      return;
    }
  }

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
  int pid_ = 0;
  std::uint64_t peakResident_ = 0;
};

}  // namespace omvi::testing
